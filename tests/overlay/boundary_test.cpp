/*
 * Checks how a closed boundary is drawn over a picture, from the coverage mask and the grey and
 * blur effects to the wash, fill and outline. The helpers are first tested alone on small inputs
 * with known results. The fixture tests then run draw_block_marker as a whole and compare its
 * pixels with the source picture or with a reference that sends all points through the SVG
 * renderer, allowing a difference of one level. Random outlines come from fixed seeds, and
 * boundary points are scaled and cut to whole pixels before the reference is drawn.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fonts/render_options.h"
#include "overlay/boundary.h"
#include "overlay/boundary_shapes.h"
#include "support/fake_donor.h"
#include "svg_overlay/documents.h"
#include "svg_render/render.h"

namespace vel::overlay {
namespace {

// An opaque picture whose three channels vary in different ways, so that greying or a shifted
// blend shows up. Values wrap at 256 on larger pictures: red at x = 72 is 40 + 216 = 256, stored
// as 0.
codec::Image coloured(std::uint32_t w, std::uint32_t h) {
    auto img = codec::Image::blank(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = img.at(x, y);
            p[0] = std::uint8_t(40 + x * 3), p[1] = std::uint8_t(200 - y * 2), p[2] = std::uint8_t((x * y) % 251);
            p[3] = 255;
        }
    return img;
}

// The corners go round the shape in order, and the edge from the last back to the first is
// implied. The false in each point marks it as a plain corner, not a smooth one.
scene::BlockMarker square_boundary(double x0, double y0, double x1, double y1) {
    scene::BlockMarker b;
    b.points = {{x0, y0, false}, {x1, y0, false}, {x1, y1, false}, {x0, y1, false}};
    return b;
}

TEST(OutsideCoverage, SquareIsInsideAndEdgesAreAntialiased) {
    const auto mask = outside_coverage({{10, 10}, {30, 10}, {30, 20}, {10, 20}}, {false, false, false, false}, 40, 30);
    ASSERT_TRUE(mask);
    // The mask is row-major, one byte per pixel, 40 to a row. Despite the function's name, 255
    // means inside the boundary and 0 outside.
    auto at = [&](int x, int y) { return (*mask)[std::size_t(y) * 40 + x]; };
    EXPECT_EQ(at(15, 15), 255);
    EXPECT_EQ(at(10, 10), 255);  // pixel squares on the integer edge are fully covered
    EXPECT_EQ(at(9, 15), 0);
    EXPECT_EQ(at(30, 15), 0);
    EXPECT_EQ(at(0, 0), 0);
    // A pixel halved by a diagonal edge is partly covered.
    const auto tri = outside_coverage({{0, 0}, {20, 0}, {0, 20}}, {}, 20, 20);
    ASSERT_TRUE(tri);
    // The slanted edge is the line x + y = 20. Pixel (5, 14) has corner sums from 19 to 21, so the
    // line cuts it in half and its coverage should be near 128. The wide bounds leave room for the
    // rasteriser's rounding.
    const int edge = (*tri)[14 * 20 + 5];
    EXPECT_GT(edge, 64);
    EXPECT_LT(edge, 192);
}

TEST(OutsideCoverage, DegenerateInputGivesNothing) {
    EXPECT_FALSE(outside_coverage({{0, 5}, {5, 5}, {10, 5}}, {}, 20, 20));  // flat: no height
    EXPECT_FALSE(outside_coverage({{1, 1}, {1, 1}, {1, 1}}, {}, 20, 20));
    // The triangle itself is sound; it is the canvas width of 0 that leaves nothing to cover.
    EXPECT_FALSE(outside_coverage({{0, 0}, {10, 0}, {10, 10}}, {}, 0, 20));
}

TEST(OutsideFrame, GreyIsRec709LumaAndAlphaIsKept) {
    auto img = codec::Image::blank(2, 1);
    std::uint8_t* a = img.at(0, 0);
    a[0] = 255, a[1] = 0, a[2] = 0, a[3] = 77;
    std::uint8_t* b = img.at(1, 0);
    b[0] = 10, b[1] = 200, b[2] = 30, b[3] = 255;
    // The two flags are blur, then grey. With blur off each pixel is computed from itself alone,
    // which is why two very different neighbours can share one picture. Both expected sums have
    // fractions below one half, so this test does not tell rounding from truncation.
    const auto out = outside_frame(img, false, true, 0.5f);
    EXPECT_EQ(out.at(0, 0)[0], 54);  // 0.2126 * 255 = 54.2
    EXPECT_EQ(out.at(0, 0)[1], 54);
    EXPECT_EQ(out.at(0, 0)[3], 77);
    EXPECT_EQ(out.at(1, 0)[2], 147);  // 2.126 + 143.04 + 2.166 = 147.3
}

TEST(OutsideFrame, BlurRepeatsEdgesInsteadOfDarkening) {
    // A flat picture stays flat, border included, whatever the radius.
    auto flat = codec::Image::blank(50, 40);
    for (std::size_t i = 0; i < flat.pixels.size(); i += 4)
        flat.pixels[i] = 180, flat.pixels[i + 1] = 90, flat.pixels[i + 2] = 20, flat.pixels[i + 3] = 255;
    // The largest radius is far wider than the 50 x 40 picture, so most samples fall outside it.
    // If those counted as black, the border would darken first and the equality would fail.
    for (float r : {0.5f, 3.0f, 25.0f, 400.0f}) {
        const auto out = outside_frame(flat, true, false, r);
        EXPECT_EQ(out.pixels, flat.pixels) << r;
    }
    // A horizontal ramp keeps its mean along rows and is smoothed: the
    // corner stays at least as bright as it was.
    auto ramp = codec::Image::blank(64, 16);
    // The brightest column is 63 * 4 = 252, so the ramp does not wrap.
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            auto* p = ramp.at(x, y);
            p[0] = p[1] = p[2] = std::uint8_t(x * 4);
            p[3] = 255;
        }
    const auto blurred = outside_frame(ramp, true, false, 4.0f);
    EXPECT_GE(blurred.at(0, 0)[0], ramp.at(0, 0)[0]);
    // At the right edge the window mixes in darker columns from the left, while the repeated edge
    // adds more 252s. The result may fall to 240; treating the outside as black would bring it
    // down to about half.
    EXPECT_GE(blurred.at(63, 15)[0] + 12, ramp.at(63, 15)[0]);
    // A symmetric window on a straight ramp averages back to its centre value, here 128, give or
    // take rounding.
    EXPECT_NEAR(blurred.at(32, 8)[0], ramp.at(32, 8)[0], 1);
    EXPECT_EQ(blurred.at(5, 0)[0], blurred.at(5, 15)[0]);  // columns stay uniform
}

TEST(MixOutside, EdgePixelFollowsTheRoundedBlend) {
    auto canvas = codec::Image::blank(3, 1);
    auto effect = codec::Image::blank(3, 1);
    for (int x = 0; x < 3; ++x) {
        canvas.at(x, 0)[0] = 200, canvas.at(x, 0)[3] = 99;
        effect.at(x, 0)[0] = 50;
    }
    // The mask weights the canvas: 255 keeps it, 0 takes the effect.
    mix_outside(canvas, effect, {255, 128, 0});
    EXPECT_EQ(canvas.at(0, 0)[0], 200);
    // Adding 127 before dividing by 255 rounds to the nearest level: 25600 + 6350 + 127 = 32077,
    // which gives 125, and the exact blend is 125.3.
    EXPECT_EQ(canvas.at(1, 0)[0], (200 * 128 + 50 * 127 + 127) / 255);
    EXPECT_EQ(canvas.at(2, 0)[0], 50);
    EXPECT_EQ(canvas.at(2, 0)[3], 99);  // alpha untouched
}

// GoogleTest builds a new fixture object for each test, so the font context is not shared between
// them.
class BlockMarkerEffects : public ::testing::Test {
protected:
    svg_overlay::FontContext ctx =
        svg_overlay::FontContext::make(fonts::FontStore{}, vel::test::FakeDonor::empty_host(), fonts::RenderOptions{});
};

// Without wash, fill or outline the pass needs no document: only the effects run.
TEST_F(BlockMarkerEffects, BlackAndWhiteOnlyOutside) {
    const auto photo = coloured(60, 40);
    auto canvas = photo;
    auto b = square_boundary(10, 5, 25, 15);  // coordinate units; sx = sy = 2
    b.outside_bw_on = true;
    auto r = draw_block_marker(2, 2, 1, canvas, b, {}, ctx, false, 0);
    ASSERT_TRUE(r) << r.error();
    // The check before this one is about the call succeeding; this one is about the value it
    // returns, which is false when only the effects ran.
    EXPECT_FALSE(*r);
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 60; ++x) {
            const auto* p = canvas.at(x, y);
            const auto* q = photo.at(x, y);
            // The square scales to pixels 20 to 49 across and 10 to 29 down. Its edges fall on
            // whole pixels, so the mask has no partial values and each pixel is either untouched
            // or fully grey.
            if (x >= 20 && x < 50 && y >= 10 && y < 30) {
                EXPECT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << x << "," << y;
            } else {
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
            }
        }
}

// One canvas goes through all the calls, which works because each call before the last must leave
// it equal to the photo. The last call uses the same boundary with nothing in its way and must
// change the picture, which shows that the earlier calls were stopped by their own condition.
TEST_F(BlockMarkerEffects, NothingForTransparentCanvasesShortBoundariesOrPassOne) {
    const auto photo = coloured(30, 30);
    auto b = square_boundary(2, 2, 20, 20);
    b.outside_bw_on = true;
    b.outside_blur_on = true;
    b.outside_blur = 0;  // still blurs with 0.5
    auto canvas = photo;
    ASSERT_TRUE(draw_block_marker(1, 1, 1, canvas, b, {}, ctx, true, 0));
    EXPECT_EQ(canvas.pixels, photo.pixels);
    ASSERT_TRUE(draw_block_marker(1, 1, 1, canvas, b, {}, ctx, false, 1));  // no texts
    EXPECT_EQ(canvas.pixels, photo.pixels);
    auto two = b;
    two.points.resize(2);
    // The stroke is set so that an outline would be visible if two points were enough to draw one.
    two.stroke_width = 3;
    ASSERT_TRUE(draw_block_marker(1, 1, 1, canvas, two, {}, ctx, false, 0));
    EXPECT_EQ(canvas.pixels, photo.pixels);
    ASSERT_TRUE(draw_block_marker(1, 1, 1, canvas, b, {}, ctx, false, 0));
    EXPECT_NE(canvas.pixels, photo.pixels);
    EXPECT_EQ(canvas.at(29, 29)[0], canvas.at(29, 29)[1]);  // greyed outside
}

using Points = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(SimplifyBoundary, DropsOnlyWhatThePixelsCannotShow) {
    // A square traced with doubled points and points along its edges, one of
    // them 1 px off the line.
    const Points traced = {{0, 0}, {0, 0}, {5, 0}, {10, 0}, {10, 5}, {11, 7}, {10, 10}, {5, 10}, {0, 10}, {0, 3}};
    // The second (0, 0) is a repeat, and (5, 0) and (5, 10) lie on straight edges. (0, 3) lies on
    // the closing edge from (0, 10) to (0, 0), so that edge counts too. (10, 5) stays because the
    // line from (10, 0) to (11, 7) passes x = 10.7 at y = 5.
    const auto d = simplify_boundary(traced, {}, kExactTolerance, true);
    EXPECT_EQ(d.points, (Points{{0, 0}, {10, 0}, {10, 5}, {11, 7}, {10, 10}, {0, 10}}));
    EXPECT_EQ(d.smooth, std::vector<bool>(6, false));
    // A smooth corner's curve depends on both neighbours: the three stay.
    std::vector<bool> smooth(traced.size(), false);
    // Index 7 is (5, 10), which was dropped above as a point on a straight edge. Its flag has to
    // move with it to index 5 of the shortened list.
    smooth[7] = true;
    const auto s = simplify_boundary(traced, smooth, kExactTolerance, true);
    EXPECT_EQ(s.points, (Points{{0, 0}, {10, 0}, {10, 5}, {11, 7}, {10, 10}, {5, 10}, {0, 10}}));
    EXPECT_EQ(s.smooth, (std::vector<bool>{false, false, false, false, false, true, false}));
    // Three points stay as they are.
    EXPECT_EQ(simplify_boundary({{0, 0}, {1, 0}, {2, 0}}, {}, 5, false).points, (Points{{0, 0}, {1, 0}, {2, 0}}));
}

// The estimate follows a plain count of crossings between the edges.
TEST(SimplifyBoundary, CrossingEstimateFollowsTheCount) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> x(0, 255), y(0, 191);
    Points pts(400);
    for (auto& p : pts) p = {x(rng), y(rng)};
    // Tells on which side of the line through a and b the point c lies, as 1, -1 or 0 when it is
    // on the line.
    auto side = [](const auto& a, const auto& b, const auto& c) {
        const double v = double(b.first - a.first) * (c.second - a.second) - double(b.second - a.second) * (c.first - a.first);
        return (v > 0) - (v < 0);
    };
    double count = 0;
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
            const auto &a = pts[i], &b = pts[(i + 1) % n], &c = pts[j], &d = pts[(j + 1) % n];
            // Two edges cross when each has its ends on opposite sides of the other. The strict
            // comparison leaves out edges that merely touch or lie in one line, since one of the
            // sides is then 0.
            if (side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0) ++count;
        }
    const double estimate = estimated_crossings(pts);
    EXPECT_GT(estimate, count / 2) << count;
    EXPECT_LT(estimate, count * 2) << count;
    // This rectangle has no crossings at all, but the estimate is allowed a small amount above
    // zero.
    EXPECT_LT(estimated_crossings({{0, 0}, {200, 0}, {200, 100}, {0, 100}}), 10);
}

// However often an outline crosses itself, it keeps every vertex the
// tolerance keeps, and nothing is said about it.
TEST(SimplifyBoundary, CrossingHeavyOutlinesKeepEveryVertexTheToleranceKeeps) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> x(0, 255), y(0, 191);
    Points random(200000);
    for (auto& p : random) p = {x(rng), y(rng)};
    ::testing::internal::CaptureStderr();
    const auto drawn = drawn_boundary(random, {});
    // Reading the captured text also ends the capture, so messages from the checks below reach the
    // real stderr again.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(estimated_crossings(drawn.points), 1e8);
    EXPECT_EQ(drawn.points, simplify_boundary(random, {}, kExactTolerance, true).points);
    // Neighbouring points are drawn independently from 256 x 192 positions, so few repeat or lie
    // in line and nearly all must survive.
    EXPECT_GT(drawn.points.size(), 190000u);
    EXPECT_EQ(drawn.tolerance, kExactTolerance);

    Points rose;
    for (int i = 0; i < 30000; ++i) {
        const double t = 2 * M_PI * i / 30000, r = 90 * std::cos(7 * t);
        // The steps are much finer than a pixel, so many neighbouring points are cut to the same
        // position. The drop from 30,000 to under 3,000 therefore comes at the exact tolerance,
        // not from a coarser one.
        rose.emplace_back(std::int32_t(128 + r * std::cos(t)), std::int32_t(96 + r * std::sin(t)));
    }
    const auto kept = drawn_boundary(rose, {});
    EXPECT_EQ(kept.tolerance, kExactTolerance);
    EXPECT_LT(kept.points.size(), 3000u);
}

// A boundary of many points at a small output draws what its full outline
// draws, to within one level.
TEST_F(BlockMarkerEffects, DenseBoundaryDrawsTheSamePixels) {
    scene::BlockMarker b;
    for (int i = 0; i < 12000; ++i) {
        const double t = 2 * M_PI * i / 12000, r = 1500 * std::cos(5 * t);
        // Every 997th point is smooth, 13 in all, so the reduction has to keep curves as well as
        // straight runs.
        b.points.push_back({2000 + r * std::cos(t) + 40 * std::sin(60 * t), 1500 + r * std::sin(t), i % 997 == 0});
    }
    b.stroke_color = "#ffcc00";
    b.stroke_width = 3;
    b.fill_color = "#00ff00";
    b.fill_opacity = 0.3;
    b.outside_color = "#000000";
    b.outside_opacity = 0.4;
    const double sx = 0.064, sy = 0.064, ui = 0.32;  // 4000 x 3000 units onto 256 x 192
    auto drawn = coloured(256, 192);
    ASSERT_TRUE(draw_block_marker(sx, sy, ui, drawn, b, {}, ctx, false, 0));

    // The same document over every point, as drawn before any simplification.
    svg_overlay::BoundarySvgParams doc;
    for (const auto& p : b.points) {
        // The scaled point is cut to a whole pixel before it becomes a float. Keeping the fraction
        // would shift the reference by part of a pixel and spoil the comparison.
        doc.points.emplace_back(float(std::int32_t(p.x * sx)), float(std::int32_t(p.y * sy)));
        doc.smooth.push_back(p.smooth);
    }
    doc.stroke_color = b.stroke_color;
    // The outline width here is 3 * 1.25 * 0.32 = 1.2 pixels; anything thinner than one pixel
    // would be raised to 1.
    doc.stroke_width = float(std::fmax(b.stroke_width * 1.25 * ui, 1.0));
    doc.fill_color = b.fill_color;
    doc.fill_opacity = float(b.fill_opacity);
    doc.outside_color = b.outside_color;
    doc.outside_opacity = float(b.outside_opacity);
    doc.width = 256;
    doc.height = 192;
    auto full = coloured(256, 192);
    ASSERT_TRUE(svg_render::render_svg_overlay(full, svg_overlay::svg_boundary(doc), 0, 0, 256, 192, ctx));
    int worst = 0;
    for (std::size_t i = 0; i < full.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(full.pixels[i]) - int(drawn.pixels[i])));
    EXPECT_LE(worst, 1);
    // Two pictures with nothing drawn on them would also agree, so the result must differ from the
    // plain picture.
    EXPECT_NE(drawn.pixels, coloured(256, 192).pixels);
}

// What the boundary drew before it was drawn straight with cairo: the effects
// through the mask of every point, then the whole boundary document through
// the SVG renderer, nothing simplified.
codec::Image document_reference(const scene::BlockMarker& b, double sx, double sy, double ui,
                                     const codec::Image& photo, const svg_overlay::FontContext& ctx) {
    // The effects are worked into the copy first, because the document's wash, fill and outline
    // have to lie on top of the greyed or blurred picture.
    auto out = photo;
    Points pts;
    svg_overlay::BoundarySvgParams doc;
    for (const auto& p : b.points) {
        pts.emplace_back(std::int32_t(p.x * sx), std::int32_t(p.y * sy));
        doc.points.emplace_back(float(pts.back().first), float(pts.back().second));
        doc.smooth.push_back(p.smooth);
    }
    if (b.outside_blur_on || b.outside_bw_on) {
        const auto mask = outside_coverage(pts, doc.smooth, photo.width, photo.height);
        // An ASSERT cannot be used in a function that returns a value, so a missing mask is
        // reported here and the next line guards the dereference.
        EXPECT_TRUE(mask);
        if (mask)
            mix_outside(out, outside_frame(out, b.outside_blur_on, b.outside_bw_on, float(std::fmax(b.outside_blur * sx, 0.5))),
                        *mask);
    }
    doc.stroke_color = b.stroke_color;
    doc.stroke_width = float(std::fmax(b.stroke_width * 1.25 * ui, 1.0));
    doc.fill_color = b.fill_color;
    doc.fill_opacity = float(b.fill_opacity);
    doc.outside_color = b.outside_color;
    doc.outside_opacity = float(b.outside_opacity);
    doc.width = float(photo.width);
    doc.height = float(photo.height);
    auto r = svg_render::render_svg_overlay(out, svg_overlay::svg_boundary(doc), 0, 0, photo.width, photo.height, ctx);
    EXPECT_TRUE(r) << r.error();
    return out;
}

// Compares all four channels, alpha included. The loop runs over the size of a, so b must be at
// least as large.
int worst_difference(const codec::Image& a, const codec::Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// The wash, fill and outline are drawn with the colour each text means to the
// SVG renderer, whatever form it takes, and land where the document put them.
TEST_F(BlockMarkerEffects, ShapesMatchTheDocumentForEveryColourText) {
    struct Case {
        const char* stroke;
        double stroke_width;
        const char* fill;
        double fill_opacity;
        const char* outside;
        double outside_opacity;
        bool transparent;
    };
    // Each row must match the reference and also change the picture, so a new row in which nothing
    // is visible would fail the second check.
    const Case cases[] = {
        {"#ffcc00", 3, "#00ff00", 0.3, "#000000", 0.4, false},
        {"rgba(0, 0, 255, 0.5)", 6, "steelblue", 0.7, "white", 1, false},
        {"none", 2, "not a colour", 0.5, "", 0.4, false},
        {"not a colour", 2, "", 0.5, "hsl(120, 50%, 50%)", 0.25, false},
        {"#FFF", 0, "#123", 0.3, "#000000", 0, false},  // outline at its 1 px least
        {"#ff000080", 4, "#00f", 0.05, "#0a0", 0.9, true},
    };
    scene::BlockMarker b;
    const double star[][2] = {{48, 4}, {58, 26}, {92, 30}, {64, 46}, {72, 70}, {48, 56}, {22, 70}, {30, 46}, {4, 30}, {38, 26}};
    // The star is stored at four times its size and drawn at a scale of 0.25, so the vertices land
    // exactly on whole pixels. Smooth points 2 and 3 are neighbours and 7 stands alone, which
    // covers both arrangements.
    for (int i = 0; i < 10; ++i) b.points.push_back({star[i][0] * 4, star[i][1] * 4, i == 2 || i == 3 || i == 7});
    for (const auto& c : cases) {
        b.stroke_color = c.stroke;
        b.stroke_width = c.stroke_width;
        b.fill_color = c.fill;
        b.fill_opacity = c.fill_opacity;
        b.outside_color = c.outside;
        b.outside_opacity = c.outside_opacity;
        const auto photo = c.transparent ? codec::Image::blank(96, 72) : coloured(96, 72);
        auto drawn = photo;
        auto r = draw_block_marker(0.25, 0.25, 1, drawn, b, {}, ctx, c.transparent, 0);
        ASSERT_TRUE(r) << r.error();
        EXPECT_LE(worst_difference(drawn, document_reference(b, 0.25, 0.25, 1, photo, ctx)), 1) << c.stroke << " " << c.fill;
        EXPECT_NE(drawn.pixels, photo.pixels) << c.stroke << " " << c.fill;
    }
}

// Starts at the centre and moves by at most step along each axis, held inside the picture. A move
// of (0, 0) is possible, so neighbouring points may repeat.
Points random_walk(std::mt19937& rng, int n, int step, int width, int height) {
    std::uniform_int_distribution<int> d(-step, step);
    Points pts{{width / 2, height / 2}};
    while (int(pts.size()) < n) {
        // This has to be a copy: emplace_back may reallocate the vector, and a reference to its
        // last element would then dangle.
        const auto [x, y] = pts.back();
        pts.emplace_back(std::clamp(x + d(rng), 0, width - 1), std::clamp(y + d(rng), 0, height - 1));
    }
    return pts;
}

// Outlines that cross themselves a great many times keep all their vertices
// and draw what the whole document draws, within one level: where the opaque
// outline covers whole tiles, as where cairo draws every crossing.
TEST_F(BlockMarkerEffects, TangledOutlinesDrawTheirWholeDocument) {
    struct Case {
        const char* name;
        Points points;
        double stroke_width;
        bool tiles_covered;
    };
    std::mt19937 rng(37);
    std::uniform_int_distribution<int> x(0, 255), y(0, 191);
    Points scattered(3000);
    for (auto& p : scattered) p = {x(rng), y(rng)};
    const auto walk = random_walk(rng, 30000, 4, 256, 192);
    // The stroke widths come to 1.2, 4.8 and 3.2 pixels after scaling by 1.25 * 0.32. The thin one
    // must cover no whole tile, while the other two must cover some.
    const Case cases[] = {
        {"30,000-point walk, thin outline", walk, 3, false},
        {"30,000-point walk, wide outline", walk, 12, true},
        {"3,000 scattered points, wide outline", scattered, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double ui = 0.32;
        scene::BlockMarker b;
        for (const auto& [px, py] : c.points) b.points.push_back({double(px), double(py), false});
        b.stroke_color = "#ffffff";
        b.stroke_width = c.stroke_width;
        b.fill_color = "#00ff00";
        b.fill_opacity = 0.3;
        b.outside_color = "#000000";
        b.outside_opacity = 0.4;
        b.outside_bw_on = true;
        // Makes sure the outline is above the tangle threshold, so that changing the threshold or
        // the points cannot quietly turn this into a test of ordinary outlines.
        ASSERT_GT(estimated_crossings(c.points), kTangleCrossings);
        const auto segments = drawn_segments(drawn_boundary(c.points, {}).points, {});
        const auto covered = covered_by_outline(segments, std::fmax(c.stroke_width * 1.25 * ui, 1.0), 256, 192);
        EXPECT_EQ(covered.count > 0, c.tiles_covered) << covered.count;
        // Some tiles have to stay open, so the comparison below also includes places where the
        // fill, wash or photo can show.
        EXPECT_FALSE(covered.all());

        const auto photo = coloured(256, 192);
        auto drawn = photo;
        auto r = draw_block_marker(1, 1, ui, drawn, b, {}, ctx, false, 0);
        ASSERT_TRUE(r) << r.error();
        EXPECT_LE(worst_difference(drawn, document_reference(b, 1, 1, ui, photo, ctx)), 1);
    }
}

// A tile counts as covered only where cairo's own outline of the whole path
// covers every pixel of it completely.
TEST(CoveredTiles, OnlyWhereCairoCoversEveryPixel) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(0, 199), y(0, 149);
    Points pts(2000);
    for (auto& p : pts) p = {x(rng), y(rng)};
    const auto segments = drawn_segments(pts, {});
    for (const double width : {1.0, 1.6, 2.5, 6.0}) {
        SCOPED_TRACE(width);
        const auto covered = covered_by_outline(segments, width, 200, 150);
        // An A8 surface stores just alpha, and cairo's default source is opaque black, so each
        // byte is the outline's coverage of that pixel.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 200, 150);
        cairo_t* cr = cairo_create(s);
        // No point was flagged smooth, so whatever is not a move is taken as a straight line.
        for (const auto& g : segments)
            g.kind == svg_overlay::BoundarySegment::Kind::Move ? cairo_move_to(cr, g.x, g.y) : cairo_line_to(cr, g.x, g.y);
        cairo_close_path(cr);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        // Cairo requires a flush before the pixel data is read directly.
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Rows may be padded, so they are stepped by the stride and not by the width of 200.
        const int stride = cairo_image_surface_get_stride(s);
        std::vector<char> open_tile(covered.covered.size(), 0);
        for (int py = 0; py < 150; ++py)
            for (int px = 0; px < 200; ++px) {
                const int v = data[py * stride + px];
                // The check runs one way: a tile reported as covered must be 255 in each pixel,
                // while a full tile that was not reported is allowed here.
                if (covered.at(px / kCoveredTile, py / kCoveredTile)) {
                    EXPECT_EQ(v, 255) << px << "," << py;
                }
                if (v < 255) open_tile[std::size_t(py / kCoveredTile) * covered.columns + px / kCoveredTile] = 1;
            }
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        // A wide outline's tiles are mostly found (the margin costs a thin
        // one more).
        const auto full = std::size_t(std::count(open_tile.begin(), open_tile.end(), 0));
        if (width >= 2.5) {
            EXPECT_GE(covered.count * 4, full * 3) << covered.count << " of " << full;
        }
    }
}

}  // namespace
}  // namespace vel::overlay
