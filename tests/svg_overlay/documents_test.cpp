// Every overlay document against a reviewed golden text, and through xmllint.
// VELMORANT_UPDATE_GOLDEN=1 rewrites the goldens (review the diff by hand).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "svg_overlay/documents.h"
#include "svg_overlay/text_items.h"

using namespace vel::svg_overlay;
using vel::fonts::PreviewEngine;
namespace fs = std::filesystem;

namespace {

const fs::path kGolden = fs::path(VELMORANT_TEST_DATA) / "golden";

// A missing golden reads as an empty string, so the comparison fails instead of being skipped.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// xmllint's verdict and messages on a document.
std::pair<int, std::string> xmllint(const std::string& doc) {
    // The process id keeps parallel test programs apart. Within one process the name is reused, so
    // calls must not overlap.
    const fs::path tmp = fs::temp_directory_path() / ("vel-svg-" + std::to_string(::getpid()) + ".svg");
    // The temporary stream is flushed and closed at the end of this statement, before xmllint
    // opens the file.
    std::ofstream(tmp, std::ios::binary) << doc;
    const std::string cmd = "xmllint --noout --nonet '" + tmp.string() + "' 2>&1";
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // A pipe that could not be opened gives -1, and a missing xmllint gives the shell's non-zero
    // status, so both fail the test.
    const int rc = p ? pclose(p) : -1;
    fs::remove(tmp);
    return {rc, out};
}

// In update mode the file is written first and then compared, so the golden check passes by
// construction; the xmllint check still counts. A mismatch does not stop the function, so a
// changed document is also checked for well-formedness.
void expect_golden(const std::string& name, const std::string& doc) {
    const fs::path file = kGolden / (name + ".svg");
    if (std::getenv("VELMORANT_UPDATE_GOLDEN")) {
        fs::create_directories(kGolden);
        std::ofstream(file, std::ios::binary) << doc;
    }
    EXPECT_EQ(doc, read_file(file)) << name;
    auto [rc, msg] = xmllint(doc);
    EXPECT_EQ(rc, 0) << name << ": " << msg;
}

// Sets the box's colour, opacity and radius but not show_background, so tests that want the box
// switch it on themselves.
BoundaryText text(std::string content, float x, float y) {
    BoundaryText t;
    t.content = std::move(content);
    t.color = "#ffffff";
    t.bg_color = "#000000";
    t.family = "Inter 24pt, Inter, sans-serif";
    t.x = x;
    t.y = y;
    t.font_size = 20;
    t.bg_opacity = 0.35f;
    t.bg_radius = 5;
    return t;
}

}  // namespace

TEST(OverlayDocuments, MarkersInBothEngines) {
    expect_golden("pin_webkit", svg_anchor_pin(PreviewEngine::WebKit, 200, 100, "#ff0000", "#fff", 50, 80, 2, 1.5f));
    // The odd colour "<dot>", like "a&b" in the house case, holds markup characters: left
    // unescaped, they would make xmllint reject the document.
    expect_golden("pin_blink", svg_anchor_pin(PreviewEngine::Blink, 200, 100, "#ff0000", "<dot>", 50, 80, 2, 0.5f));
    expect_golden("house_webkit",
                  svg_anchor_house(PreviewEngine::WebKit, 64, 64, "#0a0", "a&b", 32, 60, 1.5f, -1.0f));
    expect_golden("house_blink", svg_anchor_house(PreviewEngine::Blink, 64, 64, "#0a0", "#fff", 32, 60, 3, 1));
}

TEST(OverlayDocuments, BaseDotAndLabelShadows) {
    expect_golden("base_dot", svg_base_dot(PreviewEngine::WebKit, 40, 30, "#646cff", 20, 15, 2, 0.8f,
                                           ShadowSpec{0.5f, 2.0f, 0.35f}));
    expect_golden("base_dot_blink", svg_base_dot(PreviewEngine::Blink, 40, 30, "red", 20.5f, 15, 1, 2,
                                                 ShadowSpec{1, 1, 0.2f}));
    // The two label shadows differ in the flag after the size: true for the masked form, false for
    // the plain one.
    expect_golden("label_shadow_masked",
                  svg_label_box_shadow(PreviewEngine::WebKit, 300, 80, true, 10, -0.0f, 120.5f, 40, 6, 1.5f, 0.25f));
    expect_golden("label_shadow_plain",
                  svg_label_box_shadow(PreviewEngine::Blink, 300, 80, false, 10, 4, 120, 40, 6, 1, 0.25f));
}

TEST(OverlayDocuments, BoundaryDocuments) {
    BoundarySvgParams all;
    all.points = {{100, 100}, {300, 100}, {300, 250}, {100, 250}};
    // Fewer flags than points: the last two corners stay sharp.
    all.smooth = {false, true};
    all.stroke_color = "#ffcc00";
    all.fill_color = "#ffcc00";
    all.outside_color = "#000000";
    all.width = 400;
    all.height = 300;
    all.stroke_width = 3;
    all.fill_opacity = 0.2f;
    all.outside_opacity = 0.5f;
    // The first text needs escaping for its ampersand and quotes. The empty one in the middle
    // contributes no element.
    all.texts = {text("Lot 12 & \"Barn\"", 200, 175), text("", 1, 1), text("Second", 150, 120)};
    expect_golden("boundary_all", svg_boundary(all));

    BoundarySvgParams nothing;
    nothing.width = 400;
    nothing.height = 300;
    nothing.stroke_color = "\x01";  // escapes to nothing: no outline
    nothing.stroke_width = 2;
    nothing.fill_color = "#fff";  // no opacity: no fill
    const std::string empty = svg_boundary(nothing);
    // Absent parts still leave their line breaks. The text is spelled out here as well, so a run
    // that rewrites the goldens cannot accept a change to it unnoticed.
    EXPECT_EQ(empty, "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 300\">\n\n\n\n\n</svg>");
    expect_golden("boundary_nothing", empty);

    // Has no points, so the document consists of its texts only.
    BoundarySvgParams free;
    free.width = 640;
    free.height = 480;
    BoundaryText plain = text("Plain", 320, 40);
    plain.family = "";
    plain.show_background = true;
    plain.bg_color = "";  // no colour: no box
    BoundaryText emoji = text("\xF0\x9F\x8F\xA0", 100, 100);  // two UTF-16 units: box 1.28 x size wide
    emoji.show_background = true;
    free.texts = {plain, emoji};
    expect_golden("free_texts_only", svg_boundary(free));

    BoundarySvgParams rotated;
    rotated.width = 640;
    rotated.height = 480;
    BoundaryText r = text("Turned", 320, 240);
    r.rotation = -30.5f;
    r.show_background = true;
    r.family = "custom:weird";
    rotated.texts = {r};
    expect_golden("rotated_text_with_background", svg_boundary(rotated));
}

TEST(OverlayDocuments, TextElementRules) {
    BoundaryText t = text("A", 10, 10);
    t.rotation = -0.0f;  // compares equal to 0: no group
    EXPECT_EQ(boundary_text_element(t).find("<g"), std::string::npos);
    // NaN does not compare equal to 0, so unlike negative zero it does produce a group.
    t.rotation = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(boundary_text_element(t).find("<g transform=\"rotate(NaN 10 10)\">"), std::string::npos);
    // A one-character box is raised to the font size.
    t.rotation = 0;
    t.show_background = true;
    // One character at size 20 would be 20 x 0.64 = 12.8 wide, below the minimum of 20. The height
    // is 1.4 times the font size.
    EXPECT_NE(boundary_text_element(t).find("width=\"20\" height=\"28\""), std::string::npos);
    t.content = "\xF0\x9F\x8F\xA0";  // 2 x 20 x 0.64 in single precision
    // Computed in double precision the width would print as 25.6, so this match pins the
    // single-precision arithmetic.
    EXPECT_NE(boundary_text_element(t).find("width=\"25.599998\""), std::string::npos);
    t.content = "";
    // The background is still switched on here; without content not even the box is drawn.
    EXPECT_EQ(boundary_text_element(t), "");
}

namespace {
// The text functions accept a span of this local type, so what they rely on is the field names,
// not a common base. A renamed field would stop the test from compiling.
struct Free {
    std::string content;
    double font_size;
    std::string color;
    bool show_background;
    std::string bg_color;
    double bg_opacity;
    double x, y, rotation;
};
// Differs from Free in its position: offset_x and offset_y are relative to the boundary's centre.
struct Block {
    std::string content;
    double font_size;
    std::string color;
    bool show_background;
    std::string bg_color;
    double bg_opacity;
    double offset_x, offset_y, rotation;
};
}  // namespace

TEST(OverlayTextItems, FreeTextsScaleAndDropEmptyOrSizelessTexts) {
    const std::vector<Free> in = {
        {"a", 16, "#111", true, "#222", 0.4, 10, 20, 12.5},
        {"", 16, "#111", false, "", 0, 0, 0, 0},
        {"zero", 0, "#111", false, "", 0, 0, 0, 0},
        {"tiny", 1e-50, "#111", false, "", 0, 0, 0, 0},  // positive in f64, zero in f32
        {"b", 10, "#333", false, "", 0.1, 0.1, 0.2, 0},
    };
    // The factors are for x, y and font size in that order: 10 x 2 = 20, 20 x 3 = 60 and 16 x 1.25
    // = 20.
    const auto out = draw_free_texts(std::span<const Free>(in), 2.0, 3.0, 1.25, {"Lora, serif"});
    // Three of the five rows go: the one without content, the one of size 0 and the one whose size
    // vanishes when narrowed to float.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].content, "a");
    EXPECT_EQ(out[0].family, "Lora, serif");
    EXPECT_EQ(out[0].x, 20.0f);
    EXPECT_EQ(out[0].y, 60.0f);
    EXPECT_EQ(out[0].font_size, 20.0f);
    EXPECT_EQ(out[0].bg_radius, 5.0f);
    EXPECT_EQ(out[0].rotation, 12.5f);
    EXPECT_EQ(out[0].bg_opacity, 0.4f);
    EXPECT_TRUE(out[0].show_background);
    EXPECT_EQ(out[1].family, "");  // family list shorter than the texts
    // The expected values multiply in double and narrow once at the end; EXPECT_EQ leaves no slack
    // for another order of rounding.
    EXPECT_EQ(out[1].x, static_cast<float>(0.1 * 2.0));
    EXPECT_EQ(out[1].y, static_cast<float>(0.2 * 3.0));
}

TEST(OverlayTextItems, BlockTextsSitAtOffsetsFromTheBoundaryCentre) {
    const std::vector<Block> in = {{"a", 8, "#111", false, "", 0, 0.1, -4, 0}, {"b", 8, "#111", false, "", 0, 0, 0, 0}};
    // The centre is 100.5, 50, followed by the x, y and font factors. For the first text, y is 50
    // + 2 x -4 = 42 and the size 8 x 2 = 16.
    const auto out =
        boundary_svg_texts(std::span<const Block>(in), 100.5f, 50.0f, 0.3, 2.0, 2.0, {"Lora, serif", "x"});
    ASSERT_EQ(out.size(), 2u);
    // Here factor and offset are narrowed to float before multiplying, unlike in the free texts
    // above.
    EXPECT_EQ(out[0].x, 100.5f + 0.3f * 0.1f);
    EXPECT_EQ(out[0].y, 42.0f);
    EXPECT_EQ(out[0].font_size, 16.0f);
    EXPECT_EQ(out[1].family, "x");
}
