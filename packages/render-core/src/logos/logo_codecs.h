// Per-format decoding of logo files into 8-bit RGBA, with the EXIF
// orientation each container reports. Orientation is returned, not applied.
//
// Every decoder runs under an error handler of our own (no library may abort
// the process), and checks the decoded size against the cap from the header,
// before it allocates the pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "raster/rgba_image.h"

namespace vel::logos {

struct DecodedLogo {
    raster::RgbaImage image;                 // straight alpha
    std::optional<std::uint16_t> orientation;  // EXIF orientation 1..8, when the file has one
};

Result<DecodedLogo> decode_png_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);
Result<DecodedLogo> decode_jpeg_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);
Result<DecodedLogo> decode_gif_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);
Result<DecodedLogo> decode_webp_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);
Result<DecodedLogo> decode_tiff_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);

}  // namespace vel::logos
