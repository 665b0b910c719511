// Encoders of the pipeline's outputs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/format.h"
#include "codec/image.h"
#include "common/result.h"

namespace vel::codec {

// Baseline JPEG of 8-bit RGB pixels (width × height × 3 bytes), every
// component sampled 1 × 1, standard tables scaled by the IJG quality rule
// (clamped to 1..100; 0 acts as 1). Segments: SOI, APP0 (JFIF), SOF0, DQT
// (luminance), DQT (chrominance), DHT × 4, SOS ... EOI. No other metadata.
Result<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> rgb, uint32_t width, uint32_t height,
                                         uint8_t quality);

// PNG of an 8-bit image with 1 to 4 channels (grey, grey+alpha, RGB, RGBA).
Result<std::vector<uint8_t>> encode_png(const Image& img);

// The RGBA canvas in the format an output name asks for. Only PNG takes RGBA;
// other formats fail with "The encoder or decoder for Jpeg does not support
// the color type `Rgba8`".
Result<std::vector<uint8_t>> encode_rgba(const Image& rgba, ImageFormat format);

}  // namespace vel::codec
