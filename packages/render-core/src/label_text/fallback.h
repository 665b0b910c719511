// Substitute faces for the characters a label face lacks: the per-text donor
// table, the choice of face per cluster, shaping with a donor and the outline
// of a donor glyph.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/fallback_donor.h"
#include "fonts/render_options.h"
#include "label_text/label_font.h"
#include "label_text/shaped_text.h"

struct hb_buffer_t;

namespace vel::label_text {

struct LabelFallback {
    std::vector<std::pair<char32_t, unsigned>> map;  // sorted by character; slot 0 = no donor
    std::vector<std::shared_ptr<const fonts::LabelDonor>> donors;
    float weight = 400;
    fonts::PreviewEngine engine = fonts::PreviewEngine::WebKit;

    static LabelFallback make(std::string_view text, const LabelFont& font);
    // Slot of a character of the map; nothing when the face has the character.
    std::optional<unsigned> slot_of(char32_t c) const;
    // Shapes a piece with donor `slot` (1-based); empty when the donor face does not read.
    std::vector<RunGlyph> shape(unsigned slot, std::string_view piece, bool rtl, float size) const;
};

struct SubPiece {
    std::size_t start = 0, end = 0;  // byte offsets into the piece
    unsigned slot = 0;
    friend bool operator==(const SubPiece&, const SubPiece&) = default;
};

// Divides a piece, already shaped with the label face into `shaped`, into
// consecutive sub-pieces with the face slot that serves each.
std::vector<SubPiece> label_runs(hb_buffer_t* shaped, std::string_view piece, const LabelFallback& fallback);

// A donor face read for drawing, with the preview's axes for the label weight.
std::shared_ptr<const HbFont> donor_font(const fonts::LabelDonor& donor, float weight, fonts::PreviewEngine engine);

struct OutlinedGlyph {
    fonts::GlyphOutline outline;  // font units, y up
    float scale = 1;              // font units -> pixels
    float x = 0;                  // fractional pen position, pixels
    // Pixel bounds relative to the glyph's origin cell (y down).
    std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// Outline of a face glyph, or nothing when the face has none.
std::optional<fonts::GlyphOutline> glyph_outline(const HbFont& font, std::uint32_t glyph);
// Pixel bounds of an outline placed at fractional x with a scale.
std::optional<OutlinedGlyph> place_outline(fonts::GlyphOutline outline, float scale, float x);

// Outline of a donor glyph; sets the notes for synthetic bold and for glyphs
// the donor has but no outline can be made of. A glyph with an image in a
// monochrome bitmap strike (EBDT, bdat) is drawn from its outline when it has
// one, as WebKitGTK never draws those strikes; without one it is noted.
std::optional<OutlinedGlyph> donor_glyph(const fonts::LabelDonor& donor, const HbFont* font, std::uint16_t glyph,
                                         float size, float weight, float x);

// True when the face draws this glyph only from colour or bitmap tables
// (COLR, sbix, CBDT, SVG).
bool is_colour_or_bitmap_glyph(const HbFont& font, std::uint32_t glyph);
// True when the face's largest EBDT or bdat strike has an image of the glyph.
bool has_strike_glyph(const HbFont& font, std::uint32_t glyph);

}  // namespace vel::label_text
