#include <cmath>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "imaging/alignment.h"

namespace vel::imaging {
namespace {

// A plane of the test scene seen through `to_scene` (plane point → scene point).
template <class Map>
std::vector<float> scene_plane(std::uint32_t w, std::uint32_t h, Map to_scene, std::uint32_t seed = 7) {
    std::vector<float> v(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const auto [sx, sy] = to_scene(float(x), float(y));
            v[std::size_t(y) * w + x] = testing::scene_value(sx, sy, 1.0f, float(h), seed);
        }
    return v;
}

std::vector<float> still(std::uint32_t w, std::uint32_t h) {
    return scene_plane(w, h, [](float x, float y) { return std::pair{x, y}; });
}

// The edit shows the scene point p at A(p) = p + t.
std::vector<float> translated(std::uint32_t w, std::uint32_t h, float tx, float ty) {
    return scene_plane(w, h, [=](float x, float y) { return std::pair{x - tx, y - ty}; });
}

TEST(Alignment, CornerShift) {
    EXPECT_EQ(Affine::identity().max_corner_shift(640, 480), 0.0f);
    EXPECT_FLOAT_EQ((Affine{{1, 0, 3, 0, 1, -4}}).max_corner_shift(640, 480), 5.0f);
    // Measured at (w, h), not (w − 1, h − 1): a 1 % zoom moves (100, 50) by (1, 0.5).
    EXPECT_NEAR((Affine{{1.01f, 0, 0, 0, 1.01f, 0}}).max_corner_shift(100, 50), std::hypot(1.0, 0.5), 1e-4);
    for (int i = 0; i < 6; ++i) {
        Affine bad;
        bad.a[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        EXPECT_EQ(bad.max_corner_shift(10, 10), std::numeric_limits<float>::infinity()) << i;
    }
}

TEST(Alignment, HalfDropsOddEdgesAndAverages) {
    // 5 × 3: the fifth column and third row are dropped.
    std::vector<float> v(15);
    std::iota(v.begin(), v.end(), 0.0f);
    const Plane p = half(v, 5, 3);
    EXPECT_EQ(p.width, 2u);
    EXPECT_EQ(p.height, 1u);
    EXPECT_EQ(p.v, (std::vector<float>{(0 + 1 + 5 + 6) / 4.0f, (2 + 3 + 7 + 8) / 4.0f}));
}

TEST(Alignment, GradientMagnitudeIsNormalisedOverTheWholePlane) {
    // A horizontal ramp of slope 1: every interior pixel has magnitude 2,
    // the zero border enters the mean and deviation.
    const std::uint32_t w = 6, h = 5;
    std::vector<float> v(w * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) v[y * w + x] = float(x);
    const auto g = grad_mag_normalized(v, w, h);
    const float interior = 4 * 3, n = w * h, mean = 2 * interior / n;
    const float sd = std::sqrt((interior * (2 - mean) * (2 - mean) + (n - interior) * mean * mean) / n);
    EXPECT_FLOAT_EQ(g[0], -mean / sd);
    EXPECT_FLOAT_EQ(g[w + 1], (2 - mean) / sd);
    // A flat plane has deviation 0, raised to 1e-6: all zeros, no NaN.
    for (float x : grad_mag_normalized(std::vector<float>(w * h, 3.0f), w, h)) EXPECT_EQ(x, 0.0f);
}

TEST(Alignment, UnusableInputGivesTheIdentity) {
    const auto a = still(64, 64);
    const auto b = translated(64, 64, 2, 1);
    EXPECT_FALSE(estimate_affine(a, b, 64, 64).is_identity());  // the guard itself is not the reason below
    struct Case {
        std::size_t la, lb;
        std::uint32_t w, h;
    } cases[] = {{63 * 64, 63 * 64, 63, 64}, {64 * 63, 64 * 63, 64, 63}, {64 * 64 - 1, 64 * 64, 64, 64},
                 {64 * 64, 64 * 64 - 1, 64, 64}};
    for (const auto& c : cases) {
        const std::span<const float> sa(a.data(), c.la), sb(b.data(), c.lb);
        EXPECT_TRUE(estimate_affine(sa, sb, c.w, c.h).is_identity()) << c.w << "x" << c.h;
    }
    // Identical planes: the first update is zero and the residual test then rejects.
    const auto s = still(320, 240);
    EXPECT_TRUE(estimate_affine(s, s, 320, 240).is_identity());
}

TEST(Alignment, RecoversSubpixelTranslationsAndRejectsLargeOnes) {
    const std::uint32_t w = 480, h = 360;
    const auto a = still(w, h);
    struct Case {
        float tx, ty;
    } cases[] = {{3.3f, -2.2f}, {-0.6f, 0.4f}, {7.5f, 5.0f}};
    for (const auto& c : cases) {
        const Affine A = estimate_affine(a, translated(w, h, c.tx, c.ty), w, h);
        EXPECT_NEAR(A.a[2], c.tx, 0.1) << c.tx;
        EXPECT_NEAR(A.a[5], c.ty, 0.1) << c.ty;
        EXPECT_NEAR(A.a[0], 1, 1e-3);
        EXPECT_NEAR(A.a[1], 0, 1e-3);
    }
    // Found just as well, but more than 12 pixels at a corner: refused.
    EXPECT_TRUE(estimate_affine(a, translated(w, h, 10, 8), w, h).is_identity());
}

TEST(Alignment, RecoversScaleAndRotation) {
    const std::uint32_t w = 640, h = 480;
    // Edit point q = M·p + t with a 0.4 % zoom and 0.2° turn.
    const float s = 1.004f, r = 0.2f * 3.14159265f / 180, c = s * std::cos(r), n = s * std::sin(r);
    const float tx = 2.5f, ty = -1.5f;
    const float det = c * c + n * n;
    const auto b = scene_plane(w, h, [=](float x, float y) {
        const float dx = x - tx, dy = y - ty;
        return std::pair{(c * dx + n * dy) / det, (-n * dx + c * dy) / det};
    });
    const Affine A = estimate_affine(still(w, h), b, w, h);
    const Affine want{{c, -n, tx, n, c, ty}};
    for (std::uint32_t x : {0u, w})
        for (std::uint32_t y : {0u, h}) {
            const float X = float(x), Y = float(y);
            EXPECT_NEAR(A.a[0] * X + A.a[1] * Y + A.a[2], want.a[0] * X + want.a[1] * Y + want.a[2], 0.15);
            EXPECT_NEAR(A.a[3] * X + A.a[4] * Y + A.a[5], want.a[3] * X + want.a[4] * Y + want.a[5], 0.15);
        }
}

TEST(Alignment, TopOfTheFrameDoesNotPullTheFit) {
    // Only the top 30 % differs (the rest identical): those rows are blanked
    // before the fit, so nothing is found.
    const std::uint32_t w = 320, h = 240;
    const auto a = still(w, h);
    auto b = a;
    const auto shifted = scene_plane(w, h, [](float x, float y) { return std::pair{x - 3, y + 600}; });
    for (std::size_t i = 0; i < std::size_t(w) * (h * 3 / 10); ++i) b[i] = shifted[i];
    EXPECT_TRUE(estimate_affine(a, b, w, h).is_identity());
}

TEST(Alignment, LevelStepStopsOnASingularSystem) {
    // A flat template has no gradients: the Hessian is zero, the warp stays.
    const std::vector<float> flat(32 * 32, 0.5f);
    const Affine start{{1, 0, 1.5f, 0, 1, -0.5f}};
    EXPECT_EQ(lk_level(flat, still(32, 32), 32, 32, start, 10), start);
    // Too small for any pixel of the inner range.
    EXPECT_EQ(lk_level(flat, flat, 4, 4, start, 10), start);
}

}  // namespace
}  // namespace vel::imaging
