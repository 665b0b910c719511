/*
 * Pins down geometry and colour rules for icon documents and POI labels. The icon test compares
 * the generated SVG text itself. The drawing tests share a fixture that supplies fonts, a style
 * and a POI. Each one adjusts its own copy of the style or POI, calls draw_poi on a blank canvas
 * and reads single pixels back.
 */
#include <gtest/gtest.h>

#include "fonts/builtin_fonts.h"
#include "fonts/render_options.h"
#include "label_text/font_context_bridge.h"
#include "overlay/poi_drawing.h"
#include "support/fake_donor.h"
#include "support/label_style.h"

namespace vel::overlay {
namespace {

TEST(IconDocument, AcceptsOnlyTheIconSetsCommands) {
    EXPECT_EQ(icon_svg(" M12 2L3 4Z\n", {255, 255, 255}, 0.85),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
              "<path d=\"M12 2L3 4Z\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.85\" stroke-width=\"1.8\" "
              "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>");
    // U+00A0 before the path and U+2003 after it are trimmed like ASCII blanks, and an opacity of
    // 7 comes out as 1.
    EXPECT_NE(icon_svg("\xC2\xA0M1 2Q3 4 5 6C1 2 3 4 5 6A1 1 0 0 1 2 2Z\xE2\x80\x83", {1, 2, 3}, 7)->find(
                  "d=\"M1 2Q3 4 5 6C1 2 3 4 5 6A1 1 0 0 1 2 2Z\" fill=\"none\" stroke=\"#010203\" stroke-opacity=\"1\""),
              std::string::npos);
    EXPECT_FALSE(icon_svg("m12 2l3 4", {0, 0, 0}, 1));
    // A quote would end the d attribute and let markup into the document, so the whole path is
    // refused rather than escaped.
    EXPECT_FALSE(icon_svg("M1 2\"/><script/>", {0, 0, 0}, 1));
    EXPECT_FALSE(icon_svg("   ", {0, 0, 0}, 1));
}

class PoiDrawing : public ::testing::Test {
protected:
    svg_overlay::FontContext ctx =
        svg_overlay::FontContext::make(fonts::FontStore{}, vel::test::FakeDonor::empty_host(), fonts::RenderOptions{});
    // Built from ctx and pointed to by faces, so the declaration order of these members matters:
    // C++ initialises them from top to bottom.
    label_text::LabelContext label_ctx = label_text::label_context_of(ctx);
    label_text::LabelFaces faces{fonts::bundled_fonts()[0].regular, fonts::bundled_fonts()[0].bold, &label_ctx, 0};

    scene::LabelStyleExport style() const { return vel::test::boxed_label_style("#102030", "#f0e0d0", "#000000", 12); }
    static scene::ExportPoi at(double x, double y) {
        scene::ExportPoi p;
        p.name = "Mill";
        p.x = x, p.y = y;
        return p;
    }
};

TEST_F(PoiDrawing, IconFallbackDotIsOpaqueSpansOrBlended) {
    auto s = style();
    s.mode = "icon";
    s.bg_opacity = 0.0;  // invisible badge: only the dot shows
    auto canvas = codec::Image::blank(100, 100);
    draw_poi(1, 1, 1, canvas, at(50, 80), s, faces, 2);
    // D = max(48, 31.2) = 48, r = 24: the badge's centre is 24 rows above the label point.
    const auto* centre = canvas.at(50, 56);
    EXPECT_EQ((std::array<int, 4>{centre[0], centre[1], centre[2], centre[3]}), (std::array<int, 4>{240, 224, 208, 255}));
    // 0.35 * 24 is 8.4, so the pixel 8 to the right is still fully opaque while the one 10 to the
    // right is clear.
    EXPECT_EQ(canvas.at(50 + 8, 56)[3], 255);  // dot radius max(0.35 * 24, 3) = 8
    EXPECT_EQ(canvas.at(50 + 10, 56)[3], 0);

    s.opacity = 0.5;
    auto half = codec::Image::blank(100, 100);
    draw_poi(1, 1, 1, half, at(50, 80), s, faces, 2);
    // Half of 255 is 127.5, stored as 127. Red stays at 240, so the canvas holds straight alpha,
    // not colour multiplied by opacity.
    EXPECT_EQ(half.at(50, 56)[3], 127);
    EXPECT_EQ(half.at(50, 56)[0], 240);
}

TEST_F(PoiDrawing, ArrowEndsOneRowAboveTheLabelPoint) {
    auto s = style();
    s.show_arrow = true;
    auto canvas = codec::Image::blank(200, 120);
    draw_poi(1, 1, 1, canvas, at(100, 100), s, faces, 2);
    // Row 99 covers x 99 to 101. Each row above is two pixels wider, so seven rows up, at 92, the
    // width is 3 + 14 = 17 and x 92 is its left edge.
    for (int x = 96; x <= 104; ++x) {
        const bool in = x >= 99 && x <= 101;
        EXPECT_EQ(canvas.at(x, 99)[3], in ? 255 : 0) << x;
        if (in) {
            EXPECT_EQ(canvas.at(x, 99)[0], 0x10);
        }
    }
    EXPECT_EQ(canvas.at(100, 100)[3], 0);
    EXPECT_EQ(canvas.at(92, 92)[3], 255);  // row 8 of the arrow is 17 pixels wide
}

TEST_F(PoiDrawing, LeaderOnlyForMovedLabels) {
    auto s = style();
    auto p = at(50, 80);
    // A shift of exactly one pixel does not count as moved; the 1.5 further down does.
    p.label_offset_x = 1;
    auto canvas = codec::Image::blank(100, 100);
    draw_poi(1, 1, 1, canvas, p, s, faces, 0);
    EXPECT_EQ(canvas.pixels, codec::Image::blank(100, 100).pixels);
    p.label_offset_x = 1.5;
    // The label now sits at (51.5, 50) and the base stays at (50, 80), so row 70 lies between
    // them.
    p.label_offset_y = -30;
    draw_poi(1, 1, 1, canvas, p, s, faces, 0);
    EXPECT_EQ(canvas.at(50, 70)[3], 255);  // the vertical part at the base's x
    EXPECT_EQ(canvas.at(50, 70)[0], 0x10);
}

}  // namespace
}  // namespace vel::overlay
