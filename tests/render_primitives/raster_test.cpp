/*
 * Pins down the pixel arithmetic of the drawing primitives: blending, antialiased rectangles,
 * rounded boxes with borders, solid spans, hex colours and the three-pass box blur. The drawing
 * tests paint into small images and read pixels back as packed colours, or sum alpha as painted
 * area. Where a closed formula exists, the result is compared with it, using fixed random seeds so
 * that a failure repeats. Other tables feed NaN, infinities, integer limits and empty or inverted
 * shapes, which must leave the target unchanged or be clipped.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/blur.h"
#include "raster/colour.h"
#include "raster/draw.h"

namespace {

using namespace vel::raster;
using vel::codec::Image;

// Packing the four channels lets one comparison cover them all, and a fully clear pixel compares
// equal to 0u.
PackedColour pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = img.at(x, y);
    return pack_rgba(p[0], p[1], p[2], p[3]);
}

bool all_transparent(const Image& img) {
    // Colour bytes count too, so a pixel with zero alpha but leftover colour fails the check.
    for (std::uint8_t b : img.pixels)
        if (b != 0) return false;
    return true;
}

// ---- blend_pixel --------------------------------------------------------------

TEST(BlendPixel, WorkedCases) {
    struct Case {
        PackedColour dst, src, expected;
    };
    // In the first row the result is opaque, red is 255 * 128/255 = 128 and blue is 255 * 127/255
    // = 127. An invisible source must return the destination bit for bit, even when that is itself
    // translucent.
    const Case cases[] = {
        {pack_rgba(0, 0, 255, 255), pack_rgba(255, 0, 0, 128), pack_rgba(128, 0, 127, 255)},
        {pack_rgba(10, 20, 30, 40), pack_rgba(255, 255, 255, 0), pack_rgba(10, 20, 30, 40)},  // invisible source
        {pack_rgba(10, 20, 30, 40), pack_rgba(1, 2, 3, 255), pack_rgba(1, 2, 3, 255)},        // opaque source
        {pack_rgba(0, 0, 0, 0), pack_rgba(9, 9, 9, 0), pack_rgba(0, 0, 0, 0)},                // both clear
        // Over a clear destination the colour is the source's, whatever the destination held.
        {pack_rgba(200, 200, 200, 0), pack_rgba(50, 60, 70, 100), pack_rgba(50, 60, 70, 100)},
    };
    for (const Case& c : cases) EXPECT_EQ(blend_pixel(c.dst, c.src), c.expected) << std::hex << c.src;
    // The packed layout: red in the lowest byte.
    EXPECT_EQ(pack_rgba(255, 0, 0, 128), 0x800000FFu);
}

TEST(BlendPixel, AgreesWithExactCompositingWithinOneLevel) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 20000; ++n) {
        const PackedColour d = pack_rgba(byte(rng), byte(rng), byte(rng), byte(rng));
        const PackedColour s = pack_rgba(byte(rng), byte(rng), byte(rng), byte(rng));
        const PackedColour out = blend_pixel(d, s);
        const double sa = alpha_of(s) / 255.0, da = alpha_of(d) / 255.0;
        // Fully clear and fully opaque sources are covered by the worked cases. Skipping zero also
        // keeps oa above 0, so the division in exact() is defined even over a clear destination.
        if (sa == 0 || sa == 1) continue;
        const double oa = da * (1 - sa) + sa;
        // Channels are stored without premultiplication, so the weighted sum has to be divided by
        // the resulting alpha.
        auto exact = [&](int dc, int sc) { return (dc * da * (1 - sa) + sc * sa) / oa; };
        // The tolerance is half a level plus a little slack for floating point, so the blend must
        // round to nearest; truncating would miss it.
        EXPECT_NEAR(red_of(out), exact(red_of(d), red_of(s)), 0.5001);
        EXPECT_NEAR(blue_of(out), exact(blue_of(d), blue_of(s)), 0.5001);
        EXPECT_NEAR(alpha_of(out), oa * 255, 0.5001);
    }
}

// ---- fill_rect_aa -------------------------------------------------------------

TEST(FillRectAa, QuarterCoveredPixelsGetQuarterAlpha) {
    Image img = Image::blank(4, 4);
    // The square covers a quarter of each of four pixels: 255 * 0.25 = 63.75, rounded to alpha 64.
    // The colour stays 10, 20, 30 because coverage scales alpha alone and the canvas is clear.
    fill_rect_aa(img, pack_rgba(10, 20, 30, 255), 0.5, 0.5, 1.5, 1.5);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const bool touched = x <= 1 && y <= 1;
            EXPECT_EQ(pixel(img, x, y), touched ? pack_rgba(10, 20, 30, 64) : 0u) << x << "," << y;
        }
}

TEST(FillRectAa, DegenerateOrOutsideRectanglesDrawNothing) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x0, y0, x1, y1;
    };
    // The rows cover zero width or height, swapped corners, NaN, boxes past each side and infinite
    // corners. In the last one the covered area is about 1e-14 of a pixel, so its alpha rounds to
    // 0.
    const Case cases[] = {{2, 1, 2, 3},     {1, 3, 4, 3},    {3, 1, 2, 3},  {nan, 0, 4, 4}, {0, 0, nan, 4},
                          {-9, 0, -1, 4},   {0, -5, 4, -0.0}, {8, 0, 12, 4}, {0, 8, 4, 9},  {-inf, -inf, -1, -1},
                          {0.2, 0, 0.2, 4}, {0.3, 0.3, 0.3000001, 0.3000001}};
    for (const Case& c : cases) {
        Image img = Image::blank(8, 8);
        fill_rect_aa(img, pack_rgba(1, 2, 3, 255), c.x0, c.y0, c.x1, c.y1);
        EXPECT_TRUE(all_transparent(img)) << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1;
    }
}

TEST(FillRectAa, MatchesExactPixelAreaForRandomRectangles) {
    std::mt19937 rng(42);
    // The range reaches 3 beyond the 16-pixel canvas on both sides, so many rectangles need
    // clipping.
    std::uniform_real_distribution<double> coord(-3.0, 19.0);
    for (int n = 0; n < 300; ++n) {
        double x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
        // A rectangle with swapped corners draws nothing, so the random corners are put in order
        // first.
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        Image img = Image::blank(16, 16);
        fill_rect_aa(img, pack_rgba(255, 255, 255, 255), x0, y0, x1, y1);
        for (std::uint32_t y = 0; y < 16; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                // This is the overlap of the rectangle with the pixel's own unit interval; the
                // outer max turns a negative gap into 0 for pixels it misses.
                const double ox = std::max(0.0, std::min(x1, x + 1.0) - std::max(x0, double(x)));
                const double oy = std::max(0.0, std::min(y1, y + 1.0) - std::max(y0, double(y)));
                EXPECT_NEAR(alpha_of(pixel(img, x, y)), ox * oy * 255.0, 1.0) << n << " at " << x << "," << y;
            }
    }
}

TEST(FillRectAa, PartialCoverageBlendsOverWhatIsThere) {
    Image img = Image::blank(2, 1);
    fill_rect_aa(img, pack_rgba(0, 0, 255, 255), 0, 0, 2, 1);
    // Half coverage gives alpha 127.5, rounded to 128, and blending that over blue yields the same
    // 128, 0, 127 as in the blend test.
    fill_rect_aa(img, pack_rgba(255, 0, 0, 255), 0, 0, 1.5, 1);  // full over pixel 0, half over pixel 1
    EXPECT_EQ(pixel(img, 0, 0), pack_rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(img, 1, 0), pack_rgba(128, 0, 127, 255));
}

// ---- draw_rounded_rect_with_border_at ----------------------------------------

double coverage_sum(const Image& img) {
    double s = 0;
    // Starting at 3 with a step of 4 visits just the alpha bytes. An opaque pixel adds 1, so the
    // sum is the painted area in pixels.
    for (std::size_t i = 3; i < img.pixels.size(); i += 4) s += img.pixels[i] / 255.0;
    return s;
}

TEST(RoundedRect, CoveredAreaMatchesTheRoundedBox) {
    struct Case {
        float x, w;
        std::int32_t y;
        std::uint32_t h, b;
        float r;
    };
    // Opaque fill and border; the painted area is the outer box (W x H) minus its
    // four corner cut-outs, (4 - pi) R^2 with R clamped to half the shorter side.
    const Case cases[] = {
        {10.0f, 30.0f, 8, 20, 0, 6.0f},   {10.25f, 30.5f, 8, 20, 3, 6.0f}, {5.0f, 40.0f, 5, 10, 2, 100.0f},
        {20.0f, 12.0f, 20, 12, 0, -3.0f}, {7.7f, 21.0f, 9, 16, 4, 0.0f},
    };
    for (const Case& c : cases) {
        Image img = Image::blank(80, 60);
        draw_rounded_rect_with_border_at(img, c.x, c.y, c.w, c.h, c.r, pack_rgba(0, 0, 255, 255),
                                         pack_rgba(255, 0, 0, 255), c.b);
        const double W = c.w + 2.0 * c.b, H = c.h + 2.0 * c.b;
        // The radius belongs to the outer box, border included. For the 40 x 10 box with border 2,
        // the outer box is 44 x 14, so 100 is clamped to 7 and the area is 616 - 0.858 * 49, about
        // 574. A negative radius counts as 0.
        const double R = std::min({std::max<double>(c.r, 0), W / 2, H / 2});
        const double area = W * H - (4 - M_PI) * R * R;
        // Edge pixels are rounded to whole alpha levels and curved edges are approximated, so 2 %
        // of the area plus 2 pixels is allowed.
        EXPECT_NEAR(coverage_sum(img), area, 0.02 * area + 2) << c.x << " r=" << c.r;
    }
}

TEST(RoundedRect, RadiusBeyondHalfTheBoxGivesAStadium) {
    Image img = Image::blank(60, 30);
    // Radius 50 is clamped to 5, half of the height 10.
    draw_rounded_rect_with_border_at(img, 10.0f, 10, 40.0f, 10, 50.0f, pack_rgba(0, 0, 0, 255), 0, 0);
    // Ends are half circles of radius 5 around (15, 15) and (45, 15).
    EXPECT_EQ(alpha_of(pixel(img, 10, 10)), 0);  // corner cut
    EXPECT_EQ(alpha_of(pixel(img, 49, 19)), 0);
    EXPECT_EQ(alpha_of(pixel(img, 30, 10)), 255);  // straight top edge
    // The second pixel is the first one mirrored in both x and y, so one comparison checks both
    // axes.
    EXPECT_EQ(alpha_of(pixel(img, 10, 14)), alpha_of(pixel(img, 49, 15)));  // mirrored ends
    EXPECT_GT(alpha_of(pixel(img, 10, 14)), 100);
    // Row 9 touches the top of the box, so this catches antialiasing that bleeds outwards on an
    // edge lying on a pixel boundary.
    for (std::uint32_t x = 0; x < 60; ++x) EXPECT_EQ(alpha_of(pixel(img, x, 9)), 0);
}

TEST(RoundedRect, BorderIsPaintedOnlyWithWidthAndAlpha) {
    const PackedColour fill = pack_rgba(0, 0, 255, 255);
    const PackedColour red = pack_rgba(255, 0, 0, 255);
    struct Case {
        std::uint32_t b;
        PackedColour border;
        PackedColour in_band;  // a pixel left of the inner rectangle, inside the border band
    };
    // As in CSS, the background reaches under a border that is not painted.
    const Case cases[] = {{0, red, 0u}, {3, pack_rgba(255, 0, 0, 0), fill}, {3, red, red}};
    // With a border of 3 around a box starting at x = 10, the band is columns 7 to 9. Column 8 is
    // therefore inside the band and column 6 just outside it.
    for (const Case& c : cases) {
        Image img = Image::blank(40, 40);
        draw_rounded_rect_with_border_at(img, 10.0f, 10, 20.0f, 20, 0.0f, fill, c.border, c.b);
        EXPECT_EQ(pixel(img, 20, 20), fill);
        EXPECT_EQ(pixel(img, 8, 20), c.in_band) << c.b;
        EXPECT_EQ(pixel(img, 6, 20), 0u);
    }
}

TEST(RoundedRect, EmptyOrOffCanvasBoxesAreHarmless) {
    Image img = Image::blank(10, 10);
    // A box with no width, no height or a NaN position draws nothing at all, not even the border
    // of width 1 requested here.
    draw_rounded_rect_with_border_at(img, 2.0f, 2, 0.0f, 5, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    draw_rounded_rect_with_border_at(img, 2.0f, 2, 5.0f, 0, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    draw_rounded_rect_with_border_at(img, std::nanf(""), 2, 5.0f, 5, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_TRUE(all_transparent(img));
    // Far off the canvas, and overlapping its corner with a huge border: clipped, no overrun.
    draw_rounded_rect_with_border_at(img, -1e9f, INT32_MIN, 5.0f, 5, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1);
    EXPECT_TRUE(all_transparent(img));
    // A border of 2^20 puts the outer box far beyond the canvas on each side. Pixel (0, 0) lies in
    // the band and (9, 9) in the inner box, which starts at (8, 8).
    draw_rounded_rect_with_border_at(img, 8.0f, 8, 4.0f, 4, 0.0f, 0xFFFFFFFFu, 0xFF0000FFu, 1u << 20);
    EXPECT_EQ(pixel(img, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixel(img, 9, 9), 0xFFFFFFFFu);
}

// ---- fill_circle_span ---------------------------------------------------------

TEST(FillCircleSpan, OverwritesTheClippedRun) {
    struct Case {
        std::int32_t xa, xb, y;
        int from, to;  // expected inclusive run, from > to for none
    };
    // Both ends are inclusive and may come in either order. The run from INT32_MIN to INT32_MAX
    // has a length that does not fit in 32 bits, so the ends must be clipped before anything is
    // computed from their difference.
    const Case cases[] = {
        {2, 5, 1, 2, 5}, {5, 2, 1, 2, 5},   {-4, 3, 0, 0, 3},  {6, 99, 2, 6, 7},     {INT32_MIN, INT32_MAX, 3, 0, 7},
        {3, 3, 3, 3, 3}, {2, 5, -1, 1, 0},  {2, 5, 4, 1, 0},   {-9, -1, 1, 1, 0},    {8, 12, 1, 1, 0},
    };
    for (const Case& c : cases) {
        Image img = Image::blank(8, 4);
        // For a y off the canvas, row 0 is inspected instead, to show that the call did not write
        // there.
        const std::uint32_t row = c.y >= 0 && c.y < 4 ? std::uint32_t(c.y) : 0;
        for (std::uint32_t x = 0; x < 8; ++x) img.at(x, row)[3] = 200;  // something to overwrite
        // The expected alpha is 100 where 200 was planted: the span replaces pixels, and blending
        // would have given a higher alpha.
        fill_circle_span(img, c.xa, c.xb, c.y, pack_rgba(9, 8, 7, 100));
        for (int x = 0; x < 8; ++x) {
            const bool in = x >= c.from && x <= c.to;
            EXPECT_EQ(pixel(img, std::uint32_t(x), row), in ? pack_rgba(9, 8, 7, 100) : pack_rgba(0, 0, 0, 200))
                << c.xa << ".." << c.xb << " y=" << c.y << " x=" << x;
        }
    }
}

// ---- colours ------------------------------------------------------------------

TEST(ParseHexRgb, AcceptedAndRefusedTexts) {
    struct Case {
        std::string text;
        std::optional<Rgb> expected;
    };
    // The leading # is optional, and 3, 4, 6 or 8 digits are accepted with the alpha digits
    // dropped, so #0f08 is plain green. Space, tab, newline, return and form feed are trimmed at
    // the ends, but a vertical tab is not. The explicit length in the last row keeps the embedded
    // NUL in the string, and it must not pass for a digit.
    const Case cases[] = {
        {"#fff", Rgb{255, 255, 255}},     {" 1a2B3c ", Rgb{26, 43, 60}},   {"#11223344", Rgb{17, 34, 51}},
        {"#0f08", Rgb{0, 255, 0}},        {"\t\n#646cff\r\f", Rgb{100, 108, 255}},
        {"#12345", std::nullopt},         {"#ggg", std::nullopt},          {"", std::nullopt},
        {"#", std::nullopt},              {"##fff", std::nullopt},         {"\v#fff", std::nullopt},
        {"#1234567", std::nullopt},       {"#12 456", std::nullopt},       {"rgb(1,2,3)", std::nullopt},
        {std::string("#ff\0", 4), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex_rgb(c.text), c.expected) << "'" << c.text << "'";
}

TEST(HexToRgba, AlphaFromOpacityAndFallbackColour) {
    struct Case {
        std::string text;
        double opacity;
        PackedColour expected;
    };
    // Alpha is truncated, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.999 * 255 = 254.7 gives
    // 254. Opacity is clamped to 0..1 with NaN as 0, and it still applies when the text is
    // unreadable and the fallback colour is used.
    const Case cases[] = {
        {"not a colour", 0.5, pack_rgba(100, 108, 255, 127)},
        {"#102030", 2.0, pack_rgba(16, 32, 48, 255)},
        {"#102030", -1.0, pack_rgba(16, 32, 48, 0)},
        {"#102030", std::nan(""), pack_rgba(16, 32, 48, 0)},
        {"#102030", 0.999, pack_rgba(16, 32, 48, 254)},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_to_rgba(c.text, c.opacity), c.expected) << c.text << " " << c.opacity;
}

// ---- gaussian_blur_box3 -------------------------------------------------------

TEST(BoxBlur, RadiiPerSigma) {
    struct Case {
        double sigma;
        std::array<std::uint32_t, 3> radii;
    };
    // A radius r means a box 2r + 1 wide. The three radii differ by at most one and come in rising
    // order. At 0.3 all are 0, so the blur changes nothing.
    const Case cases[] = {{0.3, {0, 0, 0}}, {1.0, {0, 0, 1}},  {1.5, {1, 1, 1}},    {2.0, {1, 1, 2}},
                          {3.0, {2, 2, 3}}, {5.16, {4, 5, 5}}, {6.0, {5, 5, 6}},    {10.0, {9, 9, 10}},
                          {25.8, {25, 25, 26}}};
    for (const Case& c : cases) EXPECT_EQ(box_radii_for_sigma(c.sigma), c.radii) << c.sigma;
}

TEST(BoxBlur, ImpulseSpreadsSymmetricallyWithTheBoxesVariance) {
    // The impulse can travel only as far as the three radii added together, 5 + 5 + 6 = 16 for
    // sigma 6. From the centre at 60 it does not reach an edge, so no weight is lost and the total
    // stays 1.
    constexpr std::uint32_t n = 121, mid = 60;
    for (double sigma : {1.0, 2.0, 3.0, 5.16, 6.0}) {
        std::vector<float> plane(n * n, 0.0f);
        plane[mid * n + mid] = 1.0f;
        gaussian_blur_box3(plane, n, n, sigma);
        double total = 0, var_x = 0;
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const float v = plane[y * n + x];
                total += v;
                var_x += v * (double(x) - mid) * (double(x) - mid);
                // Mirror images about both axes and the diagonal agree.
                EXPECT_NEAR(v, plane[y * n + (n - 1 - x)], 1e-7);
                EXPECT_NEAR(v, plane[(n - 1 - y) * n + x], 1e-7);
                EXPECT_NEAR(v, plane[x * n + y], 1e-7);
            }
        double expected_var = 0;
        // A box of width w has variance (w * w - 1) / 12, and variances of successive passes add.
        // Sigma 5.16 gives widths 9, 11 and 11, so 320 / 12 = 26.67 against 26.63 for a true
        // Gaussian. Sigma 6 gives 34 against 36, which is why the test compares with the boxes and
        // not with sigma squared.
        for (std::uint32_t r : box_radii_for_sigma(sigma)) expected_var += ((2.0 * r + 1) * (2.0 * r + 1) - 1) / 12.0;
        EXPECT_NEAR(total, 1.0, 1e-5) << sigma;
        EXPECT_NEAR(var_x / total, expected_var, 1e-3) << sigma;
    }
}

TEST(BoxBlur, EdgesDarkenAndDegenerateInputsAreLeftAlone) {
    std::vector<float> plane(20 * 10, 1.0f);
    // Samples beyond the plane count as 0. Sigma 2 has radii 1, 1 and 2, a reach of 4, so the
    // pixel at column 10, row 5 sees nothing but ones, while the corner loses weight on both axes.
    gaussian_blur_box3(plane, 20, 10, 2.0);
    EXPECT_NEAR(plane[5 * 20 + 10], 1.0f, 1e-6);  // far from the edges in x, 5 rows from top/bottom
    EXPECT_LT(plane[0], 0.5f);                      // corner
    EXPECT_LT(plane[5 * 20], 1.0f);                 // left edge

    const std::vector<float> before{0, 1, 0, 2, 5, 0};
    for (double sigma : {0.0, -1.0, std::nan(""), 0.3}) {
        std::vector<float> p = before;
        gaussian_blur_box3(p, 3, 2, sigma);
        EXPECT_EQ(p, before) << sigma;
    }
    std::vector<float> wrong_size = before;
    // The plane holds 6 values but 4 x 2 needs 8, so the call must return before touching it.
    gaussian_blur_box3(wrong_size, 4, 2, 3.0);
    EXPECT_EQ(wrong_size, before);
    std::vector<float> empty;
    // There is nothing to compare for an empty plane; the check is that the call returns normally.
    gaussian_blur_box3(empty, 0, 5, 3.0);
}

}  // namespace
