// HS256 JSON Web Tokens: signing and verification with OpenSSL's HMAC-SHA256.
// Only HS256 is accepted; "alg: none" and every other algorithm are refused.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace kelvora::auth {

std::string base64url_encode(std::string_view bytes);
bool base64url_decode(std::string_view text, std::string& out);

std::string sign_jwt(const nlohmann::json& payload, std::string_view secret);

struct JwtCheck {
  bool ok = false;
  std::string error;  // "JWT expired", "invalid JWT signature", ...
  nlohmann::json payload;
};

// `now` is seconds since the epoch; 0 means the current time.
JwtCheck verify_jwt(std::string_view token, std::string_view secret, long long now = 0);

}  // namespace kelvora::auth
