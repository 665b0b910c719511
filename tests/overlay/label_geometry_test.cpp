#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "overlay/label_geometry.h"

namespace vel::overlay {
namespace {

TEST(LabelDistance, FormatsByUnits) {
    struct Case {
        double metres;
        const char* units;
        bool km;
        const char* want;
    };
    const Case cases[] = {
        {250, "metric", false, "250m"},    {949, "metric", true, "949m"},   {980, "metric", true, "1km"},
        {1234, "metric", true, "1.25km"},  {2000, "metric", true, "2km"},   {1500, "metric", false, "1500m"},
        {250, "imperial", false, "820ft"}, {400, "imperial", true, "0.2mi"}, {1024.6, "", true, "1km"},
        {1050, "metric", true, "1.05km"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_label_distance(c.metres, c.units, c.km), c.want) << c.metres << " " << c.units;
}

PillInput box(std::string_view shape, double ui, float line_h) {
    PillInput in;
    in.shape = shape;
    in.unit = ui;
    in.size = 12 * ui;
    in.line1_height = line_h;
    in.line1_baseline = line_h * 0.8f;
    in.centre_x = 100;
    in.label_y = 200;
    in.text_width = 80;
    return in;
}

TEST(Pill, CornerRadiusByShape) {
    // ui 1, size 12: vertical padding max(5.1, 8.16) = 8.16; inner height
    // round(16.32 + 13.68) = 30, so "pill" is capped at half the height.
    EXPECT_FLOAT_EQ(pill(box("pill", 1, 13.68f)).radius, 15.0f);
    EXPECT_FLOAT_EQ(pill(box("square", 1, 13.68f)).radius, 0.0f);
    EXPECT_FLOAT_EQ(pill(box("rounded", 2, 13.68f)).radius, 12.0f);
    EXPECT_FLOAT_EQ(pill(box("", 1, 13.68f)).radius, 6.0f);
    EXPECT_EQ(pill(box("pill", 1, 13.68f)).inner_height, 30u);
}

TEST(Pill, ArrowAndBoxRows) {
    auto in = box("rounded", 1, 14);
    in.arrow = true;
    in.border_width = 2;
    const auto g = pill(in);
    EXPECT_EQ(g.arrow_height, 8);
    EXPECT_EQ(g.border, 2u);
    // The box's last row is just above the arrow, whose last row is just above the label point.
    EXPECT_EQ(g.arrow_top, in.label_y - 8);
    EXPECT_EQ(g.inner_top + std::int32_t(g.inner_height) + std::int32_t(g.border), g.arrow_top);
    // Outer width is rounded for WebKit and centred on the label point.
    EXPECT_DOUBLE_EQ(g.width, std::round(80 + 2 * std::max(8.5, 1.105 * 12) + 4));
    EXPECT_DOUBLE_EQ(g.left, 100 - g.width / 2);

    in.unit = 0.1;
    in.size = 1.2;
    const auto tiny = pill(in);
    EXPECT_EQ(tiny.arrow_height, 0);
    EXPECT_EQ(tiny.arrow_top, in.label_y);
    EXPECT_EQ(tiny.border, 1u);  // at least one pixel once the width is positive
}

TEST(Leader, PartsByGeometry) {
    // Straight above: only the vertical part.
    auto up = leader(2, 1, std::nullopt, {50, 100, 50, 40}, false);
    ASSERT_TRUE(up.vertical);
    EXPECT_FALSE(up.horizontal);
    EXPECT_EQ(*up.vertical, (RectD{49, 40, 51, 100}));
    // Same row: only the horizontal part.
    auto side = leader(2, 1, std::nullopt, {50, 100, 90, 100}, false);
    EXPECT_FALSE(side.vertical);
    ASSERT_TRUE(side.horizontal);
    EXPECT_EQ(*side.horizontal, (RectD{50, 99, 90, 101}));
    // A minimal label ends the leader inside its text, clamped towards the base.
    auto wide = leader(2, 1, 100.0f, {0, 100, 90, 40}, true);
    EXPECT_EQ(wide.end_x, 90 - 50 + 8);
    // Narrower than twice its inset: the leader ends at the label's centre.
    auto narrow = leader(2, 1, 4.0f, {0, 100, 90, 40}, true);
    EXPECT_EQ(narrow.end_x, 90);
}

}  // namespace
}  // namespace vel::overlay
