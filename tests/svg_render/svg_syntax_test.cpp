// The value grammars the text resolution reads.
#include <gtest/gtest.h>

#include <cmath>

#include "svg_render/svg_syntax.h"

using namespace vel::svg_render;
using vel::svg_text::Point;
using vel::svg_text::Transform;
using vel::svg_text::Verb;

// For rejected texts the table's value and unit are placeholders that the loop skips.
TEST(SvgSyntax, Lengths) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        LengthUnit unit;
    };
    // The "e" in "2em" starts a unit since no digit follows, while in "1.5e1px" it is an exponent
    // giving 15. Outer blanks and upper-case units are accepted. "1e999" is beyond the range of a
    // double and is refused instead of becoming infinite.
    const Case cases[] = {
        {"12", true, 12, LengthUnit::None},     {" -1.5e1px ", true, -15, LengthUnit::Px},
        {"2em", true, 2, LengthUnit::Em},       {".5%", true, 0.5, LengthUnit::Percent},
        {"3MM", true, 3, LengthUnit::Mm},       {"1e", false, 0, LengthUnit::None},
        {"px", false, 0, LengthUnit::None},     {"4 5", false, 0, LengthUnit::None},
        {"1furlong", false, 0, LengthUnit::None}, {"1e999", false, 0, LengthUnit::None},
    };
    for (const auto& c : cases) {
        auto l = parse_length(c.text);
        ASSERT_EQ(l.has_value(), c.ok) << c.text;
        if (!l) continue;
        EXPECT_DOUBLE_EQ(l->value, c.value) << c.text;
        EXPECT_EQ(l->unit, c.unit) << c.text;
    }
    auto list = parse_length_list("1,2 3em , -4");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 4u);
    // Two commas in a row leave an empty entry, which rejects the whole list and not just that
    // entry.
    EXPECT_FALSE(parse_length_list("1,,2"));
    // A sign or a second decimal point ends the number before it, so no separator is needed.
    auto numbers = parse_number_list("1-2.5.5");  // "1", "-2.5", ".5"
    ASSERT_TRUE(numbers);
    EXPECT_EQ(*numbers, (std::vector<double>{1, -2.5, 0.5}));
}

TEST(SvgSyntax, TransformLists) {
    struct Case {
        const char* text;
        Point in;
        Point out;
    };
    // For "rotate(90 10 10)" the point (10,0) is (0,-10) from the centre, turns to (10,0) and
    // moves back to (20,10). In the matrix row the scale gives (3,1) first and the shift by (3,4)
    // then gives (6,5).
    const Case cases[] = {
        {"translate(10)", {1, 1}, {11, 1}},
        {"translate(10, 5) scale(2)", {1, 1}, {12, 7}},  // the right one applies first
        {"scale(2) translate(10, 5)", {1, 1}, {22, 12}},
        {"rotate(90)", {1, 0}, {0, 1}},
        {"rotate(90 10 10)", {10, 0}, {20, 10}},
        {"skewX(45)", {0, 1}, {1, 1}},
        {"skewY(45)", {1, 0}, {1, 1}},
        {"matrix(1 0 0 1 3 4),scale(3 1)", {1, 1}, {6, 5}},
        {"", {1, 1}, {1, 1}},
    };
    for (const auto& c : cases) {
        auto t = parse_transform(c.text);
        ASSERT_TRUE(t) << c.text;
        const Point p = t->apply(c.in);
        EXPECT_NEAR(p.x, c.out.x, 1e-5) << c.text;
        EXPECT_NEAR(p.y, c.out.y, 1e-5) << c.text;
    }
    // Each 1e38 fits a float, but their product does not, so the combined matrix is checked as
    // well as the single values.
    for (const char* bad : {"translate(1", "scale()", "rotate(1 2)", "shear(1)", "matrix(1 2 3)", "scale(1e38) scale(1e38)"})
        EXPECT_FALSE(parse_transform(bad)) << bad;
}

TEST(SvgSyntax, PathData) {
    // Relative commands, implicit lines after a move, smooth curves, close.
    auto p = parse_path_data("m10 10 20 0 v10 h-5 c0 5 5 5 5 0 s5 -5 5 0 q5 5 10 0 t10 0 z M0 0");
    ASSERT_TRUE(p);
    // The final "M0 0" leaves no verb, because a move with nothing drawn after it is dropped.
    EXPECT_EQ(p->verbs(), (std::vector<Verb>{Verb::Move, Verb::Line, Verb::Line, Verb::Line, Verb::Cubic, Verb::Cubic,
                                             Verb::Quad, Verb::Quad, Verb::Close}));
    // The "c" command ends at (30,20) with its last control point at (30,25), whose mirror image
    // is (30,15). For "t", (40,25) mirrored about (45,20) is (50,15).
    const auto& pts = p->points();
    EXPECT_EQ(pts[1], (Point{30, 10}));
    EXPECT_EQ(pts[3], (Point{25, 20}));
    EXPECT_EQ(pts[7], (Point{30, 15}));   // reflected control point of "s"
    EXPECT_EQ(pts[12], (Point{50, 15}));  // reflected control point of "t"
    EXPECT_EQ(pts[13], (Point{55, 20}));

    // A half circle of radius 50 as cubics: length close to 50 pi, top at y = -50.
    auto arc = parse_path_data("M0 0 A50 50 0 0 1 100 0");
    ASSERT_TRUE(arc);
    double length = 0;
    for (const auto& c : arc->segments_as_cubics()) length += c.arc_length(1e-3);
    EXPECT_NEAR(length, 50 * M_PI, 0.05);
    auto box = arc->tight_bounds();
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->y, -50, 0.05);
    // Radii too small are scaled up; zero radii draw a line.
    auto scaled = parse_path_data("M0 0 A1 1 0 0 0 10 0");
    ASSERT_TRUE(scaled && scaled->tight_bounds());
    // The chord is 10 long, so radius 1 grows to 5 and the arc becomes a half circle 5 high.
    EXPECT_NEAR(scaled->tight_bounds()->height, 5, 0.01);
    auto flat = parse_path_data("M0 0 A0 5 0 0 0 10 0");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->verbs().back(), Verb::Line);

    // Drawing stops at the first error; nothing drawn is nothing.
    auto partial = parse_path_data("M0 0 L10 0 L20 x L30 0");
    ASSERT_TRUE(partial);
    // The move and the first line survive. The valid "L30 0" after the error is not picked up
    // again.
    EXPECT_EQ(partial->verbs().size(), 2u);
    EXPECT_FALSE(parse_path_data("L10 10"));
    EXPECT_FALSE(parse_path_data(""));
}

TEST(SvgSyntax, StyleDeclarations) {
    auto d = parse_style(" Fill : red ; /* note; */ stroke:blue !important;bad; :x; font-family: 'A; B'");
    // Names are lower-cased, blanks and "!important" are cut, and a semicolon inside a comment
    // does not split. The lower bound leaves open what the malformed entries yield, but they must
    // not displace the first two.
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0], (std::pair<std::string, std::string>{"fill", "red"}));
    EXPECT_EQ(d[1], (std::pair<std::string, std::string>{"stroke", "blue"}));
}
