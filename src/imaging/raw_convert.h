// Turning a DNG into a full-size JPEG in the cache folder: the external
// converter first, then LibRaw's linear develop with our own tone finish
// (RGGB sensors) or the converter again (other sensors), and last the
// largest embedded preview. The DNG's metadata is carried into the JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dng_walk/dng_walk.h"
#include "imaging/raw_errors.h"

namespace vel::imaging {

inline constexpr const char* kRawDecoderName = "LibRaw";

// The cached JPEG's path as text, or nothing when no path produced an image
// or it could not be stored. Blocks (minutes in the worst case); never throws.
std::optional<std::string> dng_to_temp_jpeg(const std::string& source);

// LibRaw decode, the RGGB test and the linear develop with the finish; other
// sensors go through the converter a second time.
RawResult<std::vector<std::uint8_t>> dng_decode_raw(const std::string& source);

// One embedded JPEG of a DNG file: pick 0 the largest, 1 the smallest.
std::optional<std::vector<std::uint8_t>> extract_dng_jpeg_pick(const std::string& path, std::uint8_t pick);

// The tone finish of a linear 16-bit RGB image (width × height × 3 samples):
// white point from every 64th pixel, sRGB transfer, 8-bit, JPEG at q95.
RawResult<std::vector<std::uint8_t>> finish_linear_rgb16(std::span<const std::uint16_t> rgb, std::uint32_t width,
                                                          std::uint32_t height);

// The white point of the finish: the 98th percentile of the samples of
// pixels 0, 64, 128, ...; 1 when that is 0 or there are no samples.
float white_point_98(std::span<const std::uint16_t> rgb);

// The 8-bit value of a linear sample under white point `w`.
std::uint8_t finish_sample(std::uint16_t v, float w);

}  // namespace vel::imaging
