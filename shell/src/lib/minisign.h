// Checking release archives against the release key: minisign public keys and signatures
// (Ed25519 over the data, or over its BLAKE2b-512 digest, plus the signed trusted comment).
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace kelvora {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// `text` is the public-key file ("untrusted comment: …" line, then the key line); the update
// settings carry that file as base64, which `decode_minisign_public_key_setting` undoes first.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);
Result<MinisignPublicKey> decode_minisign_public_key_setting(std::string_view base64_file);

// `signature_base64` is the base64 of the whole signature file. Succeeds only when the key ids
// match, the signature over `data` holds and the trusted comment's signature holds.
Result<void> verify_minisign(const MinisignPublicKey& key, std::string_view signature_base64,
                             std::span<const unsigned char> data);

}  // namespace kelvora
