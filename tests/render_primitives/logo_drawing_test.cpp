/*
 * Checks the steps that turn a logo into pixels on a canvas: stretching it, building a tile with a
 * black shadow around it, and blending the result at an offset and opacity. Flat images from one
 * helper keep the expected bytes easy to work out by hand. The stretch and shadow tests pass a
 * PreviewEngine, because the two engines give different weights and different blur widths. The
 * tile tests share one layout rule: the logo sits at (left, top) inside a larger image, and later
 * pixel lookups depend on that inset.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "logos/drop_shadow.h"
#include "logos/enlarge.h"

namespace {

using namespace vel::logos;
using vel::fonts::PreviewEngine;
using vel::codec::Image;

Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    Image img = Image::blank(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        img.pixels[i] = r;
        img.pixels[i + 1] = g;
        img.pixels[i + 2] = b;
        img.pixels[i + 3] = a;
    }
    return img;
}

TEST(EnlargeTaps, WebKitQuantisesAndEasesBlinkDoesNot) {
    // Destination pixel 0 maps to source position 0.5 * 2/4 - 0.5 = -0.25, so both indices clamp
    // to 0 while the weight stays 0.75. WebKit then moves 2/8 to 1/8 and 6/8 to 7/8, and Blink
    // keeps the plain fractions.
    EXPECT_EQ(enlarge_taps(2, 4, PreviewEngine::WebKit, 1),
              (std::vector<Tap>{{0, 0, 0.875f}, {0, 1, 0.125f}, {0, 1, 0.875f}, {1, 1, 0.125f}}));
    EXPECT_EQ(enlarge_taps(2, 4, PreviewEngine::Blink, 1),
              (std::vector<Tap>{{0, 0, 0.75f}, {0, 1, 0.25f}, {0, 1, 0.75f}, {1, 1, 0.25f}}));
    // 3 -> 5: t = 0.8, 0.4, 0.0, 0.6, 0.2 round to eighths 6, 3, 0, 5, 2 (halves up).
    const auto taps = enlarge_taps(3, 5, PreviewEngine::WebKit, 2);
    // These follow from the eighths above by easing: 6 gives 7/8, 3 gives 2/8, 5 gives 6/8 and 2
    // gives 1/8, while 0 stays. Eighths are exact in binary, so plain equality works on the
    // floats.
    const float expected[] = {0.875f, 0.25f, 0.0f, 0.75f, 0.125f};
    ASSERT_EQ(taps.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(taps[i].weight, expected[i]) << i;
    EXPECT_EQ(taps[4].index0, 2u);
    EXPECT_EQ(taps[4].index1, 2u);
}

TEST(EnlargePremultiplied, InterpolatesPremultipliedChannels) {
    // A red pixel at half alpha beside a transparent one, stretched to 4 x 1.
    Image src = Image::blank(2, 1);
    src.pixels = {255, 0, 0, 128, 0, 0, 0, 0};
    // The second pixel is 128 * 0.875 = 112 and the third 128 * 0.125 = 16. Red equals alpha
    // throughout because the output is left premultiplied.
    const Image out = enlarge_premultiplied(src, 4, 1, PreviewEngine::WebKit);
    ASSERT_EQ(out.width, 4u);
    // Premultiplied red is 128; weights 0.875 (clamped taps), 0.125, 0.875, 0.125 (clamped).
    const std::vector<std::uint8_t> expected = {128, 0, 0, 128, 112, 0, 0, 112, 16, 0, 0, 16, 0, 0, 0, 0};
    EXPECT_EQ(out.pixels, expected);

    // A flat logo stays flat at any size, premultiplied.
    const Image flat = enlarge_premultiplied(solid(3, 2, 200, 100, 50, 255), 7, 9, PreviewEngine::Blink);
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4)
        ASSERT_EQ(std::vector<std::uint8_t>(flat.pixels.begin() + i, flat.pixels.begin() + i + 4),
                  (std::vector<std::uint8_t>{200, 100, 50, 255}));
}

TEST(DropShadow, TileGeometry) {
    struct Case {
        PreviewEngine engine;
        double ui;
        std::uint32_t w, h, tile_w, tile_h;
        std::int32_t inset;
    };
    // The inset is the pad plus 2. The width grows by two insets and the height by two insets plus
    // the offset rounded up: 50 + 2 * 18 + 2 = 88 in the first row, 10 + 2 * 22 + 3 = 57 in the
    // third.
    const Case cases[] = {
        {PreviewEngine::WebKit, 1.0, 100, 50, 136, 88, 18},   // sigma 5.16: pad 16, offset 2
        {PreviewEngine::Blink, 1.0, 100, 50, 140, 92, 20},    // sigma 6: pad 18
        {PreviewEngine::WebKit, 1.25, 10, 10, 54, 57, 22},    // sigma 6.45: pad 20, offset 2.5 -> 3 rows
        {PreviewEngine::WebKit, 0.0, 4, 3, 8, 7, 2},          // no blur, no offset
    };
    for (const Case& c : cases) {
        const LogoTile t = logo_with_drop_shadow(c.engine, solid(c.w, c.h, 9, 9, 9, 255), c.ui);
        EXPECT_EQ(t.image.width, c.tile_w) << c.ui;
        EXPECT_EQ(t.image.height, c.tile_h) << c.ui;
        EXPECT_EQ(t.left, c.inset);
        EXPECT_EQ(t.top, c.inset);
    }
}

TEST(DropShadow, BlackShadowBelowAnOpaqueLogo) {
    const Image logo = solid(20, 10, 250, 20, 30, 255);
    const LogoTile t = logo_with_drop_shadow(PreviewEngine::WebKit, logo, 1.0);
    // The logo itself is untouched.
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 20; ++x) {
            const std::uint8_t* p = t.image.at(x + 18, y + 18);
            ASSERT_EQ(p[0], 250);
            ASSERT_EQ(p[3], 255);
        }
    // Shadow pixels are black, at most 41 % opaque, and heavier below than above.
    const std::uint32_t cx = 18 + 10;
    // Distance 1 compares row 28, just under the logo, with row 17, just over it. The shadow is
    // shifted 2 rows down, so the lower pixel must be strictly stronger at each distance up to 12.
    for (std::uint32_t d = 1; d <= 12; ++d) {
        const std::uint8_t* below = t.image.at(cx, 18 + 9 + d);
        const std::uint8_t* above = t.image.at(cx, 18 - d);
        EXPECT_EQ(below[0], 0);
        EXPECT_LE(below[3], 105);
        EXPECT_GT(below[3], above[3]) << d;
    }
    // Left and right are mirror images.
    for (std::uint32_t y = 0; y < t.image.height; ++y)
        EXPECT_EQ(t.image.at(2, y)[3], t.image.at(t.image.width - 1 - 2 - 0, y)[3]) << y;
}

TEST(BlitLogo, OpacityAndClipping) {
    struct Case {
        float opacity;
        std::uint8_t expect_r, expect_a;
    };
    // Red logo at alpha 255 over an opaque blue canvas.
    const Case cases[] = {{1.5f, 255, 255}, {1.0f, 255, 255}, {0.5f, 128, 255}, {-1.0f, 0, 255},
                          {std::numeric_limits<float>::quiet_NaN(), 0, 255}};
    // Opacity is clamped to 0..1 and NaN counts as 0, leaving the canvas blue. At 0.5 red becomes
    // 127.5, rounded to 128.
    for (const Case& c : cases) {
        Image canvas = solid(4, 4, 0, 0, 255, 255);
        blit_logo(canvas, solid(2, 2, 255, 0, 0, 255), 1, 1, c.opacity);
        EXPECT_EQ(canvas.at(1, 1)[0], c.expect_r) << c.opacity;
        EXPECT_EQ(canvas.at(1, 1)[3], c.expect_a);
        EXPECT_EQ(canvas.at(0, 0)[0], 0);
    }
    // Half off every edge: only the overlap is drawn, nothing outside is touched.
    Image canvas = Image::blank(4, 4);
    // Columns and rows -3..2 leave a 3 x 3 overlap, which gives the 9 counted below; the next call
    // adds the single pixel (3, 3).
    blit_logo(canvas, solid(6, 6, 10, 20, 30, 200), -3, -3, 1.0f);
    blit_logo(canvas, solid(3, 3, 10, 20, 30, 200), 3, 3, 1.0f);
    // With the position at the integer limits, adding the logo's size in 32 bits would overflow,
    // so the clipping has to cope with that.
    blit_logo(canvas, solid(3, 3, 10, 20, 30, 200), INT32_MAX, INT32_MIN, 1.0f);
    blit_logo(canvas, Image{}, 0, 0, 1.0f);
    int drawn = 0;
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) drawn += canvas.at(x, y)[3] == 200;
    EXPECT_EQ(drawn, 9 + 1);
    EXPECT_EQ(canvas.at(3, 3)[0], 10);
    EXPECT_EQ(canvas.at(3, 0)[3], 0);
}

}  // namespace
