// Time-based one-time codes (RFC 6238: HMAC-SHA1, six digits, 30-second steps), the base32
// form authenticator apps read, the sealing of factor secrets at rest, and the enrolment
// QR code as SVG. No request handling here.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kelvora::auth {

std::string base32_encode(const std::string& bytes);
bool base32_decode(const std::string& text, std::string& out);

// The code for one time step (seconds since the epoch / 30).
std::string totp_code(const std::string& secret, std::int64_t step);

// The step whose code matches, looking one step either side of `now`'s; nullopt otherwise.
std::optional<std::int64_t> totp_match(const std::string& secret, const std::string& code,
                                       std::int64_t now_seconds);

// Seals a factor secret with a key derived from the server's signing secret (hex text out).
std::string seal_secret(const std::string& secret, const std::string& server_secret);
std::optional<std::string> open_secret(const std::string& sealed, const std::string& server_secret);

// "otpauth://totp/<issuer>:<account>?secret=...&issuer=...".
std::string otpauth_uri(const std::string& issuer, const std::string& account,
                        const std::string& base32_secret);

// The QR code of `text` as an SVG document.
std::string qr_svg(const std::string& text);

}  // namespace kelvora::auth
