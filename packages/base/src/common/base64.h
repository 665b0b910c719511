// Standard Base64 (RFC 4648 alphabet, "=" padding): the one encoder and decoder
// of the data URLs, the edit results and the bytes that cross the JSON channel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vel {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

// Strict decoding: padding exactly as the length requires, unused low bits of
// the last symbol zero, no character outside the alphabet (white space
// included). Errors describe the fault: "Invalid symbol 10, offset 4.",
// "Invalid last symbol 66, offset 2.", "Invalid padding", "Invalid input
// length: 5".
Result<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

}  // namespace vel
