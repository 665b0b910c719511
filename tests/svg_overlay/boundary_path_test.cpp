/*
 * Checks the rounding of polygon corners, first as finished path text and then as the segments
 * behind it, including flags that are missing, degenerate edges and number formatting.
 */
#include <gtest/gtest.h>

#include "svg_overlay/boundary_path.h"

using namespace vel::svg_overlay;

namespace {
const std::vector<PointD> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
}

// Vertices beyond the end of the flag list are sharp. When vertex 0 is smooth, the path starts on
// the edge leading into it, hence 0,5 for the square. A tiny negative such as -0.001 prints as
// 0.00 without a sign.
TEST(BoundaryPath, PathDataByCornerFlags) {
    const struct {
        std::vector<PointD> points;
        std::vector<bool> smooth;
        const char* want;
    } cases[] = {
        {{}, {true}, ""},
        {{{10, 20}, {30, 20}, {30, 40}}, {}, "M10.00,20.00L30.00,20.00L30.00,40.00Z"},
        {kSquare, {false, true}, "M0.00,0.00L5.00,0.00Q10.00,0.00 10.00,5.00L10.00,10.00L0.00,10.00Z"},
        {kSquare, {true}, "M0.00,5.00Q0.00,0.00 5.00,0.00L10.00,0.00L10.00,10.00L0.00,10.00Z"},
        // One or two points ignore the flags.
        {{{1, 2}}, {true}, "M1.00,2.00Z"},
        {{{1, 2}, {3.125, 4}}, {true, true}, "M1.00,2.00L3.13,4.00Z"},
        // A smooth vertex on a zero-length edge stays sharp.
        {{{0, 0}, {10, 0}, {10, 0}, {0, 10}}, {false, true, true}, "M0.00,0.00L10.00,0.00L10.00,0.00L0.00,10.00Z"},
        // The radius is half the shorter edge.
        {{{0, 0}, {4, 0}, {4, 20}}, {false, true}, "M0.00,0.00L2.00,0.00Q4.00,0.00 4.00,2.00L4.00,20.00Z"},
        {{{-0.001, 0.125}, {1, 0}, {1, 1}}, {}, "M0.00,0.13L1.00,0.00L1.00,1.00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(boundary_path_d(c.points, c.smooth), c.want) << c.want;
}

TEST(BoundaryPath, SegmentsOfAFullyRoundedTriangleCloseOnTheirStart) {
    using K = BoundarySegment::Kind;
    const auto segs = boundary_segments({{0, 0}, {8, 0}, {0, 6}}, {true, true, true});
    // One move, three curves and two lines. No third line is needed, as the last curve ends at
    // 0,3, where the move began.
    ASSERT_EQ(segs.size(), 6u);
    EXPECT_EQ(segs[0].kind, K::Move);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(segs[2 * i + 1].kind, K::Quad);
        if (i > 0) {
            EXPECT_EQ(segs[2 * i].kind, K::Line);
        }
    }
    // Vertex 0: edges of length 6 (in) and 8 (out), radius 3.
    EXPECT_EQ(segs[0], (BoundarySegment{K::Move, 0, 3}));
    // The end point comes before the control point: the curve runs to 3,0 and bends around the
    // vertex at 0,0.
    EXPECT_EQ(segs[1], (BoundarySegment{K::Quad, 3, 0, 0, 0}));
}
