// Secret generation and storage. Files are created with O_EXCL and mode 0600 so that no
// other account can read them, even for a moment.
#include "auth/keys.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "auth/jwt.hpp"

namespace kelvora::auth {
namespace {

constexpr long long kTenYears = 10LL * 365 * 24 * 3600;

std::string random_hex(size_t bytes) {
  std::string b(bytes, '\0');
  randombytes_buf(b.data(), b.size());
  std::string out(bytes * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<unsigned char*>(b.data()), b.size());
  out.pop_back();
  return out;
}

void write_file(const std::filesystem::path& p, const std::string& text, mode_t mode,
                bool exclusive) {
  int flags = O_WRONLY | O_CREAT | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(p.c_str(), flags, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + p.string());
  size_t off = 0;
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + p.string());
    }
    off += static_cast<size_t>(n);
  }
  ::fchmod(fd, mode);
  ::close(fd);
}

}  // namespace

Keys Keys::from_secret(std::string secret) {
  Keys k;
  k.jwt_secret_ = std::move(secret);
  // Fixed issue time: the keys are derived afresh on every start and must not change.
  long long iat = 1767225600;
  k.anon_key_ =
      sign_jwt({{"iss", "kelvora"}, {"role", "anon"}, {"iat", iat}, {"exp", iat + kTenYears}},
               k.jwt_secret_);
  k.service_key_ = sign_jwt(
      {{"iss", "kelvora"}, {"role", "service_role"}, {"iat", iat}, {"exp", iat + kTenYears}},
      k.jwt_secret_);
  return k;
}

Keys Keys::load_or_create(const std::filesystem::path& data_dir) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  std::filesystem::create_directories(data_dir);
  ::chmod(data_dir.c_str(), 0700);
  auto path = data_dir / "secrets.json";
  if (!std::filesystem::exists(path)) {
    nlohmann::json j{{"jwt_secret", random_hex(32)}};
    write_file(path, j.dump(2) + "\n", 0600, true);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (!j.is_object() || !j.contains("jwt_secret") || !j["jwt_secret"].is_string() ||
      j["jwt_secret"].get<std::string>().size() < 32)
    throw std::runtime_error(path.string() + " is damaged; move it away to generate new secrets");
  Keys k = from_secret(j["jwt_secret"].get<std::string>());
  // The service key is a secret too; it is kept beside the signing key for operators' tools.
  auto service_path = data_dir / "service-key";
  if (!std::filesystem::exists(service_path))
    write_file(service_path, k.service_key_ + "\n", 0600, true);
  write_file(data_dir / "anon-key", k.anon_key_ + "\n", 0644, false);
  return k;
}

}  // namespace kelvora::auth
