// JWT encoding, HMAC-SHA256 signatures and the checks applied to every bearer token.
#include "auth/jwt.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <chrono>

namespace kelvora::auth {

// sodium_base64_ENCODED_LEN counts a trailing NUL, so the buffer is one byte longer than the text;
// strlen trims it back, e.g. 3 bytes end as 4 characters.
std::string base64url_encode(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                  '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool base64url_decode(std::string_view text, std::string& out) {
  // The decoded length never exceeds the text length, so this buffer is large enough and is then
  // shrunk to the bytes written. Any character outside the URL-safe alphabet, padding included,
  // makes sodium fail and the function return false.
  out.assign(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return false;
  out.resize(len);
  return true;
}

namespace {
// With SHA-256, HMAC writes 32 bytes into md and reports that count in len.
std::string hmac(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), md, &len);
  return std::string(reinterpret_cast<char*>(md), len);
}
}  // namespace

std::string sign_jwt(const nlohmann::json& payload, std::string_view secret) {
  // The header is fixed, and verify_jwt accepts no other algorithm.
  std::string head = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string body = base64url_encode(payload.dump());
  std::string signing_input = head + "." + body;
  return signing_input + "." + base64url_encode(hmac(secret, signing_input));
}

JwtCheck verify_jwt(std::string_view token, std::string_view secret, long long now) {
  JwtCheck r;
  auto d1 = token.find('.');
  auto d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  // Requires exactly two dots: "a.b.c" passes, while "a.b" and "a.b.c.d" are malformed.
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) {
    r.error = "invalid JWT: token is malformed";
    return r;
  }
  std::string header_raw, payload_raw, sig;
  if (!base64url_decode(token.substr(0, d1), header_raw) ||
      !base64url_decode(token.substr(d1 + 1, d2 - d1 - 1), payload_raw) ||
      !base64url_decode(token.substr(d2 + 1), sig)) {
    r.error = "invalid JWT: token is malformed";
    return r;
  }
  auto header = nlohmann::json::parse(header_raw, nullptr, false);
  // The algorithm is checked before the signature, so tokens naming any other alg, "none"
  // included, are refused.
  if (!header.is_object() || header.value("alg", "") != "HS256") {
    r.error = "invalid JWT: unsupported signing algorithm";
    return r;
  }
  // The MAC covers the header and payload segments exactly as received, without re-encoding.
  std::string expected = hmac(secret, token.substr(0, d2));
  // Lengths are compared first because CRYPTO_memcmp needs equal sizes; its running time does not
  // depend on where the bytes differ.
  if (sig.size() != expected.size() ||
      CRYPTO_memcmp(sig.data(), expected.data(), sig.size()) != 0) {
    r.error = "invalid JWT: signature is invalid";
    return r;
  }
  auto payload = nlohmann::json::parse(payload_raw, nullptr, false);
  if (!payload.is_object()) {
    r.error = "invalid JWT: token is malformed";
    return r;
  }
  // A now of 0 means read the system clock; any other value is used as the current time.
  if (now == 0)
    now = std::chrono::duration_cast<std::chrono::seconds>(
              std::chrono::system_clock::now().time_since_epoch())
              .count();
  // A token without exp skips this check. A present exp must be numeric and strictly later than
  // now, so an exp equal to now is already expired.
  if (payload.contains("exp")) {
    if (!payload["exp"].is_number() || payload["exp"].get<double>() <= static_cast<double>(now)) {
      r.error = "JWT expired";
      return r;
    }
  }
  r.ok = true;
  r.payload = std::move(payload);
  return r;
}

}  // namespace kelvora::auth
