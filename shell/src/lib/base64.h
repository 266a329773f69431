// Strict standard-alphabet base64 decoding for the bytes the page sends to a printer.
// Anything that is not canonical base64 is refused with a message that pinpoints the fault.
#pragma once

#include <string_view>
#include <vector>

#include "result.h"

namespace kelvora {

// Standard alphabet, canonical "=" padding, no white space, zero unused bits in the last
// symbol. Error texts: "Invalid symbol {code}, offset {index}.", "Invalid input length: {n}",
// "Invalid last symbol {code}, offset {index}.", "Invalid padding".
Result<std::vector<unsigned char>> decode_base64(std::string_view text);

}  // namespace kelvora
