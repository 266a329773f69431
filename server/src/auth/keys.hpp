// The server's secrets: generated on first start into the data directory (mode 0600),
// never logged, never built in. The public ("anon") key is derived from the signing key.
#pragma once
#include <filesystem>
#include <string>

namespace kelvora::auth {

class Keys {
 public:
  // Loads <data_dir>/secrets.json or creates it; writes <data_dir>/anon-key for the front-end
  // build.
  static Keys load_or_create(const std::filesystem::path& data_dir);
  // Derives the public and service keys from a signing key.
  static Keys from_secret(std::string secret);

  const std::string& jwt_secret() const { return jwt_secret_; }
  const std::string& anon_key() const { return anon_key_; }
  const std::string& service_key() const { return service_key_; }

 private:
  std::string jwt_secret_, anon_key_, service_key_;
};

}  // namespace kelvora::auth
