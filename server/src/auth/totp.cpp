// RFC 6238 codes over OpenSSL's HMAC-SHA1; secrets sealed with libsodium's secretbox; QR
// matrices from libqrencode drawn as one SVG path.
#include "auth/totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <qrencode.h>
#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvora::auth {
namespace {

// The RFC 4648 base32 alphabet. A symbol's index in this string is its five-bit value.
constexpr const char* kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Keeps the RFC 3986 unreserved characters and writes every other byte as %XX in upper-case hex.
// For example, a space becomes %20 and '@' becomes %40. Multi-byte characters are encoded one byte
// at a time.
std::string percent_encode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      // Four bytes hold '%', two hex digits and the NUL.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Factor secrets get their own key, so the signing secret itself never encrypts data.
void sealing_key(const std::string& server_secret, unsigned char key[crypto_secretbox_KEYBYTES]) {
  static const char context[] = "kelvora factor secrets v1";
  // A keyed BLAKE2b hash of a fixed context string, keyed with the server secret. sizeof context -
  // 1 leaves out the NUL. Changing the context text would change the key and leave every existing
  // sealed secret unopenable.
  crypto_generichash(key, crypto_secretbox_KEYBYTES,
                     reinterpret_cast<const unsigned char*>(context), sizeof context - 1,
                     reinterpret_cast<const unsigned char*>(server_secret.data()),
                     server_secret.size());
}

}  // namespace

std::string base32_encode(const std::string& bytes) {
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    // Bits older than the pending ones are masked off by & 31, so shifting them out of the 32-bit
    // buffer does no harm. At most 12 pending bits are ever used.
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 5) {
      out += kBase32[(buffer >> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  // No '=' padding is written. The last 1 to 4 leftover bits are shifted up and zero-filled to
  // make one final symbol.
  if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
  return out;
}

bool base32_decode(const std::string& text, std::string& out) {
  out.clear();
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    // Padding and spaces are skipped wherever they appear, so grouped secrets such as "JBSW Y3DP"
    // decode.
    if (ch == '=' || ch == ' ') continue;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // strchr would match the terminating NUL when c is 0, hence the explicit check. Any character
    // outside the alphabet fails the whole decode.
    const char* p = c ? std::strchr(kBase32, c) : nullptr;
    if (!p) return false;
    buffer = (buffer << 5) | static_cast<std::uint32_t>(p - kBase32);
    bits += 5;
    // Each symbol adds only five bits, so at most one byte is complete per step and a single if
    // suffices. Fewer than eight trailing bits are dropped.
    if (bits >= 8) {
      out += static_cast<char>((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return true;
}

std::string totp_code(const std::string& secret, std::int64_t step) {
  unsigned char msg[8];
  // Writes the step as an 8-byte big-endian counter, most significant byte first.
  for (int i = 7; i >= 0; --i) {
    msg[i] = static_cast<unsigned char>(step & 0xff);
    step >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), msg, sizeof msg, mac, &len);
  // Dynamic truncation. The low nibble of the last MAC byte picks an offset of 0 to 15. With
  // SHA-1's 20-byte MAC, offset + 3 is at most 18, which is in range.
  int offset = mac[len - 1] & 0x0f;
  // The top bit is masked off, leaving a 31-bit value.
  std::uint32_t bin = (static_cast<std::uint32_t>(mac[offset] & 0x7f) << 24) |
                      (static_cast<std::uint32_t>(mac[offset + 1]) << 16) |
                      (static_cast<std::uint32_t>(mac[offset + 2]) << 8) | mac[offset + 3];
  char buf[8];
  // %06u keeps leading zeros, and the remainder mod 1000000 has at most six digits. buf fits them
  // plus the NUL.
  std::snprintf(buf, sizeof buf, "%06u", bin % 1000000u);
  return buf;
}

std::optional<std::int64_t> totp_match(const std::string& secret, const std::string& code,
                                       std::int64_t now_seconds) {
  if (code.size() != 6) return std::nullopt;
  // Example: with now_seconds = 59, step is 1, so steps 0, 1 and 2 are tried. Together they cover
  // seconds 0 through 89.
  std::int64_t step = now_seconds / 30;
  std::optional<std::int64_t> found;
  // Every candidate is computed and compared in constant time, whichever matches.
  for (std::int64_t s = step - 1; s <= step + 1; ++s) {
    std::string expect = totp_code(secret, s);
    // found keeps the earliest matching step; later matches are ignored.
    if (sodium_memcmp(expect.data(), code.data(), 6) == 0 && !found) found = s;
  }
  return found;
}

std::string seal_secret(const std::string& secret, const std::string& server_secret) {
  unsigned char key[crypto_secretbox_KEYBYTES];
  sealing_key(server_secret, key);
  // Layout: nonce, then MAC, then ciphertext of the secret's length. crypto_secretbox_easy writes
  // the MAC ahead of the ciphertext.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + secret.size(), '\0');
  auto* b = reinterpret_cast<unsigned char*>(box.data());
  // Each seal gets a fresh random nonce, stored in the clear at the front so open_secret can read
  // it back.
  randombytes_buf(b, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(b + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), b,
                        key);
  sodium_memzero(key, sizeof key);
  std::string hex(box.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), b, box.size());
  // Drops the NUL that sodium_bin2hex wrote into the extra byte.
  hex.pop_back();
  return hex;
}

std::optional<std::string> open_secret(const std::string& sealed,
                                       const std::string& server_secret) {
  // Sized for half the hex length. sodium_hex2bin reports the actual decoded byte count in len.
  std::string box(sealed.size() / 2, '\0');
  size_t len = 0;
  // Non-hex text fails here, as does anything shorter than a nonce plus a MAC, including an empty
  // string.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.data(),
                     sealed.size(), nullptr, &len, nullptr) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  unsigned char key[crypto_secretbox_KEYBYTES];
  sealing_key(server_secret, key);
  const auto* b = reinterpret_cast<const unsigned char*>(box.data());
  // The plaintext length is the decoded length minus the nonce and MAC. The open call fails when
  // the key is wrong or any byte was altered.
  std::string out(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                      b + crypto_secretbox_NONCEBYTES,
                                      len - crypto_secretbox_NONCEBYTES, b, key);
  sodium_memzero(key, sizeof key);
  if (rc != 0) return std::nullopt;
  return out;
}

std::string otpauth_uri(const std::string& issuer, const std::string& account,
                        const std::string& base32_secret) {
  // The issuer appears both in the label and as a parameter. The secret is inserted unencoded, so
  // it must already be base32.
  return "otpauth://totp/" + percent_encode(issuer) + ":" + percent_encode(account) +
         "?secret=" + base32_secret + "&issuer=" + percent_encode(issuer) +
         "&algorithm=SHA1&digits=6&period=30";
}

std::string qr_svg(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!qr) return {};
  // A quiet border four modules wide on each side.
  const int quiet = 4;
  int size = qr->width + 2 * quiet;
  std::string path;
  for (int y = 0; y < qr->width; ++y)
    for (int x = 0; x < qr->width; ++x)
      if (qr->data[y * qr->width + x] & 1)
        path += "M" + std::to_string(x + quiet) + "," + std::to_string(y + quiet) + "h1v1h-1z";
  std::string dim = std::to_string(size);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + dim + " " + dim +
         "\" shape-rendering=\"crispEdges\"><rect width=\"" + dim + "\" height=\"" + dim +
         "\" fill=\"white\"/><path fill=\"black\" d=\"" + path + "\"/></svg>";
}

}  // namespace kelvora::auth
