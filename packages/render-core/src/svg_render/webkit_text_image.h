// A laid-out <text> drawn as WebKitGTK draws it: its glyphs rasterised in
// canvas pixels with FreeType the way Skia does (text_raster), blended through
// the coverage table of their colour, and put back into the document as one
// image in the text's place (its decoration lines stay paths).
#pragma once

#include <optional>

#include "font_db/font_database.h"
#include "svg_text/text_element.h"
#include "svg_text/tree.h"

namespace vel::svg_render {

// The group that replaces the text's flattened drawing: an image in canvas
// pixels, mapped back into the text's user space. Nothing for texts this does
// not draw (strokes, colours other than "#rrggbb", colour or bitmap glyphs, a
// skew, faces FreeType does not read): those keep their outlines.
std::optional<svg_text::GroupNode> webkit_text_image(const svg_text::TextElement& text,
                                                     const fonts::FontDatabase& db);

}  // namespace vel::svg_render
