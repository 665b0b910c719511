// The variation-axis values the preview gives a face for a CSS weight. Label
// text, SVG text and the host's outline fallbacks all take their axes from
// here, so a variable face looks the same in every part of an export.
#pragma once

#include "fonts/render_options.h"

namespace vel::fonts {

struct WeightAxes {
    float wght;
    float wdth;
};

// WebKitGTK hands the CSS weight to wght whether or not the face has a STAT
// table (measured: tests/font_db/webkit_probe). The macOS web view does not;
// its units are kept for an engine that uses them.
inline constexpr bool kPlatformCssWeightUnits = true;

// The macOS web view's units for a face without STAT: wght = (w + 109.3) /
// 523.7 (in double, stored as float), wdth = 1.
inline WeightAxes coretext_weight_axes(float weight) {
    return {static_cast<float>((static_cast<double>(weight) + 109.3) / 523.7), 1.0f};
}

// CSS units (wght = w, wdth = 100) under Blink, for faces with STAT and where
// the platform's WebKit uses them; the macOS units otherwise. slnt is always 0.
inline WeightAxes weight_axes(float weight, PreviewEngine engine, bool has_stat,
                              bool platform_css_units = kPlatformCssWeightUnits) {
    if (engine == PreviewEngine::Blink || has_stat || platform_css_units) return {weight, 100.0f};
    return coretext_weight_axes(weight);
}

}  // namespace vel::fonts
