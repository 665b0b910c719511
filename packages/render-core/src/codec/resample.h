// Separable resampling of 8-bit interleaved images (any channel count, alpha
// treated like any other channel). Weights are built in double precision and
// applied in single precision; the filter is widened by the scale factor when
// shrinking, so every source pixel contributes.
#pragma once

#include <cstdint>

#include "codec/image.h"

namespace vel::codec {

enum class Filter {
    Triangle,    // bilinear, support 1
    CatmullRom,  // cubic with B = 0, C = 1/2, support 2
    Lanczos3,    // sinc windowed by sinc(x / 3), support 3
};

double filter_kernel(Filter f, double x);
double filter_support(Filter f);

// `src` resized to exactly width × height (the aspect ratio follows the two
// numbers). Fails for an empty source or target, or one beyond the memory limit.
Result<Image> resize(const Image& src, uint32_t width, uint32_t height, Filter filter);

}  // namespace vel::codec
