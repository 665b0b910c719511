// The text half of overlay rendering: every <text> of a document laid out with
// the export's fonts and replaced by the drawing it becomes, and the notes on
// what that drawing lacks.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "svg_overlay/font_context.h"
#include "svg_render/render.h"
#include "svg_text/text_element.h"

namespace vel::svg_render {

struct LaidOutDocument {
    std::string document;                    // only shapes left
    std::vector<svg_text::TextElement> texts;  // the drawn ones, in document order
    svg_text::DatabaseHandle db;             // the database the layout used
    OverlayNotes notes;
};

Result<LaidOutDocument> lay_out_document(std::string_view document, const svg_overlay::FontContext& context);

// True when a glyph of the texts was laid out with one of the faces.
bool draws_with(std::span<const svg_text::TextElement> texts, std::span<const fonts::FaceId> faces);

// Characters drawn with glyph 0 that their face lacks, each once, in order;
// controls, white space and the zero-width joiners never count.
std::vector<char32_t> notdef_chars(std::span<const svg_text::TextElement> texts, const fonts::FontDatabase& db);

}  // namespace vel::svg_render
