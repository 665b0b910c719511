// Layout of SVG text: chunks, spacing, anchors, per-character positions, text
// paths, vertical writing, baseline shifts, decorations and bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "svg_text/font_resolver.h"
#include "svg_text/geometry.h"
#include "svg_text/text_element.h"
#include "svg_text/tree.h"

namespace vel::svg_text {

struct LayoutResult {
  std::vector<Span> spans;  // chunk order, then span order
  Rect bounding_box;        // user space
};

// Lays out every chunk of the element. Nothing when no cluster could be drawn
// (no face for any span, empty text, every cluster hidden).
std::optional<LayoutResult> layout_text(const TextElement& element, const FontResolver& resolver, DatabaseHandle& db,
                                        bool blink_metrics);

// One run of clusters that one decoration rectangle covers.
struct DecorationSpan {
  float width = 0;
  Transform transform;
};

// The decoration line (underline, overline or line-through) of one span: a
// rectangle `thickness` pixels high per decoration span, centred `offset`
// below the baseline. Nothing when no rectangle could be made.
std::optional<PathNode> convert_decoration(float offset, bool visible, const TextDecorationStyle& style,
                                           float thickness, const std::vector<DecorationSpan>& spans,
                                           const Transform& span_transform);

}  // namespace vel::svg_text
