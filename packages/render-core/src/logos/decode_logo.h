// Reading and decoding logo files. The logo library uses the same decoder when
// a logo is added or previewed.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codec/image.h"
#include "common/result.h"

namespace vel::logos {

// Decoded images above this many bytes (RGBA) are refused before allocation.
inline constexpr std::uint64_t kLogoDecodeLimitBytes = 512ull << 20;
// Logo files above this size are refused rather than read.
inline constexpr std::uint64_t kMaxLogoFileBytes = 256ull << 20;

// The host's reader of the anchor's logo file: a path to the file's bytes or
// an error text. The host's instance calls read_logo_file.
using LogoFileReader = std::function<Result<std::vector<std::uint8_t>>(const std::string& path)>;

// The whole file, or the I/O error's text. Only regular files are read.
Result<std::vector<std::uint8_t>> read_logo_file(const std::string& path);

// The format is guessed from the content, never from a name. PNG, JPEG, GIF,
// WebP, TIFF and BMP are decoded; EXIF orientation is applied; the result is
// straight-alpha RGBA.
Result<codec::Image> decode_logo_bytes(std::span<const std::uint8_t> bytes);

}  // namespace vel::logos
