#include "base64.h"

#include <array>
#include <cstdint>
#include <string>

namespace kelvora {
namespace {

constexpr std::uint8_t kInvalid = 0xff;
constexpr unsigned char kPad = '=';

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
  return table;
}
constexpr auto kTable = make_table();

Error invalid_symbol(std::size_t index, unsigned char code) {
  return make_error("Invalid symbol " + std::to_string(code) + ", offset " + std::to_string(index) +
                    ".");
}

}  // namespace

// Full quads are decoded first; the last one to four symbols (the only place padding may
// appear) are checked separately, so every fault is reported at the first offending symbol.
Result<std::vector<unsigned char>> decode_base64(std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t len = text.size();
  const std::size_t rem = len % 4;

  // A single dangling symbol that is itself invalid (typically a trailing line break) is
  // reported as such rather than as a bad length.
  if (rem == 1 && in[len - 1] != kPad && kTable[in[len - 1]] == kInvalid) {
    return invalid_symbol(len - 1, in[len - 1]);
  }

  // Leave the final quad out of the bulk loop: it may carry padding.
  std::size_t body = len - rem;
  if (rem == 0 && body >= 4) body -= 4;

  std::vector<unsigned char> out;
  out.reserve(len / 4 * 3 + 3);
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t quad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint8_t v = kTable[in[i + k]];
      if (v == kInvalid) return invalid_symbol(i + k, in[i + k]);
      quad = (quad << 6) | v;
    }
    out.push_back(static_cast<unsigned char>(quad >> 16));
    out.push_back(static_cast<unsigned char>(quad >> 8));
    out.push_back(static_cast<unsigned char>(quad));
  }

  std::array<std::uint8_t, 4> morsels{};
  std::size_t morsel_count = 0;
  std::size_t pad_count = 0;
  std::size_t first_pad = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < len; ++i) {
    const unsigned char c = in[i];
    if (c == kPad) {
      // Padding may only follow at least two symbols of the final quad.
      if (i - body < 2) return invalid_symbol(i, c);
      if (pad_count == 0) first_pad = i;
      ++pad_count;
      continue;
    }
    if (pad_count > 0) return invalid_symbol(first_pad, kPad);
    const std::uint8_t v = kTable[c];
    if (v == kInvalid) return invalid_symbol(i, c);
    last_symbol = c;
    morsels[morsel_count++] = v;
  }

  if (len > 0 && morsel_count < 2) {
    return make_error("Invalid input length: " + std::to_string(body + morsel_count));
  }
  if ((pad_count + morsel_count) % 4 != 0) return make_error("Invalid padding");

  const std::size_t tail_bytes = morsel_count * 6 / 8;
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < 4; ++k) bits |= std::uint32_t{morsels[k]} << (26 - 6 * k);
  const std::uint32_t unused = tail_bytes == 0 ? ~0u : (~0u >> (tail_bytes * 8));
  if ((bits & unused) != 0) {
    return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                      std::to_string(body + morsel_count - 1) + ".");
  }
  for (std::size_t k = 0; k < tail_bytes; ++k) {
    out.push_back(static_cast<unsigned char>(bits >> (24 - 8 * k)));
  }
  return out;
}

}  // namespace kelvora
