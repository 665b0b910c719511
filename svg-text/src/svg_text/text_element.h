// A <text> element as the overlay renderer resolves it from the document, and
// what the layout and the glyph flattening write back into it.
//
// The renderer fills the input part (chunks, spans, per-character lists,
// writing mode, transform, rendering hint); `convert` lays the element out,
// flattens its glyphs and stores the output part. Coordinates are user units
// of the element (inside its own transform attribute), y pointing down.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "svg_text/font_resolver.h"
#include "svg_text/geometry.h"
#include "svg_text/glyphs.h"
#include "svg_text/tree.h"

namespace vel::svg_text {

enum class WritingMode : std::uint8_t { LeftToRight, TopToBottom };

enum class TextAnchor : std::uint8_t { Start, Middle, End };

// The SVG text-rendering values; optimizeSpeed draws the glyph outlines with
// crisp edges, the others with geometric precision.
enum class TextRendering : std::uint8_t { OptimizeSpeed, OptimizeLegibility, GeometricPrecision };

enum class DominantBaseline : std::uint8_t {
  Auto,
  UseScript,
  NoChange,
  ResetSize,
  Ideographic,
  Alphabetic,
  Hanging,
  Mathematical,
  Central,
  Middle,
  TextAfterEdge,
  TextBeforeEdge,
};

enum class AlignmentBaseline : std::uint8_t {
  Auto,
  Baseline,
  BeforeEdge,
  TextBeforeEdge,
  Middle,
  Central,
  AfterEdge,
  TextAfterEdge,
  Ideographic,
  Alphabetic,
  Hanging,
  Mathematical,
};

// One entry of a baseline-shift list: a keyword, or a length in user units
// (positive moves up).
struct BaselineShift {
  enum class Kind : std::uint8_t { Baseline, Subscript, Superscript, Length };
  Kind kind = Kind::Baseline;
  float length = 0;  // only for Length
  friend bool operator==(const BaselineShift&, const BaselineShift&) = default;
};

enum class LengthAdjust : std::uint8_t { Spacing, SpacingAndGlyphs };

// The paint of one decoration line; a decoration can be painted differently
// from the text it decorates.
struct TextDecorationStyle {
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
};

struct TextDecoration {
  std::optional<TextDecorationStyle> underline;
  std::optional<TextDecorationStyle> overline;
  std::optional<TextDecorationStyle> line_through;
};

// A run of a chunk's text with one style.
struct TextSpan {
  std::size_t start = 0;  // byte range of the chunk text, end excluded
  std::size_t end = 0;
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  PaintOrder paint_order = PaintOrder::FillAndStroke;
  FontRequest font;
  float font_size = 16;
  bool small_caps = false;
  bool kerning = true;
  TextDecoration decoration;
  DominantBaseline dominant_baseline = DominantBaseline::Auto;
  AlignmentBaseline alignment_baseline = AlignmentBaseline::Auto;
  std::vector<BaselineShift> baseline_shift;  // outermost first
  bool visible = true;
  float letter_spacing = 0;
  float word_spacing = 0;
  std::optional<float> text_length;
  LengthAdjust length_adjust = LengthAdjust::Spacing;
};

// A text path: the referenced path's geometry in the element's user space and
// the start offset along it.
struct TextPath {
  Path path;
  float start_offset = 0;
};

// Linear flow has no data of its own.
struct LinearFlow {};
using TextFlow = std::variant<LinearFlow, TextPath>;

// Text that starts at a new absolute position (or on a new text path).
struct TextChunk {
  std::string text;  // UTF-8
  std::optional<float> x;
  std::optional<float> y;
  TextAnchor anchor = TextAnchor::Start;
  std::vector<TextSpan> spans;  // in text order
  TextFlow flow = LinearFlow{};
};

// One laid-out span: its paint and its glyphs placed in user space.
struct Span {
  std::optional<Fill> fill;
  std::optional<Stroke> stroke;
  PaintOrder paint_order = PaintOrder::FillAndStroke;
  float font_size = 0;
  bool visible = true;
  std::optional<PathNode> underline;
  std::optional<PathNode> overline;
  std::optional<PathNode> line_through;
  std::vector<PositionedGlyph> positioned_glyphs;  // visible clusters, in cluster order
};

struct TextElement {
  // Input.
  std::string id;
  std::vector<TextChunk> chunks;
  // Per-character positioning, indexed by the character's position among all
  // characters of the element; any list may be shorter than the text.
  std::vector<float> dx;
  std::vector<float> dy;
  std::vector<float> rotate;  // degrees
  WritingMode writing_mode = WritingMode::LeftToRight;
  Transform abs_transform;  // user space to canvas
  TextRendering rendering = TextRendering::OptimizeLegibility;

  // Output.
  std::vector<Span> layouted;
  std::optional<Rect> bounding_box;      // user space
  std::optional<Rect> abs_bounding_box;  // canvas
  std::optional<GroupNode> flattened;
  std::optional<Rect> stroke_bounding_box;      // user space, strokes included
  std::optional<Rect> abs_stroke_bounding_box;  // canvas
};

}  // namespace vel::svg_text
