/*
 * Checks release archives against a minisign public key using libsodium. A key is parsed from its
 * two-line file text, after first undoing the base64 wrapper when it comes from the build setting.
 * verify_minisign decodes the signature file and requires the key ids to match. It then checks the
 * Ed25519 signature over the data or over its BLAKE2b digest, and finally the global signature
 * over that signature plus the trusted comment.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "base64.h"

namespace kelvora {
namespace {

// Splits on newlines and drops one trailing carriage return from each line. A final newline adds
// no empty line, so "a\r\nb\n" gives "a" and "b", and empty text gives no lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string hex_id(const std::array<unsigned char, 8>& id) {
  // minisign shows key ids as the little-endian 64-bit number in upper-case hex.
  std::string out;
  char buf[3];
  // Bytes are printed from last to first, so an id whose first byte is 0x01 and whose other bytes
  // are zero prints as "0000000000000001".
  for (int i = 7; i >= 0; --i) {
    std::snprintf(buf, sizeof buf, "%02X", id[static_cast<std::size_t>(i)]);
    out += buf;
  }
  return out;
}

bool sodium_ready() {
  // The function-local static is initialised once, thread-safely, so sodium_init runs only on the
  // first call and later calls reuse its answer.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) {
    return make_error("the update key is not a minisign public key");
  }
  auto raw = decode_base64(lines[1]);
  if (!raw) return make_error("the update key cannot be decoded: " + raw.error());
  // The decoded key line is two algorithm bytes, an eight-byte key id and a 32-byte Ed25519 key: 2
  // + 8 + 32 = 42.
  if (raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
    return make_error("the update key is not an Ed25519 minisign public key");
  }
  MinisignPublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Result<MinisignPublicKey> decode_minisign_public_key_setting(std::string_view base64_file) {
  // An empty setting is reported as unconfigured and never reaches the decoder.
  if (base64_file.empty()) return make_error("no update key is configured in this build");
  auto file = decode_base64(base64_file);
  if (!file) return make_error("the update key cannot be decoded: " + file.error());
  return parse_minisign_public_key(
      std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_base64,
                             std::span<const unsigned char> data) {
  if (!sodium_ready()) return make_error("the signature library cannot start");
  auto file = decode_base64(signature_base64);
  if (!file) return make_error("the release signature cannot be decoded: " + file.error());
  // The lines below are views into this string, so it must outlive them.
  const std::string text(file->begin(), file->end());
  const auto lines = lines_of(text);
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") ||
      !lines[2].starts_with(kTrusted)) {
    return make_error("the release signature is not a minisign signature");
  }
  auto sig = decode_base64(lines[1]);
  // Two algorithm bytes, an eight-byte key id and a 64-byte Ed25519 signature: 2 + 8 + 64 = 74.
  if (!sig || sig->size() != 74) return make_error("the release signature line is malformed");
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) {
    return make_error("the release signature's trusted comment signature is malformed");
  }

  // "ED" marks a signature over the data's 64-byte BLAKE2b digest, and "Ed" one over the raw data;
  // any other pair is refused.
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool legacy = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !legacy) return make_error("the release signature uses an unknown algorithm");

  std::array<unsigned char, 8> id{};
  std::copy(sig->begin() + 2, sig->begin() + 10, id.begin());
  if (id != key.key_id) {
    return make_error("the release was signed with key " + hex_id(id) + ", not the release key " +
                      hex_id(key.key_id));
  }
  const unsigned char* signature = sig->data() + 10;

  int checked;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (checked != 0) return make_error("the release signature does not match the archive");

  // The trusted comment is signed together with the signature itself.
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 signature bytes followed by the comment text, so a comment
  // cannot be moved onto a different signature.
  std::vector<unsigned char> signed_comment(signature, signature + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return make_error("the release signature's trusted comment has been altered");
  }
  return {};
}

}  // namespace kelvora
