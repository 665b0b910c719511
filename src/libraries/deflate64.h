// Decoder of Deflate64 ("enhanced deflate", zip method 9): Deflate with a
// 64 KiB window, length code 285 carrying 16 extra bits and two more distance
// codes. No system library reads it, so bundles made by tools that choose it
// are decoded here. Every read is bounds-checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vel::libraries {

enum class Inflate64Status { Ok, TooLarge, Damaged };

// Decodes one raw Deflate64 stream into `out`, stopping with TooLarge as soon
// as the output would exceed `max_out` bytes.
Inflate64Status inflate64(std::span<const std::uint8_t> in, std::uint64_t max_out, std::string& out);

}  // namespace vel::libraries
