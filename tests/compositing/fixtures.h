// Generated test pictures for the compositing tests: a smooth "sky" above a
// textured "ground", defined at every real point so shifted and scaled
// copies can be made exactly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../imaging/support.h"
#include "codec/image.h"

namespace vel::testing {

inline float lattice(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Value noise with cells of `cell` pixels, smoothly interpolated.
inline float value_noise(float x, float y, float cell, std::uint32_t seed) {
    const float gx = x / cell, gy = y / cell;
    const float fx = std::floor(gx), fy = std::floor(gy);
    float tx = gx - fx, ty = gy - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const auto ix = std::int64_t(fx), iy = std::int64_t(fy);
    const float a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    const float c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return (a * (1 - tx) + b * tx) * (1 - ty) + (c * (1 - tx) + d * tx) * ty;
}

// Brightness in [0, 1] at a point of a frame `height` tall (given in the
// same units as `scale`, so one scene can be drawn at several sizes).
inline float scene_value(float x, float y, float scale, float height, std::uint32_t seed) {
    const float sx = x / scale, sy = y / scale, sh = height / scale;
    const float sky = 0.75f + 0.1f * sy / sh;
    // A soft horizon: a hard step would not move by fractions of a pixel.
    float t = std::clamp((sy - 0.4f * sh) / 20.0f + 0.5f, 0.0f, 1.0f);
    t = t * t * (3 - 2 * t);
    if (t == 0) return sky;
    const float ground = 0.15f + 0.45f * value_noise(sx, sy, 40, seed) + 0.25f * value_noise(sx, sy, 11, seed + 1) +
                         0.15f * value_noise(sx, sy, 4, seed + 2);
    return sky * (1 - t) + ground * t;
}

// A photo of w × h whose scene is defined on a frame 1000 units wide.
inline codec::Image make_scene(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
    codec::Image img{w, h, 3, std::vector<std::uint8_t>(std::size_t(w) * h * 3)};
    const float scale = float(w) / 1000.0f;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float v = scene_value(float(x), float(y), scale, float(h), seed);
            std::uint8_t* p = img.pixels.data() + (std::size_t(y) * w + x) * 3;
            p[0] = std::uint8_t(std::lround(std::clamp(v * 235.0f, 0.0f, 255.0f)));
            p[1] = std::uint8_t(std::lround(std::clamp(v * 250.0f, 0.0f, 255.0f)));
            p[2] = std::uint8_t(std::lround(std::clamp(v * 200.0f + 30.0f, 0.0f, 255.0f)));
        }
    return img;
}

inline double psnr(const codec::Image& a, const codec::Image& b) {
    double se = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        se += d * d;
    }
    const double mse = se / double(a.pixels.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace vel::testing
