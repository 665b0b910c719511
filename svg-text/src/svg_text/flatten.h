// Turns a laid-out text element into drawing nodes: outline glyphs become
// filled and stroked paths, colour glyphs groups of inlined SVG markup (COLR,
// SVG table) or PNG images (sbix, CBDT), decorations their own paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "svg_text/bitmap_glyph.h"
#include "svg_text/font_resolver.h"
#include "svg_text/geometry.h"
#include "svg_text/text_element.h"
#include "svg_text/tree.h"

namespace vel::svg_text {

// Hands out the id prefixes of inlined glyph markup, one per drawn colour
// glyph, so that ids never collide within one output document. Use one
// allocator per output document; prefixes are "{base}{n}-".
class FragmentIds {
 public:
  explicit FragmentIds(std::string base) : base_(std::move(base)) {}
  std::string next() { return base_ + std::to_string(next_++) + "-"; }

 private:
  std::string base_;
  std::uint64_t next_ = 1;
};

struct Flattened {
  GroupNode group;
  Rect stroke_bounding_box;
};

// The text's group (its id, all produced nodes in order, bounding boxes set)
// and its stroke bounding box; nothing when that box has no area. The
// database must be the one the layout used. Without an allocator, prefixes
// come from a process-wide counter ("vtg{n}-"), unique in any document.
std::optional<Flattened> flatten(const TextElement& text, const FontDatabase& db);
std::optional<Flattened> flatten(const TextElement& text, const FontDatabase& db, FragmentIds& ids);

// The glyph sources, in the order flatten tries them. Each parses the face
// from the database; an unreadable face gives nothing.

// A COLR glyph: a group (identity transform) holding the painted markup; its
// boxes are in font units, y up.
std::optional<GroupNode> colr_glyph_node(const FontDatabase& db, FaceId face, std::uint16_t weight,
                                         bool blink_metrics, std::uint16_t glyph, const std::string& id_prefix);
// An SVG-table glyph: a group holding the inlined document; boxes in font
// units, y down (the document's own space).
std::optional<GroupNode> svg_glyph_node(const FontDatabase& db, FaceId face, std::uint16_t glyph,
                                        const std::string& id_prefix);
std::optional<BitmapGlyph> bitmap_glyph(const FontDatabase& db, FaceId face, std::uint16_t glyph);
// The glyph outline in font units, y up, at the given weight; faces without
// any outline table ask the installed outline fallback.
std::optional<Path> outline_glyph(const FontDatabase& db, FaceId face, std::uint16_t weight, bool blink_metrics,
                                  std::uint16_t glyph);

// Placement transforms of a glyph (s = font_size / units_per_em):
// outline: glyph_transform, scale s, flip y, cluster_transform, span_transform.
Transform outline_transform(const PositionedGlyph& g);
// SVG documents are y-down already: no flip.
Transform svg_transform(const PositionedGlyph& g);
// CBDT image pixels: translate(x, -height - y), scale font_size / ppem,
// glyph_transform, cluster_transform, span_transform.
Transform cbdt_transform(const PositionedGlyph& g, const BitmapGlyph& b);

}  // namespace vel::svg_text
