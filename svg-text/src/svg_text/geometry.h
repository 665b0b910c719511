// Path geometry of the SVG text layout: affine transforms, paths, tight bounds and the
// arc length of cubic curves with its inverse (text on a path).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vel::svg_text {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Single-precision affine transform mapping (x, y) to (a x + c y + e, b x + d y + f).
// `then(next)` is the transform that applies this one first and `next` to its result.
struct Transform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Transform translate(float tx, float ty) { return {1, 0, 0, 1, tx, ty}; }
  static Transform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform rotate(float degrees);
  // Rotation about (cx, cy).
  static Transform rotate_about(float degrees, float cx, float cy);
  // Shear with the given tangents: x += kx * y, y += ky * x.
  static Transform skew(float kx, float ky) { return {1, ky, kx, 1, 0, 0}; }

  Transform then(const Transform& next) const;
  Point apply(Point p) const;
  bool is_identity() const;
  bool is_finite() const;
  std::optional<Transform> inverted() const;
  friend bool operator==(const Transform&, const Transform&) = default;
};

// Rectangle of finite, non-zero size (both width and height > 0).
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  static std::optional<Rect> from_xywh(float x, float y, float w, float h);
  static std::optional<Rect> from_ltrb(float l, float t, float r, float b);
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  // The bounding box of the four mapped corners; none when the result is degenerate.
  std::optional<Rect> mapped(const Transform& t) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Accumulates boxes; starts empty (minimum at the largest float, maximum at the lowest).
struct BoundsAccumulator {
  float min_x, min_y, max_x, max_y;
  BoundsAccumulator();
  void add(const Rect& r);
  void add(Point p);
  std::optional<Rect> rect() const;
};

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

struct CubicBezier {
  Point p0, p1, p2, p3;
  Point point_at(double t) const;
  // First derivative at t (direction of travel).
  Point derivative_at(double t) const;
  // Arc length to within `accuracy` user units.
  double arc_length(double accuracy) const;
  // The parameter whose arc length from the start is `length`, clamped to [0, 1].
  double t_at_length(double length, double accuracy) const;
};

// A path: verbs and their points (Move/Line 1, Quad 2, Cubic 3, Close 0).
class Path {
 public:
  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<Point>& points() const { return points_; }
  bool empty() const { return verbs_.empty(); }

  // None when a mapped coordinate is not finite.
  std::optional<Path> transformed(const Transform& t) const;
  // Box of the curves themselves (curve extremes, not control points); none when
  // the box has no area or the path is empty.
  std::optional<Rect> tight_bounds() const;
  // Every drawing segment as a cubic, in order. Lines get inner points at 0.33 and
  // 0.66 of the way, quadratics their exact cubic form, close a line back to the
  // subpath start. Moves add nothing.
  std::vector<CubicBezier> segments_as_cubics() const;

 private:
  friend class PathBuilder;
  std::vector<Verb> verbs_;
  std::vector<Point> points_;
};

class PathBuilder {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float x1, float y1, float x, float y);
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  void push_rect(const Rect& r);
  void push_path(const Path& p);
  bool empty() const { return path_.verbs_.empty(); }
  // Takes the path and leaves the builder empty; none when nothing was drawn.
  std::optional<Path> finish();

 private:
  void ensure_move();
  Path path_;
  bool open_ = false;       // a subpath has started
  Point start_{};           // start of the current subpath
  Point last_{};
};

// Arc-length accuracy for a text path under the element's absolute transform:
// 0.5 / max(1, sqrt(sx * sy)); NaN gives 0.5 and tiny values are floored so the
// subdivision stays bounded.
double arc_length_accuracy(const Transform& absolute);
inline constexpr double kMinArcAccuracy = 1e-5;

// A 32-bit float is near zero when it is 0 or positive with a bit pattern below 5.
bool near_zero(float v);

}  // namespace vel::svg_text
