// Shaping of a chunk's text with one face and the fallback faces of its missing
// characters.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "svg_text/font_resolver.h"
#include "svg_text/glyphs.h"

namespace vel::svg_text {

// Shapes `text` with the face at its resolved weight: bidirectional runs in visual
// order, every paragraph kept (a paragraph separator does not end the text).
// Nothing when the face's data cannot be parsed; an empty text gives no glyphs.
std::optional<std::vector<Glyph>> shape_text_with_font(std::string_view text,
                                                       const std::shared_ptr<const ResolvedFont>& font,
                                                       bool small_caps, bool kerning, const FontDatabase& db);

// Shapes with the base face, then replaces missing glyphs cluster by cluster with
// glyphs of fallback faces. Logs one warning per glyph that stays missing.
std::vector<Glyph> shape_with_fallback(std::string_view text, const std::shared_ptr<const ResolvedFont>& base,
                                       bool small_caps, bool kerning, const FontResolver& resolver,
                                       DatabaseHandle& db);

}  // namespace vel::svg_text
