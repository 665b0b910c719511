// Whole overlay documents with text: laid out with the export's fonts, drawn,
// and the notes on missing characters and emboldened substitutes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fonts/font_store.h"
#include "host_fonts/system_fonts.h"
#include "support/fake_donor.h"
#include "svg_overlay/font_context.h"
#include "svg_render/overlay_text.h"
#include "svg_render/render.h"

using namespace vel;
using namespace vel::svg_render;
using codec::Image;

namespace {

struct FontEnvironment : ::testing::Environment {
    void SetUp() override {
        setenv("FONTCONFIG_FILE", SVG_RENDER_FONTCONFIG_FILE, 1);
        setenv("LANG", "C.UTF-8", 1);
    }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

svg_overlay::FontContext context(std::shared_ptr<const fonts::FallbackDonor> donor) {
    return svg_overlay::FontContext::make(fonts::FontStore{}, std::move(donor), fonts::RenderOptions{});
}

std::string doc(const std::string& text_element, int w = 200, int h = 60) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string(w) + " " + std::to_string(h) +
           "\">" + text_element + "</svg>";
}

Image white(std::uint32_t w, std::uint32_t h) {
    Image img = Image::blank(w, h);
    std::fill(img.pixels.begin(), img.pixels.end(), std::uint8_t{255});
    return img;
}

// Columns [x0, x1) holding a pixel darker than the page; colourful: a pixel
// whose channels differ by more than 60.
struct Ink {
    int dark = 0;
    int colourful = 0;
};
Ink ink(const Image& img, std::uint32_t x0, std::uint32_t x1) {
    Ink out;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = x0; x < std::min(x1, img.width); ++x) {
            const std::uint8_t* p = img.at(x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (lo < 160) ++out.dark;
            if (hi - lo > 60) ++out.colourful;
        }
    return out;
}

}  // namespace

TEST(RenderOverlay, TextBecomesShapes) {
    const auto ctx = context(test::FakeDonor::empty_host());
    auto laid = lay_out_document(
        doc("<g id=\"keep\"><text id=\"label\" x=\"10\" y=\"40\" font-family=\"Inter\" font-size=\"30\" "
            "opacity=\"0.5\" transform=\"translate(5 0)\">Hi<tspan fill=\"red\">!</tspan></text></g>"
            "<text x=\"10\" y=\"10\">   </text>"),
        ctx);
    ASSERT_TRUE(laid.ok()) << laid.error();
    const std::string& out = laid->document;
    EXPECT_EQ(out.find("<text"), std::string::npos) << out;
    EXPECT_NE(out.find("id=\"label\""), std::string::npos) << out;
    EXPECT_NE(out.find("opacity=\"0.5\""), std::string::npos) << out;
    EXPECT_NE(out.find("transform=\"translate(5 0)\""), std::string::npos) << out;
    EXPECT_NE(out.find("<path"), std::string::npos) << out;
    ASSERT_EQ(laid->texts.size(), 1u);
    EXPECT_TRUE(laid->notes.missing_chars.empty());
    EXPECT_FALSE(laid->notes.drew_emboldened);

    Image canvas = white(200, 60);
    auto notes = render_svg_overlay(canvas, doc("<text x=\"10\" y=\"40\" font-size=\"30\">Hi</text>"), 0, 0, 200, 60, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    EXPECT_GT(ink(canvas, 0, 200).dark, 50);
    EXPECT_EQ(ink(canvas, 100, 200).dark, 0);
}

// A span moved by dy alone: its glyphs and the decoration declared on <text>
// move down together (WebKitGTK draws it so); the unmoved part stays.
TEST(RenderOverlay, DyMovesTheSpanAndItsUnderline) {
    const auto ctx = context(test::FakeDonor::empty_host());
    // The darkest row (the underline) in columns [x0, x1), rows from y0 on.
    auto underline_row = [](const Image& img, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0) {
        int best = -1, best_count = 0;
        for (std::uint32_t y = y0; y < img.height; ++y) {
            int count = 0;
            for (std::uint32_t x = x0; x < x1; ++x) count += img.at(x, y)[0] < 128;
            if (count > best_count) best = int(y), best_count = count;
        }
        return best;
    };
    Image canvas = white(200, 90);
    auto notes = render_svg_overlay(
        canvas,
        doc("<text x=\"10\" y=\"30\" font-family=\"Inter\" font-size=\"24\" text-decoration=\"underline\">"
            "mm<tspan dy=\"30\">mm</tspan></text>",
            200, 90),
        0, 0, 200, 90, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    // 'm' is 0.69 em wide: the first pair ends near x 43, the second near 76.
    const int first = underline_row(canvas, 12, 40, 30), second = underline_row(canvas, 48, 74, 30);
    // size / 20 = 1.2 thick, its top 1.8 below the baseline.
    EXPECT_EQ(first, 32);
    EXPECT_EQ(second, 62);
    // Both pairs of 'm' are drawn, the second 30 px lower.
    EXPECT_GT(ink(canvas, 12, 40).dark, 50);
    EXPECT_GT(ink(canvas, 48, 74).dark, 50);
}

TEST(RenderOverlay, FailuresLeaveTheCanvas) {
    const auto ctx = context(test::FakeDonor::empty_host());
    Image canvas = white(20, 20);
    const Image before = canvas;
    auto bad = render_svg_overlay(canvas, "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>a</svg>", 0, 0, 20, 20, ctx);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("SVG overlay parse failed: Opening and ending tag mismatch", 0), 0u) << bad.error();
    auto huge = render_svg_overlay(canvas, doc("<text>a</text>"), 0, 0, 40000, 10, ctx);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error(), "Could not allocate overlay pixmap 40000\u00d710");
    EXPECT_EQ(canvas.pixels, before.pixels);
    auto none = render_svg_overlay(canvas, "not even xml", 0, 0, 0, 20, ctx);
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->missing_chars.empty());
}

TEST(RenderOverlay, MissingCharactersWithoutSubstitutes) {
    const auto ctx = context(test::FakeDonor::empty_host());
    Image canvas = white(300, 60);
    auto notes = render_svg_overlay(
        canvas, doc("<text x=\"10\" y=\"40\" font-size=\"30\">a\u2603b\U0001F3E0\u200d\u00a0c</text>", 300), 0, 0,
        300, 60, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    EXPECT_EQ(notes->missing_chars, (std::vector<char32_t>{U'\u2603', U'\U0001F3E0'}));
    EXPECT_FALSE(notes->drew_emboldened);
    EXPECT_GT(ink(canvas, 0, 300).dark, 50);
}

TEST(RenderOverlay, SystemSubstitutesDrawEverythingInColour) {
    const auto ctx = context(std::make_shared<host_fonts::SystemFonts>());
    Image canvas = white(300, 60);
    auto notes = render_svg_overlay(
        canvas, doc("<text x=\"10\" y=\"45\" font-size=\"40\">a\u2603b\U0001F3E0</text>", 300), 0, 0, 300, 60, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    EXPECT_TRUE(notes->missing_chars.empty());
    const Ink all = ink(canvas, 0, 300);
    EXPECT_GT(all.colourful, 100);  // the emoji
    EXPECT_GT(all.dark, 100);
}

TEST(RenderOverlay, EmboldenedSubstituteIsNoted) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    ASSERT_FALSE(s.empty());
    fonts::SharedBytes bytes(std::vector<std::uint8_t>(s.begin(), s.end()));
    auto info = fonts::parse_face_info(bytes.span(), 0);
    ASSERT_TRUE(info.ok());
    info->data = bytes;
    auto host = test::FakeDonor::table();
    host->add_face(fonts::FaceId{7}, *info).map_char(U'\u2603', fonts::FaceId{7}).embolden_from(fonts::FaceId{7}, 600);
    const auto ctx = context(host);
    for (const auto& [weight, want] : {std::pair{"700", true}, std::pair{"400", false}}) {
        Image canvas = white(200, 60);
        auto notes = render_svg_overlay(
            canvas, doc(std::string("<text x=\"10\" y=\"40\" font-weight=\"") + weight + "\">a\u2603</text>"), 0, 0,
            200, 60, ctx);
        ASSERT_TRUE(notes.ok()) << notes.error();
        EXPECT_TRUE(notes->missing_chars.empty()) << weight;
        EXPECT_EQ(notes->drew_emboldened, want) << weight;
    }
}

TEST(RenderOverlay, ReferencesIntoReplacedTextStaySafe) {
    // The second text's paint names an element inside the first text, which is
    // gone from the tree by the time the second one is drawn.
    const auto ctx = context(test::FakeDonor::empty_host());
    Image canvas = white(200, 60);
    auto notes = render_svg_overlay(
        canvas,
        doc("<text x=\"5\" y=\"25\">a<tspan id=\"s\">b</tspan></text>"
            "<text x=\"5\" y=\"50\" fill=\"url(#s) #0000ff\"><textPath href=\"#s\">c</textPath>d</text>"),
        0, 0, 200, 60, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    EXPECT_GT(ink(canvas, 0, 200).colourful, 0);  // "d" in the fallback blue
}

TEST(RenderOverlay, BoundingBoxGradientsSpanTheWholeText) {
    // Two spans painted with one red-to-blue gradient: the gradient runs over
    // the whole text, so the second span starts half-way, not red again.
    const auto ctx = context(test::FakeDonor::empty_host());
    const std::string body =
        "<defs><linearGradient id=\"base\"><stop offset=\"0\" stop-color=\"#ff0000\"/>"
        "<stop offset=\"1\" stop-color=\"#0000ff\"/></linearGradient>"
        "<linearGradient id=\"g\" xlink:href=\"#base\" x2=\"100%\"/></defs>"
        "<text x=\"10\" y=\"45\" font-family=\"Inter\" font-size=\"40\" font-weight=\"700\" fill=\"url(#g)\">"
        "<tspan>IIII</tspan><tspan>IIII</tspan></text>";
    const std::string document = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                 "viewBox=\"0 0 300 60\">" + body + "</svg>";
    Image canvas = white(300, 60);
    auto notes = render_svg_overlay(canvas, document, 0, 0, 300, 60, ctx);
    ASSERT_TRUE(notes.ok()) << notes.error();
    // Ink columns, left to right: red falls and blue rises across the whole text.
    std::vector<std::pair<int, int>> columns;  // (red, blue) of the darkest pixel per inked column
    for (std::uint32_t x = 0; x < 300; ++x) {
        const std::uint8_t* best = nullptr;
        for (std::uint32_t y = 0; y < 60; ++y) {
            const std::uint8_t* p = canvas.at(x, y);
            if (p[1] < 60 && (!best || p[0] + p[2] < best[0] + best[2])) best = p;
        }
        if (best) columns.emplace_back(best[0], best[2]);
    }
    ASSERT_GT(columns.size(), 20u);
    const auto first = columns.front(), middle = columns[columns.size() / 2 + 2], last = columns.back();
    EXPECT_GT(first.first, 200);
    EXPECT_LT(last.first, 60);
    EXPECT_GT(last.second, 200);
    // At the second span's start: a mix, not the gradient's red start.
    EXPECT_LT(middle.first, 190);
    EXPECT_GT(middle.second, 60);
}

// fontconfig keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Under WebKitGTK a plain text is drawn from its glyph masks as one image in
// its place; it lands where its outlines (Blink's way) land, straight or
// rotated, with about their ink. Strokes keep the outlines.
TEST(RenderOverlay, WebKitTextIsGlyphMasksWhereTheOutlinesAre) {
    const auto donor = test::FakeDonor::empty_host();
    const auto webkit = context(donor);
    const auto blink = svg_overlay::FontContext::make(fonts::FontStore{}, donor,
                                                      fonts::RenderOptions{fonts::PreviewEngine::Blink, {}});
    struct Box {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        double ink = 0;
    };
    auto drawn = [](const Image& img) {
        Box b;
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                const double c = (255.0 - img.at(x, y)[0]) / 255.0;
                b.ink += c;
                if (c < 0.5) continue;
                b.x0 = std::min(b.x0, int(x)), b.y0 = std::min(b.y0, int(y));
                b.x1 = std::max(b.x1, int(x)), b.y1 = std::max(b.y1, int(y));
            }
        return b;
    };
    for (const char* rotate : {"", "rotate(15 100 60)", "rotate(-90 100 60)"}) {
        SCOPED_TRACE(rotate);
        const std::string d = doc(std::string("<g transform=\"") + rotate + "\"><text x=\"100.3\" y=\"60.6\" "
                                  "text-anchor=\"middle\" font-family=\"Inter\" font-size=\"22\" font-weight=\"600\" "
                                  "fill=\"#000000\">Plot 14</text></g>", 200, 120);
        auto laid = lay_out_document(d, webkit);
        ASSERT_TRUE(laid.ok()) << laid.error();
        EXPECT_NE(laid->document.find("<image"), std::string::npos);
        EXPECT_EQ(laid->document.find("<path"), std::string::npos);
        Image a = white(200, 120), b = white(200, 120);
        ASSERT_TRUE(render_svg_overlay(a, d, 0, 0, 200, 120, webkit).ok());
        ASSERT_TRUE(render_svg_overlay(b, d, 0, 0, 200, 120, blink).ok());
        const Box ba = drawn(a), bb = drawn(b);
        EXPECT_NEAR(ba.x0, bb.x0, 1);
        EXPECT_NEAR(ba.y0, bb.y0, 1);
        EXPECT_NEAR(ba.x1, bb.x1, 1);
        EXPECT_NEAR(ba.y1, bb.y1, 1);
        EXPECT_NEAR(ba.ink / bb.ink, 1.0, 0.15);
    }
    auto stroked = lay_out_document(doc("<text x=\"10\" y=\"40\" font-size=\"30\" stroke=\"#ff0000\">Hi</text>"), webkit);
    ASSERT_TRUE(stroked.ok());
    EXPECT_NE(stroked->document.find("<path"), std::string::npos);
    EXPECT_EQ(stroked->document.find("<image"), std::string::npos);
    // An underline stays a path, drawn under the glyphs' image.
    auto underlined = lay_out_document(
        doc("<text x=\"10\" y=\"40\" font-size=\"30\" fill=\"#000000\" text-decoration=\"underline\">Hi</text>"),
        webkit);
    ASSERT_TRUE(underlined.ok());
    const auto path = underlined->document.find("<path"), image = underlined->document.find("<image");
    ASSERT_NE(path, std::string::npos);
    ASSERT_NE(image, std::string::npos);
    EXPECT_LT(path, image);
}
