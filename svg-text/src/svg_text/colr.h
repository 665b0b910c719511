// Colour glyphs of the COLR table (versions 0 and 1) painted as SVG markup.
//
// The table comes from user fonts, so the reader checks every offset and
// bounds the paint graph: a paint that is already being painted further up
// (a cycle), nesting deeper than kMaxPaintDepth or more than kMaxPaints paint
// records make the whole glyph fail, and the caller falls back to the glyph's
// other sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "font_db/font_face.h"
#include "svg_text/geometry.h"

namespace vel::svg_text {

inline constexpr int kMaxPaintDepth = 64;
inline constexpr std::size_t kMaxPaints = 20000;
inline constexpr std::size_t kMaxColrMarkup = 8u << 20;

struct ColrGlyph {
  // <svg xmlns=... xmlns:xlink=...><g>…</g></svg>
  std::string document;
  // The same content as an inlinable group with its own namespace declarations.
  std::string fragment;
  // Union of the painted shapes in font units (y up), before any placement.
  std::optional<Rect> bounds;
};

// Paints `glyph` with palette 0 and black as the foreground colour. Gradient,
// clip and layer ids are "{id_prefix}lg{n}", "{id_prefix}rg{n}" and
// "{id_prefix}cp{n}", counted from 1 per glyph. Nothing when the face has no
// COLR table, the table has no paint for the glyph, or painting fails.
// The face's variation coordinates must be set already.
std::optional<ColrGlyph> paint_colr_glyph(const fonts::FontFace& face, std::uint16_t glyph,
                                          std::string_view id_prefix = {});

// The painter's console notes ("Warning: sweep gradients are not supported.")
// go to standard output; tests may redirect them. Returns the previous sink.
using ConsoleSink = std::function<void(std::string_view)>;
ConsoleSink set_colr_console(ConsoleSink sink);

}  // namespace vel::svg_text
