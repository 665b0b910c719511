// Rasterising overlay documents and compositing them onto the canvas.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "svg_overlay/documents.h"
#include "svg_render/render.h"
#include "svg_render/svg_tree.h"

using namespace vel::svg_render;
using vel::codec::Image;
using Px = std::array<int, 4>;

namespace {

// Fills the canvas with one straight-alpha colour. The channel values have to lie in 0..255,
// because the cast to a byte would wrap anything larger.
Image filled(std::uint32_t w, std::uint32_t h, Px px) {
    Image img = Image::blank(w, h);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        for (int c = 0; c < 4; ++c) img.pixels[i + c] = static_cast<std::uint8_t>(px[c]);
    return img;
}

// Widens the bytes to int, so failed comparisons print numbers and channel differences can go
// below zero.
Px at(const Image& img, std::uint32_t x, std::uint32_t y) {
    const auto* p = img.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Rows are packed at width * 4 bytes with no padding. The cast to size_t comes before the
// multiplication, so the offset is not computed in 32 bits. The coordinates are not checked and
// must lie inside the pixmap. Colours come back premultiplied here, while the Image overload
// returns straight ones.
Px at(const Pixmap& pm, std::uint32_t x, std::uint32_t y) {
    const auto* p = pm.pixels.data() + (static_cast<std::size_t>(y) * pm.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Stores the four values as given, without checking that colour stays at or below alpha. The
// clamping case depends on that to feed in inconsistent data.
Pixmap one_pixel(Px premultiplied) {
    Pixmap pm{1, 1, {}};
    for (int c : premultiplied) pm.pixels.push_back(static_cast<std::uint8_t>(c));
    return pm;
}

// A tolerance of 0 demands an exact match. The message names the case and the channel, since a
// table loop would otherwise not show which row failed.
void expect_near(Px got, Px want, int tolerance, const char* what) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

}  // namespace

// Blends a single premultiplied pixel onto a single straight-alpha pixel, compared with tolerance
// 0, so truncation and rounding are part of what is pinned down.
TEST(AlphaBlit, CompositingTable) {
    struct Case {
        const char* name;
        Px source;  // premultiplied
        Px canvas;  // straight
        Px want;
    };
    // Worked example for the blue row: the green source 128 at alpha 128 is straight 255. The
    // canvas keeps 127/255 of its alpha, so the result alpha is 128 + 128 * 127 / 255, about 192.
    // Green is then 255 * 128 / 191.7, about 170, and blue takes the remaining share, about 85.
    const Case cases[] = {
        // 64 * (255 / 128) = 127.5, truncated before blending.
        {"unpremultiply truncates", {64, 0, 0, 128}, {0, 0, 0, 0}, {127, 0, 0, 128}},
        {"half red over transparent keeps its colour", {128, 0, 0, 128}, {0, 0, 0, 0}, {255, 0, 0, 128}},
        {"half red over opaque white", {128, 0, 0, 128}, {255, 255, 255, 255}, {255, 127, 127, 255}},
        {"opaque source replaces", {10, 20, 30, 255}, {200, 100, 50, 77}, {10, 20, 30, 255}},
        {"transparent source leaves", {0, 0, 0, 0}, {200, 100, 50, 77}, {200, 100, 50, 77}},
        {"over half-transparent blue", {0, 128, 0, 128}, {0, 0, 255, 128}, {0, 170, 85, 192}},
        // Bad premultiplied data (colour above alpha) saturates instead of wrapping.
        {"colour above alpha clamps", {255, 0, 0, 1}, {0, 0, 0, 0}, {255, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        Image canvas = filled(1, 1, c.canvas);
        alpha_blit(canvas, one_pixel(c.source), 0, 0);
        expect_near(at(canvas, 0, 0), c.want, 0, c.name);
    }
}

TEST(AlphaBlit, ClipsAtEveryEdge) {
    Pixmap pm{3, 3, {}};
    // Red numbers the source pixels row by row from 10 to 90, so the red value on the canvas tells
    // which one landed there: pixmap (1,1) is i = 4 and gives 50.
    for (int i = 0; i < 9; ++i) {
        const auto v = static_cast<std::uint8_t>(10 * (i + 1));
        pm.pixels.insert(pm.pixels.end(), {v, 0, 0, 255});
    }
    struct Case {
        std::int32_t dx, dy;
        // Canvas pixel (0,0) afterwards, red channel; 0 = untouched.
        int red00;
        int touched;
    };
    // With offset (-2, 0) the last pixmap column falls on canvas column 0. Pixel (2,0) is i = 2,
    // hence red 30, and its three rows make 3 touched pixels. The INT32 extremes cover offsets
    // where adding the pixmap's size in 32 bits would overflow; they must draw nothing.
    const Case cases[] = {
        {-1, -1, 50, 4},  // pixmap (1,1) lands on (0,0); a 2x2 block is drawn
        {-2, 0, 30, 3},
        {3, 3, 0, 1},     // only pixmap (0,0) lands, at (3,3)
        {4, 0, 0, 0},     // right of the canvas
        {0, 4, 0, 0},     // below it
        {-3, 0, 0, 0},    // left of it
        {INT32_MIN, INT32_MAX, 0, 0},
    };
    for (const auto& c : cases) {
        Image canvas = Image::blank(4, 4);
        alpha_blit(canvas, pm, c.dx, c.dy);
        EXPECT_EQ(at(canvas, 0, 0)[0], c.red00) << c.dx << "," << c.dy;
        // The pixmap is opaque and the canvas starts transparent, so a nonzero alpha marks a drawn
        // pixel. The count catches stray pixels that the check of (0,0) would miss.
        int touched = 0;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) touched += at(canvas, x, y)[3] != 0;
        EXPECT_EQ(touched, c.touched) << c.dx << "," << c.dy;
    }
}

TEST(RenderTree, ViewBoxFillsThePixmap) {
    // A 50 x 25 document drawn at 100 x 100: x doubles, y quadruples.
    auto tree = SvgTree::load(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 50 25"><rect x="25" y="0" width="25" height="5" fill="#00ff00"/></svg>)");
    ASSERT_TRUE(tree.ok()) << tree.error();
    auto pm = render_tree(*tree, 100, 100);
    ASSERT_TRUE(pm.ok()) << pm.error();
    ASSERT_EQ(pm->pixels.size(), 100u * 100 * 4);
    // The samples sit on both sides of the rectangle's edges. Its x range 25..50 becomes columns
    // 50..99 and its height 5 becomes rows 0..19. The edges fall on whole pixels, so no
    // antialiasing blurs the exact comparisons.
    EXPECT_EQ(at(*pm, 49, 10), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(*pm, 50, 0), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(*pm, 99, 19), (Px{0, 255, 0, 255}));
    EXPECT_EQ(at(*pm, 99, 20), (Px{0, 0, 0, 0}));

    // Width and height attributes give the size the view box is fitted to.
    auto sized = SvgTree::load(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 100 100"><rect width="50" height="100" fill="#0000ff" fill-opacity="0.5"/></svg>)");
    ASSERT_TRUE(sized.ok());
    // The width attribute wins over the view box's 100. At 20 x 20 pixels the rectangle's 50 of
    // 100 units fill the left 10 columns, so (5,5) is inside and (15,5) outside.
    EXPECT_EQ(sized->width(), 10);
    auto half = render_tree(*sized, 20, 20);
    ASSERT_TRUE(half.ok());
    // Half of 255 is 127.5, and premultiplied blue equals alpha here. The tolerance of 1 accepts
    // rounding in either direction.
    expect_near(at(*half, 5, 5), {0, 0, 128, 128}, 1, "premultiplied blue");
    EXPECT_EQ(at(*half, 15, 5), (Px{0, 0, 0, 0}));
}

TEST(RenderTree, ImpossiblePixmapSizes) {
    auto tree = SvgTree::load(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)");
    ASSERT_TRUE(tree.ok());
    // Either side being zero is refused. 40000 x 1 needs just 160000 bytes, so its refusal depends
    // on the side length and not on the area, while 30000 x 30000 would need 3.6 billion bytes.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{0, 10}, {10, 0}, {40000, 1}, {30000, 30000}};
    for (auto [w, h] : sizes) {
        auto pm = render_tree(*tree, w, h);
        ASSERT_FALSE(pm.ok());
        // The whole message is compared, including the multiplication sign between the sizes, so a
        // change of wording in the renderer breaks this test.
        EXPECT_EQ(pm.error(), "Could not allocate overlay pixmap " + std::to_string(w) + "\u00d7" + std::to_string(h));
    }
}

TEST(RenderShapes, BoundaryWash) {
    vel::svg_overlay::BoundarySvgParams p;
    // A square hole from 20 to 80 in a 100 x 100 document: the colour goes outside it and the
    // inside must stay as it was.
    p.points = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
    p.smooth = {false, false, false, false};
    p.outside_color = "#ff0000";
    p.outside_opacity = 0.5f;
    p.width = 100;
    p.height = 100;
    const std::string doc = vel::svg_overlay::svg_boundary(p);

    Image white = filled(100, 100, {255, 255, 255, 255});
    ASSERT_TRUE(render_svg_shapes(white, doc, 0, 0, 100, 100).ok());
    // Half-opaque red over white keeps red at 255 and brings green and blue to about 127.5, so 127
    // to 129 passes.
    expect_near(at(white, 5, 5), {255, 128, 128, 255}, 1, "outside over white");
    expect_near(at(white, 95, 50), {255, 128, 128, 255}, 1, "outside right");
    EXPECT_EQ(at(white, 50, 50), (Px{255, 255, 255, 255}));

    Image clear = Image::blank(100, 100);
    ASSERT_TRUE(render_svg_shapes(clear, doc, 0, 0, 100, 100).ok());
    // Over a transparent canvas the colour is stored straight: full red at alpha 128, not the
    // premultiplied 128.
    expect_near(at(clear, 5, 5), {255, 0, 0, 128}, 0, "outside over transparent");
    EXPECT_EQ(at(clear, 50, 50), (Px{0, 0, 0, 0}));

    // Drawn at twice the size and shifted: the hole scales with the document.
    Image shifted = filled(250, 250, {255, 255, 255, 255});
    // At scale 2 and offset 50 the hole spans 90 to 210. Point (60,60) maps back to (5,5) in the
    // wash and (150,150) to the hole's centre, while (10,10) lies outside the drawn area.
    ASSERT_TRUE(render_svg_shapes(shifted, doc, 50, 50, 200, 200).ok());
    EXPECT_EQ(at(shifted, 10, 10), (Px{255, 255, 255, 255}));
    expect_near(at(shifted, 60, 60), {255, 128, 128, 255}, 1, "shifted outside");
    EXPECT_EQ(at(shifted, 150, 150), (Px{255, 255, 255, 255}));
}

TEST(RenderShapes, BadDocumentsLeaveTheCanvas) {
    struct Case {
        const char* doc;
        const char* message_part;
    };
    // An empty message part matches any error text, because searching for an empty string succeeds
    // at position 0.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"></svg>)", "Opening and ending tag mismatch: rect line 1 and svg"},
        {"", "empty"},
        {"just text", "Start tag expected"},
        {R"(<html xmlns="http://www.w3.org/1999/xhtml"/>)", ""},
    };
    for (const auto& c : cases) {
        // Four different nonzero channels make clearing, overwriting or swapping visible when the
        // buffer is compared with its copy.
        Image canvas = filled(8, 8, {1, 2, 3, 4});
        const Image before = canvas;
        auto r = render_svg_shapes(canvas, c.doc, 0, 0, 8, 8);
        if (std::string(c.doc).find("xhtml") != std::string::npos && r.ok()) {
            // The renderer may accept a document with nothing to draw.
            EXPECT_EQ(canvas.pixels, before.pixels);
            continue;
        }
        ASSERT_FALSE(r.ok()) << c.doc;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.error().rfind("SVG overlay parse failed: ", 0), 0u) << r.error();
        EXPECT_NE(r.error().find(c.message_part), std::string::npos) << r.error();
        EXPECT_EQ(canvas.pixels, before.pixels);
    }
    // Zero size: nothing drawn, even for a broken document.
    Image canvas = Image::blank(2, 2);
    // One zero side is enough. Success on text that is not well-formed shows that the size is
    // looked at before the document is parsed.
    EXPECT_TRUE(render_svg_shapes(canvas, "<", 0, 0, 0, 5).ok());
}

TEST(RenderShapes, NoExternalResourcesOrEntities) {
    // A PNG on disk next to nothing: with no base location the renderer must not read it.
    const auto dir = std::filesystem::temp_directory_path() / "vel_svg_render_ext";
    std::filesystem::create_directories(dir);
    const auto svg_file = dir / "red.svg";
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the renderer could open it.
        std::ofstream(svg_file) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>)";
    }
    const std::string ext = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 4 4"><image width="4" height="4" xlink:href="file://)") +
                            svg_file.string() + R"("/></svg>)";
    Image canvas = Image::blank(4, 4);
    auto r = render_svg_shapes(canvas, ext, 0, 0, 4, 4);
    EXPECT_TRUE(r.ok()) << r.error();
    // The linked picture is opaque red over the whole canvas, so alpha 0 at the centre shows that
    // it was not loaded.
    EXPECT_EQ(at(canvas, 2, 2)[3], 0);

    // Exponential entities are refused, not expanded.
    const std::string laughs = R"(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><title>&c;&c;&c;</title></svg>)";
    // Each level multiplies by ten: "c" stands for 1000 letters and the title for 3000. Both a
    // parse error and a tree without the expanded text pass.
    auto refused = XmlTree::parse(laughs);
    if (refused.ok()) {
        EXPECT_EQ(refused->serialise().find("aaaa"), std::string::npos);
    }

    // A harmless internal entity is not substituted either: the declaration and
    // its references are dropped before the renderer sees the document.
    const std::string entity = R"(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY green "#00ff00">]>
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><title>x&green;y</title><rect width="4" height="4" fill="#0000ff"/></svg>)";
    auto tree = XmlTree::parse(entity);
    ASSERT_TRUE(tree.ok()) << tree.error();
    const std::string out = tree->serialise();
    EXPECT_EQ(out.find("ENTITY"), std::string::npos) << out;
    EXPECT_NE(out.find("<title>xy</title>"), std::string::npos) << out;
    // The canvas is replaced, so the blue pixel must come from this document. The text passed in
    // still holds the entity declaration.
    canvas = Image::blank(4, 4);
    ASSERT_TRUE(render_svg_shapes(canvas, entity, 0, 0, 4, 4).ok());
    EXPECT_EQ(at(canvas, 1, 1), (Px{0, 0, 255, 255}));
    std::filesystem::remove_all(dir);
}
