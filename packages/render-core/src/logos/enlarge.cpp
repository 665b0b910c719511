/*
 * Scales a logo up in two passes: rows first into a float buffer, then columns into bytes. Both
 * passes take their source indices and weights from the same tap builder. Colours are
 * premultiplied before blending so that transparent pixels do not bleed their colour into the
 * edges, and values are rounded to bytes only in the second pass.
 */
#include "logos/enlarge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/numeric.h"

namespace vel::logos {

namespace {

// WebKit's easing of the bilinear weight, indexed by the weight in eighths.
constexpr float kWebKitEasing[9] = {0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 0.75f, 0.875f, 0.9375f, 1.0f};

std::uint32_t clamp_index(std::int64_t i, std::uint32_t last) {
    return std::uint32_t(std::clamp<std::int64_t>(i, 0, last));
}

}  // namespace

std::vector<Tap> enlarge_taps(std::uint32_t source_len, std::uint32_t target_len, fonts::PreviewEngine engine,
                              std::uint32_t last) {
    std::vector<Tap> taps;
    taps.reserve(target_len);
    for (std::uint32_t i = 0; i < target_len; ++i) {
        // Maps the centre of a target pixel to source coordinates. From 2 to 4 pixels, position 0
        // gives -0.25, so both indices clamp to 0 and the edge pixel repeats; position 1 gives
        // 0.25, a blend of pixels 0 and 1 with weight 0.25.
        const double b = double(source_len) * (double(i) + 0.5) / double(target_len) - 0.5;
        const double c = std::floor(b);
        float t = float(b - c);
        if (engine == fonts::PreviewEngine::WebKit) {
            // Rounds to the nearest eighth: a weight of 0.25 gives k = 2 and is eased to 0.125.
            // Weights close to 1 round up to k = 8, which is why the table has nine entries.
            const auto k = saturating_trunc<std::size_t>(std::floor(t * 8.0f + 0.5f));
            t = kWebKitEasing[std::min<std::size_t>(k, 8)];
        }
        const std::int64_t ci = saturating_trunc<std::int64_t>(c);
        taps.push_back({clamp_index(ci, last), clamp_index(ci + 1, last), t});
    }
    return taps;
}

codec::Image enlarge_premultiplied(const codec::Image& logo, std::uint32_t tw, std::uint32_t th,
                                        fonts::PreviewEngine engine) {
    if (logo.empty() || tw == 0 || th == 0) return codec::Image::blank(tw, th);
    const std::uint32_t w = logo.width, h = logo.height;

    // Premultiplied float source, alpha kept on the 0..255 scale.
    std::vector<float> src(std::size_t(w) * h * 4);
    for (std::size_t p = 0; p < std::size_t(w) * h; ++p) {
        const std::uint8_t* s = logo.pixels.data() + p * 4;
        const float a = s[3];
        for (int c = 0; c < 3; ++c) src[p * 4 + c] = float(s[c]) * a / 255.0f;
        src[p * 4 + 3] = a;
    }

    // The early return for an empty logo keeps h - 1 here and w - 1 below from wrapping.
    const auto rows = enlarge_taps(h, th, engine, h - 1);
    std::vector<float> mid(std::size_t(w) * th * 4);
    for (std::uint32_t y = 0; y < th; ++y) {
        const Tap& t = rows[y];
        const float* r0 = src.data() + std::size_t(t.index0) * w * 4;
        const float* r1 = src.data() + std::size_t(t.index1) * w * 4;
        float* out = mid.data() + std::size_t(y) * w * 4;
        for (std::size_t k = 0; k < std::size_t(w) * 4; ++k) out[k] = r0[k] + t.weight * (r1[k] - r0[k]);
    }

    const auto cols = enlarge_taps(w, tw, engine, w - 1);
    codec::Image out = codec::Image::blank(tw, th);
    for (std::uint32_t y = 0; y < th; ++y) {
        const float* row = mid.data() + std::size_t(y) * w * 4;
        std::uint8_t* dst = out.at(0, y);
        for (std::uint32_t x = 0; x < tw; ++x) {
            const Tap& t = cols[x];
            for (int c = 0; c < 4; ++c) {
                const float p0 = row[std::size_t(t.index0) * 4 + c];
                const float p1 = row[std::size_t(t.index1) * 4 + c];
                dst[std::size_t(x) * 4 + c] = saturating_round<std::uint8_t>(p0 + t.weight * (p1 - p0));
            }
        }
    }
    return out;
}

}  // namespace vel::logos
