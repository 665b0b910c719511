/*
 * Runs the whole overlay pass on blank in-memory canvases and checks what comes out of it: pixels,
 * warning keys with their details, fatal font errors and lines on stderr. Tests set up the
 * fixture's anchor style and font store first, then build the image data and call draw(), which
 * turns a fatal error into a test failure. Tests that expect such an error call render_overlays
 * directly. stderr is captured around the calls, either to compare the log lines or to keep them
 * out of the test output.
 */
#include <gtest/gtest.h>

#include <string>

#include "fonts/builtin_fonts.h"
#include "fonts/render_options.h"
#include "overlay/render_overlays.h"
#include "support/fake_donor.h"
#include "support/label_style.h"
#include "svg_render/render.h"

namespace vel::overlay {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The prefixed bundled id resolves without a warning, so a test that expects an empty warning list
// can start from this style.
scene::LabelStyleExport plain_style() {
    auto s = vel::test::boxed_label_style("#202020", "#ffffff", "#ff0000", 14);
    s.font_id = "bundled:inter";
    return s;
}

// The distance is set on each POI, but it shows only when the style and the photo both allow it.
scene::ExportPoi poi(std::string name, double x, double y) {
    scene::ExportPoi p;
    p.name = std::move(name);
    p.x = x, p.y = y;
    p.distance = 1234;
    return p;
}

class RenderOverlays : public ::testing::Test {
protected:
    svg_overlay::FontContext ctx =
        svg_overlay::FontContext::make(fonts::FontStore{}, vel::test::FakeDonor::empty_host(), fonts::RenderOptions{});
    // Passed to render_overlays for looking up custom fonts, and separate from the empty store
    // that ctx was made with. Tests add their fonts here before drawing.
    fonts::FontStore store;
    // Anchors are off unless a test changes the mode, so a POI test sees no anchor pixels.
    // googletest builds a new fixture for each test, so such a change does not leak into the next
    // one.
    scene::AnchorStyleExport anchor_style{"off", false, 100, false};
    logos::LogoFileReader reader = [](const std::string& p) { return logos::read_logo_file(p); };

    // For tests where drawing must succeed. On an OverlayError it records a failure and returns
    // empty warnings, so the caller carries on and may report further mismatches.
    OverlayWarnings draw(codec::Image& canvas, const scene::ExportImageData& img,
                         const scene::LabelStyleExport& style, double ui = 1) {
        auto r = render_overlays(canvas, img, style, anchor_style, store, 1, 1, ui, ctx, false, reader);
        if (auto* e = std::get_if<OverlayError>(&r)) {
            ADD_FAILURE() << e->message;
            return {};
        }
        return std::get<OverlayWarnings>(std::move(r));
    }
};

// Every problem at once: an unreadable logo, an unknown label font, a label
// too wide for its shadow tile and a character no face has.
TEST_F(RenderOverlays, WarningKeysComeInTheirFixedOrderWithDetails) {
    auto canvas = codec::Image::blank(300, 200);
    scene::ExportImageData img;
    // The first character is three UTF-8 bytes and has no glyph in the available faces. The 400
    // wide letters after it, at font size 100, stretch the label far beyond the limit for a shadow
    // tile.
    img.pois.push_back(poi("\xE4\xB8\xAD" + std::string(400, 'W'), 150, 150));
    scene::ExportAnchor anchor;
    anchor.name = "Home";
    anchor.x = 50, anchor.y = 50;
    anchor.logo_path = "/nonexistent/velmorant/logo.png";
    img.anchor = anchor;
    auto style = plain_style();
    // Without the bundled: prefix this is not a known id, although bundled:lora is.
    style.font_id = "lora";
    style.font_size = 100;
    style.drop_shadow = true;
    anchor_style.mode = "logo";

    CaptureStderr();
    const auto w = draw(canvas, img, style);
    const std::string err = GetCapturedStderr();
    // The order is part of the result: logo, font, skipped part, glyph. Callers that compare or
    // show the list can rely on it, so a new key needs a fixed place too.
    EXPECT_EQ(w.warnings, (std::vector<std::string>{"logo_unreadable", "font_unavailable", "overlay_part_skipped",
                                                    "glyph_missing"}));
    EXPECT_EQ(w.details.fonts, std::vector<std::string>{"lora"});
    EXPECT_EQ(w.details.parts, std::vector<std::string>{"label_shadow"});
    EXPECT_EQ(w.details.chars, std::vector<std::string>{"\xE4\xB8\xAD"});
    EXPECT_NE(err.find("Warning: Unknown font_id 'lora'; falling back to Inter\n"), std::string::npos);
    EXPECT_NE(err.find("Warning: Failed to load anchor logo /nonexistent/velmorant/logo.png: "), std::string::npos);
    // The image has no block marker, and that is logged as a plain line without adding a warning
    // key. The closing message of the boundary drawing must then be absent.
    EXPECT_NE(err.find("[BoundaryExport] block_marker is None \xE2\x80\x94 not drawing\n"), std::string::npos);
    EXPECT_EQ(err.find("Done drawing"), std::string::npos);
}

TEST_F(RenderOverlays, LabelFontChoice) {
    struct Case {
        std::string id;
        std::uint8_t kind;
        const char* line;  // expected stderr, "" for none
        bool inter;
    };
    // The path cannot be read, so the store knows the id but has no font for it. Choosing it falls
    // back without a line on stderr, unlike custom:abc, which was never given to the store and is
    // logged at the choice.
    fonts::FontStore with_failed = fonts::FontStore::read(
        std::vector<std::pair<std::string, std::string>>{{"custom:0000000000000bad", "/nonexistent/font.ttf"}});
    const Case cases[] = {
        {"bundled:lora", 1, "", false},
        {"bundled:jetbrains-mono", 2, "", false},
        {"lora", 0, "Warning: Unknown font_id 'lora'; falling back to Inter\n", true},
        {"custom:abc", 0, "Warning: No path supplied for custom font custom:abc; falling back to Inter\n", true},
        {"custom:0000000000000bad", 0, "", true},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        const auto choice = choose_label_font(c.id, with_failed);
        const std::string err = GetCapturedStderr();
        // The three fallback cases give kind 0 along with the Inter face, while the two other
        // bundled families have kinds of their own.
        EXPECT_EQ(choice.kind, c.kind) << c.id;
        EXPECT_EQ(err, c.line) << c.id;
        // Compares identity, not bytes: a fallback must hand back the bundled Inter object itself.
        EXPECT_EQ(choice.regular.same_object(fonts::bundled_fonts()[0].regular), c.inter) << c.id;
    }
}

TEST_F(RenderOverlays, UnavailableLabelFontIsReportedOnlyOnceTextIsDrawn) {
    auto style = plain_style();
    style.font_id = "custom:abc";
    scene::ExportImageData img;
    auto canvas = codec::Image::blank(200, 100);
    CaptureStderr();
    // With no POI there is no label text, so the unknown font goes unreported. The same style
    // gives the warning once a label is drawn.
    auto none = draw(canvas, img, style);
    img.pois.push_back(poi("Mill", 100, 80));
    auto one = draw(canvas, img, style);
    GetCapturedStderr();
    EXPECT_TRUE(none.warnings.empty());
    EXPECT_EQ(one.warnings, std::vector<std::string>{"font_unavailable"});
    EXPECT_EQ(one.details.fonts, std::vector<std::string>{"custom:abc"});
}

TEST_F(RenderOverlays, UnparsableCustomFontFailsBeforeDrawing) {
    // 64 bytes of value 7 are no font. Unlike an unknown id, a stored font that cannot be parsed
    // is an error and does not fall back to Inter.
    store.add("custom:00000000000000ff", fonts::SharedBytes(std::vector<std::uint8_t>(64, 7)));
    auto style = plain_style();
    style.font_id = "custom:00000000000000ff";
    auto canvas = codec::Image::blank(20, 20);
    scene::ExportImageData img;
    img.pois.push_back(poi("Mill", 10, 10));
    CaptureStderr();
    auto r = render_overlays(canvas, img, style, anchor_style, store, 1, 1, 1, ctx, false, reader);
    GetCapturedStderr();
    auto* e = std::get_if<OverlayError>(&r);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, OverlayError::Kind::Font);
    EXPECT_EQ(e->font_id, "custom:00000000000000ff");
    // The canvas must be untouched, which holds only if fonts are checked before the first part is
    // drawn.
    EXPECT_EQ(canvas.pixels, codec::Image::blank(20, 20).pixels);
}

// A font file cut in half still reads, but the outlines of most glyphs are
// gone: whichever text uses it, the photo fails before anything is drawn.
TEST_F(RenderOverlays, CustomFontCutShortFailsWhereverItIsUsed) {
    const auto whole = fonts::bundled_fonts()[0].regular.span();
    const std::string id = "custom:00000000000000cc";
    // Keeps the first half of the Inter file, so the table directory at the front survives while
    // tables further back are cut off.
    store.add(id, fonts::SharedBytes(std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)));
    scene::FreeText free_text;
    free_text.content = "HELLO ab12";
    free_text.font_size = 16;
    free_text.color = "#FFFFFF";
    free_text.x = free_text.y = 10;
    free_text.font_id = id;
    scene::BlockMarker boundary;
    boundary.points = {{2, 2, false}, {30, 2, false}, {30, 30, false}};
    // The last value is the font id; this text is the boundary's only use of the cut font.
    boundary.texts.push_back({"HELLO", 16, "#FFFFFF", false, "#000000", 0, 0, 0, 0, id});
    for (const char* use : {"label", "free text", "boundary text"}) {
        SCOPED_TRACE(use);
        auto style = plain_style();
        scene::ExportImageData img;
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        if (use == std::string("label")) {
            style.font_id = id;
            img.pois.push_back(poi("Mill", 10, 10));
        } else if (use == std::string("free text")) {
            img.free_texts.push_back(free_text);
        } else {
            img.block_marker = boundary;
        }
        auto canvas = codec::Image::blank(40, 40);
        CaptureStderr();
        auto r = render_overlays(canvas, img, style, anchor_style, store, 1, 1, 1, ctx, false, reader);
        GetCapturedStderr();
        auto* e = std::get_if<OverlayError>(&r);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, OverlayError::Kind::Font);
        // The error names the font id whichever text used it, so the caller can tell which file to
        // replace.
        EXPECT_EQ(e->font_id, id);
        EXPECT_EQ(e->message, "the font file is cut short: its glyph tables reach past its end");
        EXPECT_EQ(canvas.pixels, codec::Image::blank(40, 40).pixels);
    }
    // The whole file under the same id draws.
    store.add(id, fonts::SharedBytes(std::vector<std::uint8_t>(whole.begin(), whole.end())));
    // Adding the same id again replaced the short bytes, so this draw must succeed; draw() records
    // a failure if it does not.
    scene::ExportImageData img;
    img.free_texts.push_back(free_text);
    auto canvas = codec::Image::blank(40, 40);
    draw(canvas, img, plain_style());
}

// A photo that hides distances wins over the style; a style that hides them
// wins over the photo.
TEST_F(RenderOverlays, DistancesFollowPhotoAndStyle) {
    // Returns the pixels for one combination of photo and style settings. An empty photo value
    // leaves the decision to the style.
    auto render = [&](std::optional<bool> photo, bool style_on) {
        auto style = plain_style();
        style.show_distance = style_on;
        scene::ExportImageData img;
        img.show_distance = photo;
        img.pois.push_back(poi("Mill", 100, 90));
        auto canvas = codec::Image::blank(200, 100);
        CaptureStderr();
        draw(canvas, img, style);
        GetCapturedStderr();
        return canvas.pixels;
    };
    // The picture without distances is the reference. Of the combinations compared with it, those
    // where the style is on and the photo is not false must differ.
    const auto without = render(std::nullopt, false);
    EXPECT_EQ(render(false, true), without);
    EXPECT_EQ(render(true, false), without);
    EXPECT_NE(render(true, true), without);
    EXPECT_NE(render(std::nullopt, true), without);
}

TEST_F(RenderOverlays, LabelAnchorNeedsCalibration) {
    auto style = plain_style();
    anchor_style.mode = "label";
    scene::ExportImageData img;
    scene::ExportAnchor anchor;
    anchor.name = "Home";
    anchor.x = 100, anchor.y = 80;
    anchor.calibrated = false;
    img.anchor = anchor;
    auto canvas = codec::Image::blank(200, 100);
    CaptureStderr();
    // Uncalibrated, the anchor leaves no pixel behind, so the same canvas can serve for the second
    // draw.
    draw(canvas, img, style);
    EXPECT_EQ(canvas.pixels, codec::Image::blank(200, 100).pixels);
    img.anchor->calibrated = true;
    draw(canvas, img, style);
    GetCapturedStderr();
    EXPECT_NE(canvas.pixels, codec::Image::blank(200, 100).pixels);
}

// Tries the smallest useful document, an empty 4 by 4 SVG, to find out whether the shape renderer
// works in this build. The test below skips itself when it does not.
bool shapes_render() {
    auto probe = codec::Image::blank(4, 4);
    return svg_render::render_svg_shapes(
               probe, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", 0, 0, 4, 4)
        .ok();
}

// The marker tiles go through the SVG renderer.
TEST_F(RenderOverlays, PinAndBaseDotsAreDrawnThroughShapeDocuments) {
    if (!shapes_render()) GTEST_SKIP() << "render_svg_shapes is not linked into this build";
    auto style = plain_style();
    style.show_base_dots = true;
    anchor_style.mode = "pin";
    scene::ExportImageData img;
    scene::ExportAnchor anchor;
    anchor.x = 50, anchor.y = 60;
    anchor.calibrated = false;  // the pin does not need calibration
    img.anchor = anchor;
    // An empty name leaves no label text, so the base dot is what marks this POI.
    img.pois.push_back(poi("", 150, 50));
    auto canvas = codec::Image::blank(200, 100);
    CaptureStderr();
    const auto w = draw(canvas, img, style, 1);
    GetCapturedStderr();
    EXPECT_TRUE(w.warnings.empty());
    // The pin stands on the anchor point: its head is checked 15 rows above y 60. A threshold of
    // 200 instead of 255 leaves room for smoothing and translucency.
    EXPECT_GT(canvas.at(50, 45)[3], 200);   // inside the pin's head
    EXPECT_GT(canvas.at(150, 50)[3], 200);  // the POI's base dot
}

}  // namespace
}  // namespace vel::overlay

namespace vel::overlay {
namespace {

// Preview widths from outside can make the interface scale enormous: every
// part is clipped to the canvas or skipped, nothing is allocated at that size.
TEST_F(RenderOverlays, AbsurdScaleIsClippedOrSkipped) {
    for (const char* mode : {"boxed", "minimal", "icon"}) {
        auto style = plain_style();
        style.mode = mode;
        style.drop_shadow = true;
        style.show_base_dots = true;
        style.show_distance = true;
        scene::ExportImageData img;
        img.pois.push_back(poi("Mill", 50, 50));
        // The offset is more than one pixel, so a leader line is drawn as well and has to cope
        // with the scale.
        img.pois.back().label_offset_y = -20;
        scene::ExportAnchor anchor;
        anchor.name = "Home";
        anchor.x = 20, anchor.y = 20;
        img.anchor = anchor;
        anchor_style = {"house", true, 100, false};
        auto canvas = codec::Image::blank(100, 100);
        CaptureStderr();
        // At this scale a length of 14 becomes 1.4 million, so sizes must be limited before any
        // tile is allocated.
        const auto w = draw(canvas, img, style, 1e5);
        GetCapturedStderr();
        // The key appears once however many parts were skipped, and no other warning may come with
        // it.
        EXPECT_EQ(w.warnings, std::vector<std::string>{"overlay_part_skipped"}) << mode;
    }
}

}  // namespace
}  // namespace vel::overlay
