/*
 * Provides the affine transforms, boxes, cubic curves and paths used to place and measure text.
 * PathBuilder turns drawing calls into a Path made of a verb list and a point list, which readers
 * walk in step: a move or line takes one point, a quad two, a cubic three and a close none. Boxes
 * are returned as optionals that are empty when there would be no area or a value is not finite,
 * so a flat shape has no box. Curve lengths are worked out in double by halving a curve until its
 * pieces are nearly straight.
 */
#include "svg_text/geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "svg_text/constants.h"

namespace vel::svg_text {

namespace {

// Bounds the subdivision of one cubic (at most 2^depth leaves).
constexpr int kMaxArcDepth = 18;

struct DCubic {
  double x[4];
  double y[4];
};

DCubic to_double(const CubicBezier& c) {
  return {{c.p0.x, c.p1.x, c.p2.x, c.p3.x}, {c.p0.y, c.p1.y, c.p2.y, c.p3.y}};
}

// Splits at t = 1/2 by repeated midpoints (de Casteljau). The halves meet in m and together trace
// exactly the same curve.
void split_half(const DCubic& c, DCubic& l, DCubic& r) {
  auto split = [](const double* p, double* a, double* b) {
    double p01 = (p[0] + p[1]) / 2, p12 = (p[1] + p[2]) / 2, p23 = (p[2] + p[3]) / 2;
    double p012 = (p01 + p12) / 2, p123 = (p12 + p23) / 2;
    double m = (p012 + p123) / 2;
    a[0] = p[0]; a[1] = p01; a[2] = p012; a[3] = m;
    b[0] = m; b[1] = p123; b[2] = p23; b[3] = p[3];
  };
  split(c.x, l.x, r.x);
  split(c.y, l.y, r.y);
}

double dist(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// Length estimate of a nearly straight piece and whether it is straight enough.
bool leaf_length(const DCubic& c, double tol, int depth, double& len) {
  double chord = dist(c.x[0], c.y[0], c.x[3], c.y[3]);
  double poly = dist(c.x[0], c.y[0], c.x[1], c.y[1]) + dist(c.x[1], c.y[1], c.x[2], c.y[2]) +
                dist(c.x[2], c.y[2], c.x[3], c.y[3]);
  // Taking the middle limits the error to half the gap: a chord of 10 and a polygon of 12 give 11,
  // at most 1 away from the true length.
  len = (chord + poly) / 2;
  // The true length lies between chord and polygon; non-finite input stops at once.
  return !(poly - chord > tol) || depth >= kMaxArcDepth;
}

double arc_length_rec(const DCubic& c, double tol, int depth) {
  double len;
  if (leaf_length(c, tol, depth, len)) return len;
  DCubic l, r;
  split_half(c, l, r);
  // Each half gets half the tolerance, so the gaps of all the leaves together stay within the
  // caller's tolerance unless the depth limit cuts in.
  return arc_length_rec(l, tol / 2, depth + 1) + arc_length_rec(r, tol / 2, depth + 1);
}

// Parameters in (0, 1) where the derivative of one coordinate of a cubic vanishes.
int cubic_extrema(double p0, double p1, double p2, double p3, double out[2]) {
  // B'(t)/3 = a t^2 + b t + c
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  int n = 0;
  auto keep = [&](double t) {
    // The end points are left out because tight_bounds adds them anyway. keep runs at most twice
    // per call, which is what out has room for.
    if (t > 0 && t < 1) out[n++] = t;
  };
  // Without a square term the equation is linear. The values 0, 1, 1, 0 give a = 0, b = -2 and c =
  // 1, so the extreme lies at t = 0.5. If b vanishes too, the slope is constant and there is no
  // extreme.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) keep(-c / b);
    return n;
  }
  double disc = b * b - 4 * a * c;
  // No real root means that the coordinate runs in one direction all along the curve.
  if (disc < 0) return 0;
  double s = std::sqrt(disc);
  keep((-b + s) / (2 * a));
  keep((-b - s) / (2 * a));
  return n;
}

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

Transform Transform::rotate(float degrees) {
  double r = static_cast<double>(degrees) * kPi / 180.0;
  float s = static_cast<float>(std::sin(r));
  float c = static_cast<float>(std::cos(r));
  // With y pointing down, positive angles turn clockwise: 90 degrees sends (1, 0) to about (0, 1).
  return {c, s, -s, c, 0, 0};
}

Transform Transform::rotate_about(float degrees, float cx, float cy) {
  // The centre is moved to the origin, the turn is made there, and the centre is moved back.
  // Turning by 180 degrees about (5, 0) takes the origin to about (10, 0).
  return translate(-cx, -cy).then(rotate(degrees)).then(translate(cx, cy));
}

// This transform acts first and n second. scale(2, 2).then(translate(10, 0)) sends (1, 0) to (12,
// 0); in the opposite order the result would be (22, 0).
Transform Transform::then(const Transform& n) const {
  return {n.a * a + n.c * b,         n.b * a + n.d * b,         n.a * c + n.c * d,
          n.b * c + n.d * d,         n.a * e + n.c * f + n.e,   n.b * e + n.d * f + n.f};
}

Point Transform::apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }

bool Transform::is_identity() const { return *this == Transform{}; }

bool Transform::is_finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

std::optional<Transform> Transform::inverted() const {
  if (!is_finite()) return std::nullopt;
  double det = static_cast<double>(a) * d - static_cast<double>(b) * c;
  // A zero determinant means the plane is squashed onto a line or a point, which cannot be undone.
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  double inv = 1.0 / det;
  Transform r{static_cast<float>(d * inv), static_cast<float>(-b * inv), static_cast<float>(-c * inv),
              static_cast<float>(a * inv),
              static_cast<float>((static_cast<double>(c) * f - static_cast<double>(d) * e) * inv),
              static_cast<float>((static_cast<double>(b) * e - static_cast<double>(a) * f) * inv)};
  // A very small determinant can give entries that are no longer finite as floats.
  if (!r.is_finite()) return std::nullopt;
  return r;
}

std::optional<Rect> Rect::from_xywh(float x, float y, float w, float h) {
  if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h))) return std::nullopt;
  if (!(w > 0 && h > 0)) return std::nullopt;
  // Finite parts can still have an edge that overflows, for instance x and w both at 3e38.
  if (!std::isfinite(x + w) || !std::isfinite(y + h)) return std::nullopt;
  return Rect{x, y, w, h};
}

std::optional<Rect> Rect::from_ltrb(float l, float t, float r, float b) {
  // Edges in the wrong order give a negative size and therefore no box.
  return from_xywh(l, t, r - l, b - t);
}

std::optional<Rect> Rect::mapped(const Transform& t) const {
  // All four corners are needed because a rotation can make any of them the outermost. The result
  // is again an upright box, so a unit square turned by 45 degrees gives one about 1.41 wide.
  BoundsAccumulator acc;
  acc.add(t.apply({x, y}));
  acc.add(t.apply({right(), y}));
  acc.add(t.apply({right(), bottom()}));
  acc.add(t.apply({x, bottom()}));
  return acc.rect();
}

// The limits start inside out, so the first point sets all four, and an accumulator that received
// nothing yields no box.
BoundsAccumulator::BoundsAccumulator()
    : min_x(std::numeric_limits<float>::max()),
      min_y(std::numeric_limits<float>::max()),
      max_x(std::numeric_limits<float>::lowest()),
      max_y(std::numeric_limits<float>::lowest()) {}

void BoundsAccumulator::add(Point p) {
  // The running limit comes first in these calls so that a NaN coordinate, which compares false,
  // is ignored; with the arguments swapped it would replace the limit.
  min_x = std::min(min_x, p.x);
  min_y = std::min(min_y, p.y);
  max_x = std::max(max_x, p.x);
  max_y = std::max(max_y, p.y);
}

void BoundsAccumulator::add(const Rect& r) {
  add(Point{r.x, r.y});
  add(Point{r.right(), r.bottom()});
}

std::optional<Rect> BoundsAccumulator::rect() const { return Rect::from_ltrb(min_x, min_y, max_x, max_y); }

Point CubicBezier::point_at(double t) const {
  return {static_cast<float>(cubic_at(p0.x, p1.x, p2.x, p3.x, t)),
          static_cast<float>(cubic_at(p0.y, p1.y, p2.y, p3.y, t))};
}

Point CubicBezier::derivative_at(double t) const {
  double u = 1 - t;
  auto d = [&](double a0, double a1, double a2, double a3) {
    // At t = 0 this is three times p1 - p0, so it is zero when the first control point coincides
    // with the start.
    return 3 * (u * u * (a1 - a0) + 2 * u * t * (a2 - a1) + t * t * (a3 - a2));
  };
  return {static_cast<float>(d(p0.x, p1.x, p2.x, p3.x)), static_cast<float>(d(p0.y, p1.y, p2.y, p3.y))};
}

double CubicBezier::arc_length(double accuracy) const {
  // NaN takes 0.5, while smaller and negative values are raised to the minimum, which limits how
  // finely the curve gets split.
  if (!(accuracy >= kMinArcAccuracy)) accuracy = std::isnan(accuracy) ? 0.5 : kMinArcAccuracy;
  double len = arc_length_rec(to_double(*this), accuracy, 0);
  return std::isfinite(len) ? len : 0.0;
}

double CubicBezier::t_at_length(double length, double accuracy) const {
  // Zero, negative and NaN lengths map to the start of the curve. Below, a length at or past the
  // total maps to the end, as does any length on a curve whose total is not finite.
  if (!(length > 0)) return 0.0;
  if (!(accuracy >= kMinArcAccuracy)) accuracy = std::isnan(accuracy) ? 0.5 : kMinArcAccuracy;
  const DCubic whole = to_double(*this);
  const double total = arc_length_rec(whole, accuracy / 2, 0);
  if (!std::isfinite(total) || length >= total) return 1.0;
  // Bisection on the length of the piece [0, t]; the parameterisation is not
  // uniform in length, so the leaf walk alone is not exact enough.
  auto left_piece = [&](double t) {
    DCubic l;
    for (int k = 0; k < 2; ++k) {
      const double* p = k == 0 ? whole.x : whole.y;
      double* o = k == 0 ? l.x : l.y;
      // The same construction as split_half, but at any t and keeping only the piece before it.
      double p01 = p[0] + (p[1] - p[0]) * t, p12 = p[1] + (p[2] - p[1]) * t, p23 = p[2] + (p[3] - p[2]) * t;
      double p012 = p01 + (p12 - p01) * t, p123 = p12 + (p23 - p12) * t;
      o[0] = p[0];
      o[1] = p01;
      o[2] = p012;
      o[3] = p012 + (p123 - p012) * t;
    }
    return l;
  };
  double lo = 0, hi = 1;
  // Length grows with t, so each round keeps the half that holds the target. Sixty halvings shrink
  // the interval to about 1e-18, finer than doubles near 1 can resolve, so the loop ends even if
  // the tolerance is never met.
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    double len = arc_length_rec(left_piece(mid), accuracy / 4, 0);
    if (std::abs(len - length) <= accuracy / 4) return mid;
    if (len < length) lo = mid; else hi = mid;
  }
  return std::clamp((lo + hi) / 2, 0.0, 1.0);
}

std::optional<Path> Path::transformed(const Transform& t) const {
  Path out;
  // Moving the control points moves the whole curve under an affine map, so the verbs carry over
  // unchanged.
  out.verbs_ = verbs_;
  out.points_.reserve(points_.size());
  for (Point p : points_) {
    Point q = t.apply(p);
    // One bad point rejects the whole path, since dropping it would put verbs and points out of
    // step.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
    out.points_.push_back(q);
  }
  return out;
}

std::optional<Rect> Path::tight_bounds() const {
  if (points_.empty()) return std::nullopt;
  BoundsAccumulator acc;
  size_t pi = 0;
  Point last{};
  for (Verb v : verbs_) {
    switch (v) {
      case Verb::Move:
      case Verb::Line:
        last = points_[pi++];
        acc.add(last);
        break;
      case Verb::Quad: {
        Point c = points_[pi], q = points_[pi + 1];
        pi += 2;
        // Exact as a cubic; extremes of the curve, not of the control point.
        CubicBezier cb{last,
                       {last.x + 2.0f / 3.0f * (c.x - last.x), last.y + 2.0f / 3.0f * (c.y - last.y)},
                       {q.x + 2.0f / 3.0f * (c.x - q.x), q.y + 2.0f / 3.0f * (c.y - q.y)},
                       q};
        auto quad_extreme = [](double a, double b, double cc, double& t) {
          // The values 0, 10, 0 give den = -20 and t = 0.5, where the curve reaches 5 although the
          // control point lies at 10. A den near zero means even motion, whose extremes are the
          // end points.
          double den = a - 2 * b + cc;
          if (std::abs(den) < 1e-12) return false;
          t = (a - b) / den;
          return t > 0 && t < 1;
        };
        double t;
        if (quad_extreme(last.x, c.x, q.x, t)) acc.add(cb.point_at(t));
        if (quad_extreme(last.y, c.y, q.y, t)) acc.add(cb.point_at(t));
        acc.add(q);
        last = q;
        break;
      }
      case Verb::Cubic: {
        CubicBezier cb{last, points_[pi], points_[pi + 1], points_[pi + 2]};
        pi += 3;
        double ts[2];
        // The extremes of x and y are found separately. Adding the full point each time is
        // harmless, as it lies on the curve.
        int n = cubic_extrema(cb.p0.x, cb.p1.x, cb.p2.x, cb.p3.x, ts);
        for (int i = 0; i < n; ++i) acc.add(cb.point_at(ts[i]));
        n = cubic_extrema(cb.p0.y, cb.p1.y, cb.p2.y, cb.p3.y, ts);
        for (int i = 0; i < n; ++i) acc.add(cb.point_at(ts[i]));
        acc.add(cb.p3);
        last = cb.p3;
        break;
      }
      // Closing returns to a start point that is already counted. PathBuilder puts a move before
      // anything drawn after a close, so last needs no reset.
      case Verb::Close:
        break;
    }
  }
  return acc.rect();
}

std::vector<CubicBezier> Path::segments_as_cubics() const {
  std::vector<CubicBezier> out;
  size_t pi = 0;
  Point last{}, start{};
  // Control points near the thirds keep t almost proportional to the distance along the line.
  auto line = [&](Point p, Point q) {
    out.push_back({p,
                   {p.x + 0.33f * (q.x - p.x), p.y + 0.33f * (q.y - p.y)},
                   {p.x + 0.66f * (q.x - p.x), p.y + 0.66f * (q.y - p.y)},
                   q});
  };
  for (Verb v : verbs_) {
    switch (v) {
      case Verb::Move:
        last = start = points_[pi++];
        break;
      case Verb::Line:
        line(last, points_[pi]);
        last = points_[pi++];
        break;
      case Verb::Quad: {
        Point c = points_[pi], q = points_[pi + 1];
        pi += 2;
        // Each cubic control point lies two thirds of the way from its end to the quad's control
        // point: 0, 3, 6 become 0, 2, 4, 6.
        out.push_back({last,
                       {last.x + 2.0f / 3.0f * (c.x - last.x), last.y + 2.0f / 3.0f * (c.y - last.y)},
                       {q.x + 2.0f / 3.0f * (c.x - q.x), q.y + 2.0f / 3.0f * (c.y - q.y)},
                       q});
        last = q;
        break;
      }
      case Verb::Cubic:
        out.push_back({last, points_[pi], points_[pi + 1], points_[pi + 2]});
        last = points_[pi + 2];
        pi += 3;
        break;
      case Verb::Close:
        // A segment is added even when the contour already ended at its start; it then has zero
        // length.
        line(last, start);
        last = start;
        break;
    }
  }
  return out;
}

// Makes sure that a contour is open before anything is drawn. After a close the new contour begins
// at the start point of the old one.
void PathBuilder::ensure_move() {
  if (!open_) {
    path_.verbs_.push_back(Verb::Move);
    path_.points_.push_back(start_);
    last_ = start_;
    open_ = true;
  }
}

void PathBuilder::move_to(float x, float y) {
  if (open_ && !path_.verbs_.empty() && path_.verbs_.back() == Verb::Move) {
    path_.points_.back() = {x, y};  // consecutive moves: the last one counts
  } else {
    path_.verbs_.push_back(Verb::Move);
    path_.points_.push_back({x, y});
  }
  start_ = last_ = {x, y};
  open_ = true;
}

void PathBuilder::line_to(float x, float y) {
  ensure_move();
  path_.verbs_.push_back(Verb::Line);
  path_.points_.push_back(last_ = {x, y});
}

void PathBuilder::quad_to(float x1, float y1, float x, float y) {
  ensure_move();
  path_.verbs_.push_back(Verb::Quad);
  path_.points_.push_back({x1, y1});
  path_.points_.push_back(last_ = {x, y});
}

void PathBuilder::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
  ensure_move();
  path_.verbs_.push_back(Verb::Cubic);
  path_.points_.push_back({x1, y1});
  path_.points_.push_back({x2, y2});
  path_.points_.push_back(last_ = {x, y});
}

void PathBuilder::close() {
  // A close straight after a move or another close has nothing to join and adds no verb.
  if (open_ && !path_.verbs_.empty() && path_.verbs_.back() != Verb::Move &&
      path_.verbs_.back() != Verb::Close) {
    path_.verbs_.push_back(Verb::Close);
  }
  // The next drawing call will then insert its own move through ensure_move.
  open_ = false;
  last_ = start_;
}

void PathBuilder::push_rect(const Rect& r) {
  move_to(r.x, r.y);
  line_to(r.right(), r.y);
  line_to(r.right(), r.bottom());
  line_to(r.x, r.bottom());
  close();
}

// Replays the path through the drawing calls, so their rules for repeated moves and closes also
// hold where the two paths meet.
void PathBuilder::push_path(const Path& p) {
  size_t pi = 0;
  for (Verb v : p.verbs()) {
    const auto& pts = p.points();
    switch (v) {
      case Verb::Move: move_to(pts[pi].x, pts[pi].y); pi += 1; break;
      case Verb::Line: line_to(pts[pi].x, pts[pi].y); pi += 1; break;
      case Verb::Quad: quad_to(pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y); pi += 2; break;
      case Verb::Cubic:
        cubic_to(pts[pi].x, pts[pi].y, pts[pi + 1].x, pts[pi + 1].y, pts[pi + 2].x, pts[pi + 2].y);
        pi += 3;
        break;
      case Verb::Close: close(); break;
    }
  }
}

std::optional<Path> PathBuilder::finish() {
  Path p = std::move(path_);
  // The moved-from path has no guaranteed content, so a fresh one is assigned; flatten goes on
  // using the same builder after each flush.
  path_ = Path{};
  open_ = false;
  start_ = last_ = {};
  if (!p.verbs_.empty() && p.verbs_.back() == Verb::Move) {  // a trailing move draws nothing
    p.verbs_.pop_back();
    p.points_.pop_back();
  }
  bool draws = std::any_of(p.verbs_.begin(), p.verbs_.end(), [](Verb v) { return v != Verb::Move; });
  if (!draws) return std::nullopt;
  return p;
}

double arc_length_accuracy(const Transform& t) {
  double sx = std::hypot(static_cast<double>(t.a), static_cast<double>(t.b));
  double sy = std::hypot(static_cast<double>(t.c), static_cast<double>(t.d));
  // The scale is the geometric mean of the two axis lengths: scaling by 2 and 8 gives 4 and an
  // accuracy of 0.125. Scales below 1 keep 0.5.
  double s = std::sqrt(sx * sy);
  if (std::isnan(s)) return 0.5;
  double acc = 0.5 / std::max(1.0, s);
  return std::max(acc, kMinArcAccuracy);
}

bool near_zero(float v) {
  if (v == 0) return true;
  // Read as bits, positive floats count up from zero, so this accepts only the four smallest
  // subnormals, up to about 5.6e-45. Negative values are not near zero here, apart from -0, which
  // the first test accepts.
  return v > 0 && std::bit_cast<std::uint32_t>(v) < 5;
}

}  // namespace vel::svg_text
