/*
 * Checks transforms, rectangles, paths and cubic measuring against values worked out by hand or by
 * an independent integration. The fallible calls tested here, such as inverting, mapping and
 * finishing, report failure through an empty result, so tests assert a value before reading it
 * where failure is the point. Arc lengths have no simple closed form for a general cubic, so they
 * are compared with a dense numeric reference. NaN, overflow and zero-size inputs run beside the
 * ordinary ones.
 */
#include "svg_text/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vel::svg_text {
namespace {

// NaN compares false with any number, so a check written as "width <= 0 fails" would let it
// through; the cases that use it pin the explicit handling.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expect_point(Point p, float x, float y, float tol = 1e-4f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
}

// Reference length by a fine Simpson rule over the speed |B'(t)|.
double reference_length(const CubicBezier& c, double t1 = 1.0) {
  // Simpson's rule needs an even number of intervals; changing this to an odd count would give
  // wrong weights at the end.
  const int n = 20000;
  double h = t1 / n, sum = 0;
  auto speed = [&](double t) {
    Point d = c.derivative_at(t);
    // Widened before hypot so that the sum is not limited by float rounding.
    return std::hypot(static_cast<double>(d.x), static_cast<double>(d.y));
  };
  for (int i = 0; i <= n; ++i) {
    // Weights run 1, 4, 2, 4, ..., 2, 4, 1: the two ends count once, odd samples four times, inner
    // even samples twice.
    double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
    sum += w * speed(i * h);
  }
  return sum * h / 3;
}

TEST(Transform, ComposesInApplicationOrderAndInverts) {
  // translate then rotate 90°: (1, 0) -> (3, 0) -> (0, 3)
  Transform t = Transform::translate(2, 0).then(Transform::rotate(90));
  expect_point(t.apply({1, 0}), 0, 3);
  // rotate then translate: (1, 0) -> (0, 1) -> (2, 1)
  expect_point(Transform::rotate(90).then(Transform::translate(2, 0)).apply({1, 0}), 2, 1);
  // rotation about a centre keeps the centre and turns around it
  Transform about = Transform::rotate_about(-90, 10, 5);
  expect_point(about.apply({10, 5}), 10, 5);
  // The offset from the centre is (1, 0); a turn by -90° makes it (0, -1), hence (10, 4). Positive
  // angles turn x towards y.
  expect_point(about.apply({11, 5}), 10, 4);
  // The argument is the slope itself, not an angle: x becomes 0 + 0.5 * 2 = 1.
  Transform skew = Transform::skew(0.5f, 0);
  expect_point(skew.apply({0, 2}), 1, 2);

  // The determinant is 2 * 3 - 1 * (-1) = 7, so an inverse exists, and mapping there and back must
  // return the start point.
  Transform m{2, 1, -1, 3, 4, -5};
  auto inv = m.inverted();
  ASSERT_TRUE(inv);
  expect_point(m.then(*inv).apply({7, -3}), 7, -3);
  EXPECT_TRUE(Transform{}.is_identity());
  EXPECT_FALSE(m.is_identity());

  // The first two have determinant 0 (1 * 4 - 2 * 2 in the second). The NaN one differs from 0 in
  // a plain comparison, so it needs its own rejection.
  for (Transform bad : {Transform::scale(0, 1), Transform{1, 2, 2, 4, 0, 0}, Transform{kNaN, 0, 0, 1, 0, 0}}) {
    EXPECT_FALSE(bad.inverted());
  }
}

TEST(Rect, RequiresFiniteNonZeroSizeAndMapsToBoundingBox) {
  EXPECT_TRUE(Rect::from_xywh(0, 0, 1, 1));
  EXPECT_FALSE(Rect::from_xywh(0, 0, 0, 1));
  EXPECT_FALSE(Rect::from_xywh(0, 0, 1, -1));
  EXPECT_FALSE(Rect::from_xywh(kNaN, 0, 1, 1));
  EXPECT_FALSE(Rect::from_xywh(0, 0, INFINITY, 1));
  EXPECT_FALSE(BoundsAccumulator{}.rect());  // empty accumulator

  // The corner (0, 20) goes to (-20, 0) and (10, 0) to (0, 10), so the box spans x -20..0 and y
  // 0..10, with width and height swapped.
  auto r = Rect::from_xywh(0, 0, 10, 20)->mapped(Transform::rotate(90));
  ASSERT_TRUE(r);
  EXPECT_NEAR(r->x, -20, 1e-4);
  EXPECT_NEAR(r->y, 0, 1e-4);
  EXPECT_NEAR(r->width, 20, 1e-4);
  EXPECT_NEAR(r->height, 10, 1e-4);
  // Flattening makes the height 0, and a mapped rectangle must meet the same size rule as a new
  // one.
  EXPECT_FALSE(Rect::from_xywh(0, 0, 10, 20)->mapped(Transform::scale(1, 0)));
}

TEST(Path, BuilderStartsSubpathsAndFinishesEmptyAsNothing) {
  PathBuilder b;
  EXPECT_FALSE(b.finish());
  b.move_to(1, 1);
  b.move_to(2, 2);
  EXPECT_FALSE(b.finish()) << "moves alone draw nothing";

  // Consecutive moves collapse; a line after close starts at the subpath start.
  b.move_to(5, 5);
  b.move_to(1, 2);
  b.line_to(3, 2);
  b.close();
  b.line_to(1, 7);
  auto p = b.finish();
  ASSERT_TRUE(p);
  // Finishing hands the path over and leaves the builder empty for reuse.
  EXPECT_TRUE(b.empty());
  std::vector<Verb> want{Verb::Move, Verb::Line, Verb::Close, Verb::Move, Verb::Line};
  EXPECT_EQ(p->verbs(), want);
  // Close stores no point, so index 2 belongs to the Move inserted for the line after it: (1, 2),
  // (3, 2), then (1, 2) again.
  EXPECT_EQ(p->points()[2], (Point{1, 2}));
}

TEST(Path, TightBoundsFollowTheCurvesNotTheControlPoints) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
    void (*draw)(PathBuilder&);
    std::optional<Rect> want;
  };
  // The arch peaks at t = 0.5, where y = 2 * 3/8 * -100 = -75; the quadratic reaches 2 * 0.25 *
  // 100 = 50 there. In the s-curve x = 90 t (1 - t)(1 - 2t), whose extremes are ±90 / (6 *
  // sqrt(3)) = ±8.660254.
  const Case cases[] = {
      {"cubic arch: control points at y -100, curve top at y -75",
       [](PathBuilder& b) { b.move_to(0, 0); b.cubic_to(0, -100, 100, -100, 100, 0); },
       Rect{0, -75, 100, 75}},
      {"quadratic: control at y 100, curve bottom at 50",
       [](PathBuilder& b) { b.move_to(0, 0); b.quad_to(50, 100, 100, 0); },
       Rect{0, 0, 100, 50}},
      {"s-curve with extremes in x",
       [](PathBuilder& b) { b.move_to(0, 0); b.cubic_to(30, 0, -30, 10, 0, 10); },
       Rect{-8.660254f, 0, 17.320508f, 10}},
      {"rectangle", [](PathBuilder& b) { b.push_rect(Rect{1, 2, 3, 4}); }, Rect{1, 2, 3, 4}},
      {"horizontal line has no area", [](PathBuilder& b) { b.move_to(0, 1); b.line_to(5, 1); }, std::nullopt},
  };
  for (const auto& c : cases) {
    PathBuilder b;
    c.draw(b);
    auto p = b.finish();
    ASSERT_TRUE(p) << c.name;
    auto r = p->tight_bounds();
    // Presence must match before either side is read; a case expecting nothing then ends at the
    // continue below.
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.name;
    if (!r) continue;
    EXPECT_NEAR(r->x, c.want->x, 1e-3) << c.name;
    EXPECT_NEAR(r->y, c.want->y, 1e-3) << c.name;
    EXPECT_NEAR(r->width, c.want->width, 1e-3) << c.name;
    EXPECT_NEAR(r->height, c.want->height, 1e-3) << c.name;
  }

  PathBuilder b;
  b.move_to(0, 0);
  b.line_to(1e30f, 1);
  auto p = b.finish();
  // 1e30 * 1e10 = 1e40 is above the float maximum of about 3.4e38.
  EXPECT_FALSE(p->transformed(Transform::scale(1e10f, 1)));  // overflow to infinity fails
  // The failed attempt above left p unchanged, so it can be transformed again.
  auto moved = p->transformed(Transform::translate(1, 2));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->points()[0], (Point{1, 2}));
}

TEST(Path, SegmentsBecomeCubicsWithTheLayoutsInnerPoints) {
  PathBuilder b;
  b.move_to(0, 0);
  b.line_to(100, 0);
  b.quad_to(100, 30, 130, 30);
  b.cubic_to(1, 2, 3, 4, 5, 6);
  b.close();
  b.move_to(50, 50);  // trailing move: no segment
  auto segs = b.finish()->segments_as_cubics();
  ASSERT_EQ(segs.size(), 4u);
  // Inner points of a line lie at 0.33 and 0.66 of the way, not at exact thirds; 33.333 would fail
  // the tolerance.
  expect_point(segs[0].p1, 33, 0);
  expect_point(segs[0].p2, 66, 0);
  expect_point(segs[1].p0, 100, 0);
  // The quadratic is raised to a cubic exactly: each inner point lies two thirds of the way from
  // an end to the control point, so 0 + 2/3 * 30 = 20 and 130 - 2/3 * 30 = 110.
  expect_point(segs[1].p1, 100, 20);
  expect_point(segs[1].p2, 110, 30);
  expect_point(segs[2].p3, 5, 6);
  // close: a line from the last point back to the subpath start
  expect_point(segs[3].p0, 5, 6);
  expect_point(segs[3].p1, 5 - 0.33f * 5, 6 - 0.33f * 6);
  expect_point(segs[3].p3, 0, 0);
}

TEST(ArcLength, MeetsTheRequestedAccuracyAndInvertsWithinIt) {
  const CubicBezier curves[] = {
      {{0, 0}, {33, 0}, {66, 0}, {100, 0}},                          // line
      {{0, 0}, {0, 55.228475f}, {44.771525f, 100}, {100, 100}},       // quarter circle
      {{0, 0}, {300, 200}, {-200, 200}, {100, 0}},                    // loop
      {{10, 10}, {10, 10}, {10, 10}, {10, 10}},                       // a point
  };
  for (const auto& c : curves) {
    double ref = reference_length(c);
    for (double acc : {0.5, 0.01, 1e-4}) {
      double len = c.arc_length(acc);
      EXPECT_NEAR(len, ref, acc) << "accuracy " << acc;
      for (double t : {0.1, 0.37, 0.9}) {
        double s = reference_length(c, t);
        // Parameters are not compared directly, because on the point curve each t gives length 0
        // and is equally right.
        double got = c.t_at_length(s, acc);
        // Compare as lengths: the walked length to the found parameter.
        EXPECT_NEAR(reference_length(c, got), s, 2 * acc + 1e-6) << "t " << t << " accuracy " << acc;
      }
    }
    // Lengths outside the curve clamp to its ends, exactly and not just within the accuracy.
    EXPECT_EQ(c.t_at_length(-5, 0.5), 0.0);
    EXPECT_EQ(c.t_at_length(ref + 10, 0.5), 1.0);
  }
  const CubicBezier line = curves[0];
  EXPECT_NEAR(line.arc_length(kNaN), 100, 0.5);  // NaN accuracy acts as 0.5
  EXPECT_EQ(line.t_at_length(kNaN, 0.5), 0.0);
}

TEST(ArcLength, HostileCurvesEndWithoutHanging) {
  // Doubles near 1e30 are spaced far wider than any small accuracy, so the error target cannot be
  // met here and the work needs another limit to end.
  const CubicBezier huge{{0, 0}, {1e30f, -1e30f}, {-1e30f, 1e30f}, {1e30f, 1e30f}};
  const CubicBezier nan{{0, 0}, {kNaN, 0}, {1, 1}, {2, 2}};
  for (const auto& c : {huge, nan}) {
    double len = c.arc_length(0);  // floored accuracy
    EXPECT_TRUE(std::isfinite(len));
    double t = c.t_at_length(1e6, 0);
    // These two comparisons also reject a NaN result, since NaN fails both.
    EXPECT_GE(t, 0.0);
    EXPECT_LE(t, 1.0);
  }
}

// The wanted value is 0.5 divided by one overall scale, capped at 0.5. For scale (2, 8) that scale
// is sqrt(2 * 8) = 4, giving 0.125; for 0.25 the quotient would be 2, so the cap applies.
TEST(ArcLength, AccuracyFollowsTheAbsoluteScale) {
  struct Case {
    Transform t;
    double want;
  } cases[] = {
      {Transform{}, 0.5},
      {Transform::scale(4, 4), 0.125},
      {Transform::scale(2, 8), 0.125},
      {Transform::scale(0.25f, 0.25f), 0.5},                // never coarser than 0.5
      {Transform::rotate(30).then(Transform::scale(4, 4)), 0.125},
      {Transform{kNaN, 0, 0, 1, 0, 0}, 0.5},
      {Transform::scale(1e20f, 1e20f), kMinArcAccuracy},   // floored
  };
  for (const auto& c : cases) EXPECT_NEAR(arc_length_accuracy(c.t), c.want, 1e-6);
}

// The upper limit is the bit pattern 4, a denormal of about 5.6e-45. Negative zero counts as zero,
// but the smallest negative denormal does not.
TEST(NearZero, IsZeroOrATinyPositiveBitPattern) {
  struct Case {
    float v;
    bool want;
  } cases[] = {{0.0f, true},   {-0.0f, true},     {std::bit_cast<float>(4u), true},
               {std::bit_cast<float>(5u), false}, {-std::bit_cast<float>(1u), false},
               {1e-30f, false}, {kNaN, false}};
  for (const auto& c : cases) EXPECT_EQ(near_zero(c.v), c.want) << c.v;
}

}  // namespace
}  // namespace vel::svg_text
