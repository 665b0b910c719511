// Float -> integer conversions used everywhere a float leaves float space.
// "Truncate" goes toward zero, saturates to the target range and maps NaN to 0;
// "rounded" means nearest with halves away from zero, then the same saturation.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace vel {

template <std::integral I, std::floating_point F>
constexpr I saturating_trunc(F v) {
    if (std::isnan(v)) return 0;
    constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
    // max() may not be representable (2^63 - 1 in double rounds up to 2^63),
    // so compare against the first value past the range instead.
    constexpr F past_hi = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * F(2);
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= past_hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Round half away from zero (std::round's rule), kept in float space.
template <std::floating_point F>
F round_half_away(F v) {
    return std::round(v);
}

template <std::integral I, std::floating_point F>
I saturating_round(F v) {
    return saturating_trunc<I>(std::round(v));
}

// Clamp then truncate to a byte: the common "value to channel" step.
template <std::floating_point F>
constexpr unsigned char to_u8_trunc(F v) {
    return saturating_trunc<unsigned char>(v);
}

// Clamps a 64-bit integer to the 32-bit range: pixel coordinates computed in
// 64 bits on their way back to the canvas's.
constexpr std::int32_t sat_i32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace vel
