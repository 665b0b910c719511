// Drawing nodes written as SVG and drawn by the renderer, and the notes taken
// from laid-out text.
#include <gtest/gtest.h>

#include <array>

#include "fonts/font_store.h"
#include "support/fake_donor.h"
#include "svg_overlay/font_context.h"
#include "svg_render/node_markup.h"
#include "svg_render/overlay_text.h"
#include "svg_render/svg_tree.h"

using namespace vel::svg_render;
using namespace vel::svg_text;
using Px = std::array<int, 4>;

namespace {

// A 2 x 2 opaque blue PNG.
const std::vector<std::uint8_t> kBluePng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0xf8, 0xff, 0x1f, 0x82, 0xa1, 0x0c, 0x00, 0x3f, 0xd2, 0x07, 0xf9,
    0xb4, 0x12, 0x4f, 0xcd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Both results are dereferenced directly, so the arguments must describe a rectangle that can be
// built.
Path rect(float x, float y, float w, float h) {
    PathBuilder b;
    b.push_rect(*Rect::from_xywh(x, y, w, h));
    return *b.finish();
}

// Pixels are stored row by row, four bytes each: in a 40-wide image, (15, 5) starts at byte (5 *
// 40 + 15) * 4 = 860. The coordinates must lie inside the image.
Px at(const vel::svg_render::Pixmap& pm, std::uint32_t x, std::uint32_t y) {
    const auto* p = pm.pixels.data() + (static_cast<std::size_t>(y) * pm.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Places each shape in its own area of a 40 x 40 page and samples one pixel there. The group's
// shift of 10 applies to every child, so the filled square at x 0 to 10 is sampled at x 15.
TEST(NodeMarkup, EveryNodeKindDraws) {
    GroupNode g;
    // The quote in the id would end the attribute early unless the writer escapes it.
    g.id = "t\"1";
    g.transform = Transform::translate(10, 0);
    PathNode filled;
    filled.path = rect(0, 0, 10, 10);
    filled.fill = Fill{{"#ff0000", 1}, FillRule::NonZero};
    g.children.push_back(Node{filled});
    PathNode stroked;
    // With width 4, the stroke reaches 2 to each side of the outline. After the group's shift, the
    // left edge covers x 10 to 14, leaving a hole from 14 to 16 that (15, 25) samples.
    stroked.path = rect(2, 22, 6, 6);
    Stroke green;
    green.paint = {"#00ff00", 1};
    green.width = 4;
    stroked.stroke = green;
    g.children.push_back(Node{stroked});  // no fill: the inside stays empty
    ImageNode img;
    img.png = kBluePng;
    // The 2 x 2 picture is stretched to this size; its own shift plus the group's puts it at x 30
    // to 40.
    img.width = 10;
    img.height = 10;
    img.transform = Transform::translate(20, 0);
    g.children.push_back(Node{img});
    // Glyph markup inherits nothing from the text it replaces: black, not red.
    GroupNode glyph;
    glyph.transform = Transform::translate(20, 20);
    glyph.children.push_back(Node{FragmentNode{"<rect width=\"10\" height=\"10\"/>"}});
    g.children.push_back(Node{glyph});
    PathNode broken;
    PathBuilder b;
    b.move_to(0, 0);
    // The builder still returns a path with an infinite coordinate, so the bad value reaches
    // write_node.
    b.line_to(std::numeric_limits<float>::infinity(), 5);
    broken.path = *b.finish();
    broken.fill = Fill{{"#ff00ff", 1}, FillRule::NonZero};
    g.children.push_back(Node{broken});  // left out, the rest still draws

    // The wrapper's red fill and wide red stroke are there to be inherited by mistake. A node that
    // failed to state its own paint would show red, for instance inside the square that has no
    // fill.
    std::string doc = std::string("<svg xmlns=\"") + kSvgNamespace + "\" xmlns:xlink=\"" + kXlinkNamespace +
                      "\" viewBox=\"0 0 40 40\"><g fill=\"#ff0000\" stroke=\"#ff0000\" stroke-width=\"9\">";
    write_node(Node{g}, doc);
    doc += "</g></svg>";
    EXPECT_NE(doc.find("id=\"t&quot;1\""), std::string::npos) << doc;
    auto tree = SvgTree::load(doc);
    ASSERT_TRUE(tree.ok()) << tree.error() << "\n" << doc;
    auto pm = render_tree(*tree, 40, 40);
    ASSERT_TRUE(pm.ok());
    EXPECT_EQ(at(*pm, 15, 5), (Px{255, 0, 0, 255}));
    // Left of the shifted group; red here would mean the group's transform was lost.
    EXPECT_EQ(at(*pm, 5, 5), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(*pm, 12, 25), (Px{0, 255, 0, 255}));  // the stroke
    EXPECT_EQ(at(*pm, 15, 25), (Px{0, 0, 0, 0}));      // inside it
    EXPECT_EQ(at(*pm, 35, 5), (Px{0, 0, 255, 255}));
    EXPECT_EQ(at(*pm, 35, 25), (Px{0, 0, 0, 255}));
}

TEST(NodeMarkup, PathDataAndMatrixText) {
    PathBuilder b;
    b.move_to(0.5f, -1);
    b.quad_to(1, 2, 3, 4);
    b.cubic_to(1, 1, 2, 2, 3, 3);
    b.close();
    // Control points come before the end point, and numbers use the shortest form without an
    // exponent.
    EXPECT_EQ(path_data(*b.finish()), "M 0.5 -1 Q 1 2 3 4 C 1 1 2 2 3 3 Z");
    // The six values keep the SVG order a b c d e f, so the 0.25 in third place is the horizontal
    // skew and the last two are the translation.
    EXPECT_EQ(matrix_text(Transform{1, 0, 0.25f, 1, -3, 1e7f}), "matrix(1 0 0.25 1 -3 10000000)");
}

TEST(OverlayNotes, MissingCharactersAndEmboldenedFaces) {
    const auto ctx = vel::svg_overlay::FontContext::make(vel::fonts::FontStore{}, vel::test::FakeDonor::empty_host(),
                                                         vel::fonts::RenderOptions{});
    const FaceId inter = (*ctx.fonts.builtin)[0];
    const FaceId inter_bold = (*ctx.fonts.builtin)[1];
    auto glyph = [](FaceId face, std::uint16_t id, std::string text) {
        PositionedGlyph g;
        g.font = face;
        g.id = id;
        g.text = std::move(text);
        return g;
    };
    TextElement first;
    Span s;
    // Controls, white space (no-break space, em space, ideographic space) and
    // the joiners are never missing; a character the face has is not either.
    s.positioned_glyphs = {glyph(inter, 0, "\u2603\u200d\u00a0\u2003\u3000\x01\u200c"), glyph(inter, 12, "\U0001F3E0"),
                           glyph(inter, 0, "a\U0001F3E0\u2603")};
    first.layouted.push_back(s);
    TextElement second;
    Span s2;
    // The bold face has the first of these characters, so glyph id 0 alone doesn't make it
    // missing; the second is reported.
    s2.positioned_glyphs = {glyph(inter_bold, 0, "\u00e9\u0915")};
    second.layouted.push_back(s2);
    const std::vector<TextElement> texts = {first, second};
    // Each character appears once, in order of first sight. The house is skipped at glyph 12,
    // which is a real glyph, and is picked up from the later glyph 0; the repeated snowman adds
    // nothing.
    EXPECT_EQ(notdef_chars(texts, *ctx.fonts.db), (std::vector<char32_t>{0x2603, 0x1F3E0, 0x0915}));

    const std::vector<FaceId> bold = {inter_bold};
    const std::vector<FaceId> other = {(*ctx.fonts.builtin)[5]};
    EXPECT_TRUE(draws_with(texts, bold));
    EXPECT_FALSE(draws_with(texts, other));
    // The first text uses the regular face throughout, so the bold match above must come from the
    // second.
    EXPECT_FALSE(draws_with(std::span<const TextElement>(texts).first(1), bold));
}
