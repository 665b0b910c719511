// Separable resampling of 8-bit interleaved images (any channel count, alpha
// treated like any other channel). Weights are built in double precision and
// applied in single precision; the filter is widened by the scale factor when
// shrinking, so every source pixel contributes.
#pragma once

#include <cstdint>
#include <functional>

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

// The same over a source that is never held whole: `row(y)` gives source row
// y (src_width × channels bytes, valid until the next call); rows are asked
// for once each, from 0 upwards. Same bytes and failures as resize(). A
// source that cannot give a row answers nullptr: the resize stops there and
// fails with kSourceRowMissingText, the caller knowing the reason.
inline constexpr const char* kSourceRowMissingText = "A source row could not be read";
Result<Image> resize_rows(uint32_t src_width, uint32_t src_height, uint32_t channels,
                          const std::function<const uint8_t*(uint32_t)>& row, uint32_t width,
                          uint32_t height, Filter filter);

}  // namespace vel::codec
