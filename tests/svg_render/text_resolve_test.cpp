// Resolving <text> elements of constructed documents into chunks and spans.
#include <gtest/gtest.h>

#include <libxml/tree.h>

#include "svg_render/svg_tree.h"
#include "svg_render/text_resolve.h"

using namespace vel::svg_render;
using namespace vel::svg_text;

namespace {

// The first <text> of a document (wrapped in an <svg> root) resolved.
std::optional<TextElement> resolve(const std::string& body, const std::string& root_attrs = "viewBox=\"0 0 200 100\"") {
    // The xlink prefix has to be declared on the root, or an xlink:href in a body would be
    // unbound. Percentages in the bodies resolve against the default view box of 200 by 100.
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
                            root_attrs + ">" + body + "</svg>";
    // The tree dies with this call while the tests go on reading the returned element, so they may
    // look only at values it holds itself and not at nodes of the document.
    auto tree = XmlTree::parse(doc);
    EXPECT_TRUE(tree.ok()) << tree.error();
    if (!tree.ok()) return std::nullopt;
    const DocumentScope scope = DocumentScope::of(tree->doc());
    // Depth-first walk with an explicit stack. Children are pushed from last to first, so the
    // first child is popped next and nodes come up in document order: with defs and g under the
    // root, g is pushed first and defs is visited first.
    std::vector<xmlNode*> stack{xmlDocGetRootElement(tree->doc())};
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        // An empty result of resolve_text is passed on without a failure, since the tests of blank
        // or undisplayed text expect it.
        if (is_svg_element(n, "text")) return resolve_text(n, scope);
        for (xmlNode* c = n->last; c; c = c->prev)
            if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
    }
    ADD_FAILURE() << "no text element";
    return std::nullopt;
}

// Span offsets count bytes in the chunk's text and the end is exclusive: in "a b c" the spans 0 to
// 4 and 4 to 5 give "a b " and "c".
std::string span_text(const TextChunk& c, const TextSpan& s) { return c.text.substr(s.start, s.end - s.start); }

}  // namespace

TEST(TextResolve, WhiteSpaceCollapsesAcrossSpans) {
    struct Case {
        const char* body;
        std::vector<std::string> spans;  // of the single chunk
    };
    // In the first case the space after b stays with the outer span and swallows the one that
    // opens the tspan, while leading and trailing blanks vanish. In the third, the blank tspan
    // leaves no span behind, and the spaces around title and desc merge into one.
    const Case cases[] = {
        {"<text>  a \n\t b <tspan> c</tspan>  </text>", {"a b ", "c"}},
        {"<text>a<tspan>\r\n</tspan>b</text>", {"a", " ", "b"}},
        {"<text><tspan> </tspan>x<title>not drawn</title> <desc>nor this</desc> y</text>", {"x y"}},
        {"<text>\xC2\xA0" "a\xE2\x80\x83</text>", {"\xC2\xA0" "a\xE2\x80\x83"}},  // only space, LF, CR, tab collapse
    };
    for (const auto& c : cases) {
        auto t = resolve(c.body);
        ASSERT_TRUE(t) << c.body;
        ASSERT_EQ(t->chunks.size(), 1u) << c.body;
        std::vector<std::string> got;
        for (const auto& s : t->chunks[0].spans) got.push_back(span_text(t->chunks[0], s));
        EXPECT_EQ(got, c.spans) << c.body;
    }
    EXPECT_FALSE(resolve("<text> \n\t </text>"));
    EXPECT_FALSE(resolve("<text display=\"none\">a</text>"));
    EXPECT_FALSE(resolve("<text><tspan style=\"display:none\">a</tspan></text>"));
}

TEST(TextResolve, PositionListsMakeChunksAndPerCharacterShifts) {
    // An absolute x or y opens a chunk. The letters a, b and c each get an x, from the outer list
    // or from the tspan; d and e have none and stay in the chunk that c opened. From the outer dx
    // list c would get 3.
    auto t = resolve(
        "<text x=\"10 20\" y=\"5\" dx=\"1 2 3\" rotate=\"30 40\">ab<tspan dx=\"7\" x=\"50%\" rotate=\"90\">cd</tspan>e</text>");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->chunks.size(), 3u);
    EXPECT_EQ(t->chunks[0].text, "a");
    EXPECT_EQ(t->chunks[0].x, 10.0f);
    EXPECT_EQ(t->chunks[0].y, 5.0f);
    EXPECT_EQ(t->chunks[1].text, "b");
    EXPECT_EQ(t->chunks[1].x, 20.0f);
    EXPECT_FALSE(t->chunks[1].y);
    EXPECT_EQ(t->chunks[2].text, "cde");  // 50% of the 200 wide view box
    EXPECT_EQ(t->chunks[2].x, 100.0f);
    ASSERT_EQ(t->chunks[2].spans.size(), 2u);
    // The tspan's own dx replaces the outer one at its first character only.
    EXPECT_EQ(t->dx, (std::vector<float>{1, 2, 7, 0, 0}));
    // The layout shifts only where both lists have an entry: dy comes along as zeros.
    EXPECT_EQ(t->dy, (std::vector<float>(5, 0.0f)));
    // The last angle of a list holds for the rest of its element.
    EXPECT_EQ(t->rotate, (std::vector<float>{30, 40, 90, 90, 40}));

    // An em is the element's own font size, 20 here, so 1em and 0.5em become 20 and 10 while the
    // plain 2 stays 2. The dx list, absent in the markup, is filled with zeros to the same length.
    auto em = resolve("<text font-size=\"20\" dy=\"1em 0.5em 2\">abc</text>");
    ASSERT_TRUE(em);
    EXPECT_EQ(em->dy, (std::vector<float>{20, 10, 2}));
    EXPECT_EQ(em->dx, (std::vector<float>(3, 0.0f)));
    EXPECT_TRUE(resolve("<text>abc</text>")->dy.empty());
}

TEST(TextResolve, InheritedStylesAndPaint) {
    auto t = resolve(
        "<defs><linearGradient id=\"g\"/></defs>"
        "<g fill=\"red\" font-size=\"20\" font-family=\"Lora, serif\" style=\"letter-spacing: 2\">"
        "<text style=\"font-weight:bold; fill-opacity: 50%\" text-anchor=\"middle\" paint-order=\"stroke fill\">"
        "<tspan font-size=\"2em\" fill=\"none\" stroke=\"blue\" stroke-width=\"3\" stroke-dasharray=\"1 2 3\">x</tspan>"
        "<tspan fill=\"url(#g)\" font-style=\"italic\" font-variant=\"small-caps\" visibility=\"hidden\">y</tspan>"
        "<tspan fill=\"url(#missing) #00ff00\" color=\"#123456\" stroke=\"currentColor\" font-weight=\"lighter\">z</tspan>"
        "<tspan fill=\"url(#missing)\" style=\"font-kerning: none\" word-spacing=\"0.5em\">w</tspan>"
        "</text></g>");
    ASSERT_TRUE(t);
    ASSERT_EQ(t->chunks.size(), 1u);
    const auto& spans = t->chunks[0].spans;
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(t->chunks[0].anchor, TextAnchor::Middle);

    const TextSpan& x = spans[0];
    // 2em multiplies the inherited 20, not the default size of 16.
    EXPECT_EQ(x.font_size, 40);
    EXPECT_FALSE(x.fill);
    ASSERT_TRUE(x.stroke);
    EXPECT_EQ(x.stroke->paint.value, "blue");
    EXPECT_EQ(x.stroke->width, 3);
    // A dash list with an odd number of entries is repeated once to make it even, as SVG asks.
    EXPECT_EQ(x.stroke->dasharray, (std::vector<float>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(x.paint_order, PaintOrder::StrokeAndFill);
    EXPECT_EQ(x.font.weight, 700);
    ASSERT_EQ(x.font.families.size(), 2u);
    EXPECT_EQ(x.font.families[0].name, "Lora");
    EXPECT_EQ(x.font.families[1].kind, vel::fonts::Family::Kind::Serif);
    EXPECT_EQ(x.letter_spacing, 2);
    EXPECT_TRUE(x.visible);
    EXPECT_TRUE(x.kerning);

    const TextSpan& y = spans[1];
    ASSERT_TRUE(y.fill);
    EXPECT_EQ(y.fill->paint.value, "url(#g)");
    EXPECT_EQ(y.fill->paint.opacity, 0.5f);
    EXPECT_EQ(y.font.style, vel::fonts::FontStyle::Italic);
    EXPECT_TRUE(y.small_caps);
    // Hidden text stays in the list with a flag, unlike text under display none, which is removed.
    EXPECT_FALSE(y.visible);
    EXPECT_EQ(y.font_size, 20);

    const TextSpan& z = spans[2];
    ASSERT_TRUE(z.fill);
    EXPECT_EQ(z.fill->paint.value, "#00ff00");  // the fallback of a missing paint server
    ASSERT_TRUE(z.stroke);
    EXPECT_EQ(z.stroke->paint.value, "#123456");
    EXPECT_EQ(z.font.weight, 400);  // lighter than bold

    const TextSpan& w = spans[3];
    EXPECT_FALSE(w.fill);  // missing paint server without fallback
    EXPECT_FALSE(w.kerning);
    EXPECT_EQ(w.word_spacing, 10);

    // Without any font-family the renderer's default family is asked for.
    auto d = resolve("<text>a</text>");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->chunks[0].spans[0].font.families.size(), 1u);
    EXPECT_EQ(d->chunks[0].spans[0].font.families[0].name, "Inter 24pt");
    EXPECT_EQ(d->chunks[0].spans[0].font_size, 16);
    ASSERT_TRUE(d->chunks[0].spans[0].fill);
    EXPECT_EQ(d->chunks[0].spans[0].fill->paint.value, "black");
}

TEST(TextResolve, DecorationsShiftsAndElementProperties) {
    auto t = resolve(
        "<g transform=\"translate(10 0)\"><text id=\"t1\" transform=\"scale(2)\" writing-mode=\"tb\" "
        "text-rendering=\"optimizeSpeed\" text-decoration=\"underline\" fill=\"green\" font-size=\"10\" "
        "baseline-shift=\"3\">a<tspan fill=\"red\" stroke=\"black\" text-decoration=\"line-through overline\" "
        "baseline-shift=\"super\" alignment-baseline=\"hanging\" textLength=\"40\" lengthAdjust=\"spacingAndGlyphs\">"
        "b<tspan baseline-shift=\"-50%\" dominant-baseline=\"central\">c</tspan></tspan></text></g>");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->id, "t1");
    EXPECT_EQ(t->writing_mode, WritingMode::TopToBottom);
    EXPECT_EQ(t->rendering, TextRendering::OptimizeSpeed);
    // The text's own scale applies first and the group's translation after it: (1, 1) becomes (2,
    // 2), then (12, 2). The other order would give an x of 22.
    const Point p = t->abs_transform.apply({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 2);

    const auto& spans = t->chunks.at(0).spans;
    ASSERT_EQ(spans.size(), 3u);
    using K = BaselineShift::Kind;
    // a: its own underline, green.
    ASSERT_TRUE(spans[0].decoration.underline);
    // A decoration is painted with the fill and stroke of the element that declares it, not with
    // those of the characters it runs along.
    EXPECT_EQ(spans[0].decoration.underline->fill->paint.value, "green");
    EXPECT_FALSE(spans[0].decoration.overline);
    EXPECT_EQ(spans[0].baseline_shift, (std::vector<BaselineShift>{{K::Length, 3}}));
    // b: the underline stays green, its own decorations are red with a stroke.
    ASSERT_TRUE(spans[1].decoration.underline && spans[1].decoration.line_through && spans[1].decoration.overline);
    EXPECT_EQ(spans[1].decoration.underline->fill->paint.value, "green");
    EXPECT_FALSE(spans[1].decoration.underline->stroke);
    EXPECT_EQ(spans[1].decoration.line_through->fill->paint.value, "red");
    EXPECT_EQ(spans[1].decoration.line_through->stroke->paint.value, "black");
    EXPECT_EQ(spans[1].alignment_baseline, AlignmentBaseline::Hanging);
    EXPECT_EQ(spans[1].text_length, 40.0f);
    EXPECT_EQ(spans[1].length_adjust, LengthAdjust::SpacingAndGlyphs);
    // Nested shifts are collected in a list and not summed, one entry for each element that sets
    // one. For c, -50% of the font size 10 is appended as -5.
    EXPECT_EQ(spans[1].baseline_shift, (std::vector<BaselineShift>{{K::Length, 3}, {K::Superscript, 0}}));
    // c: shifts outermost first; alignment does not inherit, dominant baseline does.
    EXPECT_EQ(spans[2].baseline_shift,
              (std::vector<BaselineShift>{{K::Length, 3}, {K::Superscript, 0}, {K::Length, -5}}));
    EXPECT_EQ(spans[2].alignment_baseline, AlignmentBaseline::Auto);
    EXPECT_EQ(spans[2].dominant_baseline, DominantBaseline::Central);
    EXPECT_FALSE(spans[2].text_length);
}

TEST(TextResolve, TextPaths) {
    auto t = resolve(
        "<defs><path id=\"p\" d=\"M0 0 L100 0\" transform=\"translate(0 10)\"/><rect id=\"r\" width=\"5\" height=\"5\"/></defs>"
        "<text>a <textPath xlink:href=\"#p\" startOffset=\"50%\">b<tspan fill=\"red\">c</tspan></textPath> d"
        "<textPath href=\"#r\">hidden</textPath><textPath href=\"#p\" startOffset=\"7\">e</textPath></text>");
    ASSERT_TRUE(t);
    // Entering and leaving a textPath both open a chunk, which gives "a ", "bc", " d" and "e". The
    // textPath that points at the rect leaves no chunk behind.
    ASSERT_EQ(t->chunks.size(), 4u);
    EXPECT_EQ(t->chunks[0].text, "a ");
    EXPECT_TRUE(std::holds_alternative<LinearFlow>(t->chunks[0].flow));
    EXPECT_EQ(t->chunks[1].text, "bc");
    EXPECT_EQ(t->chunks[1].spans.size(), 2u);
    const auto* tp = std::get_if<TextPath>(&t->chunks[1].flow);
    ASSERT_TRUE(tp);
    // Half of the path's length of 100. The length is measured along the path, so a small
    // tolerance is allowed.
    EXPECT_NEAR(tp->start_offset, 50, 0.01);
    // The path's own transform is already applied to its points, which moves the start from (0, 0)
    // to (0, 10).
    EXPECT_EQ(tp->path.points().front(), (Point{0, 10}));
    // A text path on something other than a path draws nothing.
    EXPECT_EQ(t->chunks[2].text, " d");
    const auto* tp2 = std::get_if<TextPath>(&t->chunks[3].flow);
    ASSERT_TRUE(tp2);
    EXPECT_EQ(t->chunks[3].text, "e");
    EXPECT_EQ(tp2->start_offset, 7);
}
