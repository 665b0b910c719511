#include <gtest/gtest.h>

#include <set>

#include "fonts/builtin_fonts.h"
#include "label_text/coverage_raster.h"
#include "label_text/drawing.h"
#include "label_text/runs.h"
#include "text_raster/webkit_text.h"
#include "overlay/label_notes.h"
#include "test_fonts.h"

using namespace vel;
using namespace vel::label_text;
using fonts::PreviewEngine;

namespace {

using Pixels = std::map<std::pair<int, int>, float>;

Pixels coverage(const ShapedText& st, const LabelFont& f, float ox, int oy) {
    Pixels px;
    for_each_text_coverage(st, f, ox, oy, 20, [&](int x, int y, float c) {
        if (c > 0) px[{x, y}] = c;
    });
    return px;
}

ShapedText one_glyph(const LabelFont& f, char32_t c, float x, float y) {
    ShapedText st;
    st.glyphs.push_back({static_cast<std::uint16_t>(*f.font->glyph_of(c)), x, y});
    return st;
}

TEST(CoverageRaster, SignedAreaCoverage) {
    // A 2.5 x 2 rectangle from x 1.25: 0.75, 1, 0.75 per row, both windings.
    for (bool reverse : {false, true}) {
        CoverageRaster r(6, 4);
        std::vector<std::pair<float, float>> pts = {{1.25f, 1}, {3.75f, 1}, {3.75f, 3}, {1.25f, 3}};
        if (reverse) std::reverse(pts.begin(), pts.end());
        r.move_to(pts[0].first, pts[0].second);
        for (std::size_t i = 1; i < pts.size(); ++i) r.line_to(pts[i].first, pts[i].second);
        r.close();
        std::vector<float> got;
        r.for_each([&](std::uint32_t, std::uint32_t y, float c) {
            if (y == 1) got.push_back(c);
        });
        ASSERT_EQ(got.size(), 6u);
        EXPECT_NEAR(got[0], 0, 1e-6);
        EXPECT_NEAR(got[1], 0.75, 1e-6);
        EXPECT_NEAR(got[2], 1.0, 1e-6);
        EXPECT_NEAR(got[3], 0.75, 1e-6);
        EXPECT_NEAR(got[4], 0, 1e-6);
    }
    // A triangle: total coverage is its area; the same contour twice (winding
    // 2) caps every pixel at 1 and only grows the partial edge pixels.
    auto triangle_sum = [](int times, float* top) {
        CoverageRaster t(8, 8);
        for (int i = 0; i < times; ++i) {
            t.move_to(0.5f, 0.5f);
            t.line_to(7.5f, 0.5f);
            t.line_to(0.5f, 7.5f);
            t.close();
        }
        float sum = 0;
        t.for_each([&](std::uint32_t, std::uint32_t, float c) {
            sum += c;
            *top = std::max(*top, c);
        });
        return sum;
    };
    float top1 = 0, top2 = 0;
    float once = triangle_sum(1, &top1), twice = triangle_sum(2, &top2);
    EXPECT_NEAR(once, 24.5f, 1e-3);
    EXPECT_EQ(top2, 1.0f);
    EXPECT_GT(twice, once);
    EXPECT_LT(twice, 2 * once);
}

class Drawing : public ::testing::Test {
protected:
    void SetUp() override {
        webkit_.options.engine = PreviewEngine::WebKit;
        blink_.options.engine = PreviewEngine::Blink;
        inter_ = *make_label_font(fonts::bundled_fonts()[0].regular, 400, &webkit_, 0);
        inter_blink_ = *make_label_font(fonts::bundled_fonts()[0].regular, 400, &blink_, 0);
        plain_ = *make_label_font(fixture_font("metrics_hhea.ttf"), 400, &webkit_, 0);
        overlay::reset_label_notes();
    }
    LabelContext webkit_, blink_;
    LabelFont inter_, inter_blink_, plain_;
};

// Both engines place glyphs at quarter pixels with an eighth of bias (10.6 +
// 3.2 = 13.8 -> 13.75: column 13, the outline shifted by 0.75).
TEST_F(Drawing, HorizontalSnapping) {
    for (const LabelFont* f : {&inter_, &inter_blink_}) {
        auto o = one_glyph(*f, 'o', 3.2f, 0);
        auto at = [&](float x) { return coverage(one_glyph(*f, 'o', x, 0), *f, 0, 40); };
        EXPECT_EQ(coverage(o, *f, 10.6f, 40), at(13.75f));
        EXPECT_NE(coverage(o, *f, 10.6f, 40), at(13.0f));
        EXPECT_EQ(at(13.70f), at(13.75f));  // 13.825 still in the 13.75 quarter
    }
}

// y = 2.3 on row 40: a face with positioning tables rounds up (43), one
// without rounds down (42).
TEST_F(Drawing, VerticalSnappingFollowsPositioningTables) {
    EXPECT_TRUE(inter_.positioning);
    EXPECT_FALSE(plain_.positioning);
    EXPECT_EQ(coverage(one_glyph(inter_, 'o', 0, 2.3f), inter_, 0, 40),
              coverage(one_glyph(inter_, 'o', 0, 3.0f), inter_, 0, 40));
    EXPECT_EQ(coverage(one_glyph(plain_, 'a', 0, 2.3f), plain_, 0, 40),
              coverage(one_glyph(plain_, 'a', 0, 2.0f), plain_, 0, 40));
}

TEST_F(Drawing, ColourAlphaLimitsTheText) {
    ShapedText st = shape_label("Hi", inter_, 20);
    struct Case {
        std::uint8_t alpha;
        int max_alpha;
    };
    for (Case c : {Case{0, 0}, Case{128, 128}, Case{255, 255}}) {
        auto canvas = codec::Image::blank(40, 30);
        draw_text_at(canvas, st, 20, raster::pack_rgba(200, 10, 10, c.alpha), inter_, 2.0f, 20);
        int top = 0;
        for (std::size_t i = 3; i < canvas.pixels.size(); i += 4) top = std::max<int>(top, canvas.pixels[i]);
        EXPECT_EQ(top, c.max_alpha);
    }
    // Glyphs off the canvas are clipped, never written out of bounds.
    auto small = codec::Image::blank(3, 3);
    draw_text_at(small, st, 20, raster::pack_rgba(0, 0, 0, 255), inter_, -5.0f, 20);
    draw_text_at(small, st, -100000, raster::pack_rgba(0, 0, 0, 255), inter_, 3.0e9f, 20);
}

// WebKitGTK's coverage-to-alpha table by text luminance: white text gets the
// sRGB encoding of its coverage, black text a thinner, contrast-raised curve,
// grey text one in between, both ends kept; under WebKit the white text of a
// label carries more ink than its plain coverage (Blink's drawing).
TEST(WebKitMaskTable, ByTextLuminance) {
    struct Case {
        raster::PackedColour colour;
        int at64, at128, at192;
    };
    for (Case c : {Case{raster::pack_rgba(255, 255, 255, 255), 137, 188, 225},
                   Case{raster::pack_rgba(0, 0, 0, 255), 43, 91, 146},
                   Case{raster::pack_rgba(110, 110, 110, 255), 62, 126, 190},
                   Case{raster::pack_rgba(255, 255, 255, 10), 137, 188, 225}}) {  // alpha plays no part
        auto t = text_raster::webkit_mask_table(c.colour);
        EXPECT_EQ(t[0], 0);
        EXPECT_EQ(t[255], 255);
        EXPECT_EQ(t[64], c.at64);
        EXPECT_EQ(t[128], c.at128);
        EXPECT_EQ(t[192], c.at192);
        for (int i = 1; i < 256; ++i) EXPECT_GE(t[std::size_t(i)], t[std::size_t(i - 1)]);
    }
}

TEST_F(Drawing, WebKitTextInkFollowsTheMaskTable) {
    auto ink = [](const LabelFont& f) {
        ShapedText st = shape_label("Hi", f, 20);
        auto canvas = codec::Image::blank(40, 30);
        draw_text_at(canvas, st, 20, raster::pack_rgba(255, 255, 255, 255), f, 2.0f, 20);
        double sum = 0;
        for (std::size_t i = 3; i < canvas.pixels.size(); i += 4) sum += canvas.pixels[i];
        return sum;
    };
    const double webkit = ink(inter_), plain = ink(inter_blink_);
    EXPECT_GT(webkit, plain * 1.03);
    EXPECT_LT(webkit, plain * 1.3);
}

TEST_F(Drawing, ShadowTileGeometry) {
    EXPECT_EQ(text_over_shadow(shape_label("   ", inter_, 20), 0xff000000u, inter_, 0, 20, 1, 4).image.width, 0u);

    ShapedText st = shape_label("Tg", inter_, 20);
    int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for_each_text_coverage(st, inter_, 0.4f, 0, 20, [&](int x, int y, float) {
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    });
    struct Case {
        double blur;
        int pad, offset;
    };
    // blur 4 in WebKit: sigma 6, pad 18, offset 6 rows.
    for (Case c : {Case{0, 0, 0}, Case{4, 18, 6}, Case{1.5, 7, 3}}) {
        auto tile = text_over_shadow(st, raster::pack_rgba(255, 255, 255, 255), inter_, 0.4f, 20, 0.5f, c.blur);
        EXPECT_EQ(int(tile.image.width), x1 - x0 + 2 * c.pad + 5) << c.blur;
        EXPECT_EQ(int(tile.image.height), y1 - y0 + 2 * c.pad + 5 + c.offset) << c.blur;
        EXPECT_EQ(tile.left, c.pad + 2 - x0);
        EXPECT_EQ(tile.top, c.pad + 2 - y0);
    }
    // Blur 0: the shadow is the coverage times the opacity under the text; a
    // pixel with full coverage gets black at half alpha, then the white text over it.
    auto tile = text_over_shadow(st, raster::pack_rgba(255, 255, 255, 255), inter_, 0.4f, 20, 0.5f, 0);
    auto cov = coverage(st, inter_, 0.4f, 0);
    int checked = 0;
    for (auto [pos, c] : cov) {
        if (c < 1.0f) continue;
        const std::uint8_t* p = tile.image.at(std::uint32_t(pos.first + tile.left), std::uint32_t(pos.second + tile.top));
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(p[0], 255);
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

}  // namespace

// WebKitGTK's glyph masks: FreeType's normal hinting puts the cap height and
// the baseline of a hinted face's "H" (DejaVu Sans) on pixel edges (full rows
// top and bottom), where the same outline unhinted starts with a partly
// covered row; a quarter pixel shift moves the coverage, not the mask's
// origin cell.
TEST(GlyphMasks, HintingSnapsHorizontalEdges) {
    auto row_max = [](const text_raster::GlyphMask& m, std::uint32_t row) {
        int top = 0;
        for (std::uint32_t x = 0; x < m.width; ++x) top = std::max<int>(top, m.coverage[row * m.width + x]);
        return top;
    };
    const auto dejavu = read_font(kDejaVuSans);
    auto h = make_label_font(dejavu, 400, nullptr, 0)->font->glyph_of('H');
    ASSERT_TRUE(h);
    text_raster::GlyphMasks hinted(dejavu, 0, {}, 20.5f, true), plain(dejavu, 0, {}, 20.5f, false);
    ASSERT_TRUE(hinted.ok());
    auto a = hinted.mask(*h, 0), b = plain.mask(*h, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(row_max(*a, 0), 255);
    EXPECT_EQ(row_max(*a, a->height - 1), 255);
    EXPECT_EQ(a->top + int(a->height), 0);  // the baseline is the mask's bottom edge
    EXPECT_LT(row_max(*b, 0), 250);
    auto shifted = hinted.mask(*h, 0.5f);
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->top, a->top);
    EXPECT_NE(shifted->coverage, a->coverage);
    // Unreadable bytes: no masks, the caller falls back to outlines.
    EXPECT_FALSE(text_raster::GlyphMasks(fonts::SharedBytes(std::vector<std::uint8_t>{1, 2, 3}), 0, {}, 20, true).ok());
    EXPECT_EQ(text_raster::quarter_column(13.8f).column, 13);
    EXPECT_EQ(text_raster::quarter_column(13.8f).fraction, 0.75f);
    EXPECT_EQ(text_raster::quarter_column(-0.2f).column, -1);
}
