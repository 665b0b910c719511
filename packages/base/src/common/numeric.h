// Float -> integer conversions used everywhere a float leaves float space.
// "Truncate" goes toward zero, saturates to the target range and maps NaN to 0;
// "rounded" means nearest with halves away from zero, then the same saturation.
#pragma once

#include <cmath>
#include <concepts>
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

}  // namespace vel
