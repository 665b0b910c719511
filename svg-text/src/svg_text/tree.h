// The drawing nodes that SVG text becomes. The layout and the glyph flattening
// produce these; the overlay renderer writes them back into the document as
// ordinary SVG (paths, groups, images) in place of the <text> element, so that
// librsvg only ever draws shapes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "svg_text/geometry.h"

namespace vel::svg_text {

// A resolved paint: the SVG paint text as the renderer should receive it
// ("#rrggbb", "none" never appears here, "url(#id)" for a paint server of the
// document), and its opacity.
struct Paint {
  std::string value;
  float opacity = 1;
  friend bool operator==(const Paint&, const Paint&) = default;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, MiterClip, Round, Bevel, Arcs };

struct Fill {
  Paint paint;
  FillRule rule = FillRule::NonZero;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Stroke {
  Paint paint;
  float width = 1;
  LineCap linecap = LineCap::Butt;
  LineJoin linejoin = LineJoin::Miter;
  float miterlimit = 4;
  std::vector<float> dasharray;  // empty: solid
  float dashoffset = 0;
  friend bool operator==(const Stroke&, const Stroke&) = default;
};

enum class PaintOrder : std::uint8_t { FillAndStroke, StrokeAndFill };

// The SVG shape-rendering values.
enum class ShapeRendering : std::uint8_t { OptimizeSpeed, CrispEdges, GeometricPrecision };

struct PathNode {
  std::string id;
  Path path;  // user space of the text element
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  PaintOrder paint_order = PaintOrder::FillAndStroke;
  ShapeRendering rendering = ShapeRendering::GeometricPrecision;
};

// An embedded PNG drawn into the box (0, 0, width, height) under `transform`.
struct ImageNode {
  std::string id;
  std::vector<std::uint8_t> png;
  float width = 0;
  float height = 0;
  Transform transform;
};

// SVG markup taken from a font (a painted COLR glyph, an SVG-table glyph document).
// Already made safe to inline: no external references, ids renamed so that they
// are unique in the whole output document. Written out verbatim.
struct FragmentNode {
  std::string markup;
};

struct Node;

struct GroupNode {
  std::string id;
  Transform transform;  // applied to the children
  float opacity = 1;
  std::vector<Node> children;
  std::optional<Rect> bounding_box;         // of the children, user space
  std::optional<Rect> stroke_bounding_box;  // including strokes
};

struct Node {
  std::variant<GroupNode, PathNode, ImageNode, FragmentNode> value;
};

}  // namespace vel::svg_text
