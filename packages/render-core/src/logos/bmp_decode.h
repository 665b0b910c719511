// A small bounds-checked BMP decoder (no library in the stack reads BMP):
// 1/4/8-bit palettes (plain and RLE), 16/24/32-bit (plain and bit fields),
// bottom-up and top-down rows, OS/2 and Windows headers up to version 5.
#pragma once

#include <cstdint>
#include <span>

#include "codec/image.h"
#include "common/result.h"

namespace vel::logos {

// `max_bytes` caps the decoded RGBA size; beyond it: "Memory limit exceeded".
// A zero width or height gives an empty image (the caller reports it).
Result<codec::Image> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);

}  // namespace vel::logos
