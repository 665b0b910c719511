/*
 * Finds donor fonts for characters the label font lacks, and shapes and outlines text with them.
 * LabelFallback::make builds the donor list and a sorted character map, which label_runs consults
 * to cut a piece into runs by slot. LabelFallback::shape then shapes a run with its donor, and
 * donor_glyph turns the resulting glyph ids into placed outlines. Slot k refers to donors[k - 1]
 * and slot 0 to no donor, so the donor list must keep its order once slots are handed out.
 */
#include "label_text/fallback.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "common/numeric.h"
#include "fonts/hb_outline.h"
#include "label_text/hb_shape.h"
#include "label_text/runs.h"
#include "label_text/sfnt_tables.h"
#include "overlay/label_notes.h"

namespace vel::label_text {

using fonts::make_tag;

namespace {

// Zero-width non-joiner and joiner: neither asks for a donor nor counts against one that lacks
// them.
bool is_joiner(char32_t c) { return c == 0x200C || c == 0x200D; }

// Parsed donor faces of one fallback, built once per text.
struct DonorFaces {
    std::vector<std::shared_ptr<const HbFont>> fonts;
};

}  // namespace

// Returns null when the donor's tables cannot be parsed. The variation axes depend on the weight,
// the engine and whether the face has a STAT table.
std::shared_ptr<const HbFont> donor_font(const fonts::LabelDonor& donor, float weight, fonts::PreviewEngine engine) {
    auto tables = SfntTables::parse(donor.data.span(), donor.index);
    if (!tables) return nullptr;
    auto axes = preview_axes(weight, engine, tables->has(make_tag('S', 'T', 'A', 'T')));
    return HbFont::make(donor.data, donor.index, axes);
}

// Slots are assigned in code point order, not text order, because the missing characters are
// sorted before donors are numbered.
LabelFallback LabelFallback::make(std::string_view text, const LabelFont& font) {
    LabelFallback fb;
    fb.weight = font.weight;
    fb.engine = font.engine();
    std::vector<char32_t> chars;
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = decode_utf8(text, at);
        // Control characters are skipped, so they are never looked up and get no map entry.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        if (!font.font->glyph_of(c)) chars.push_back(c);
    }
    // Sorting serves two ends: duplicates become neighbours for unique, and map is filled in the
    // order slot_of's binary search needs.
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    if (chars.empty()) return fb;
    // Answers start out null, so without a donor source every missing character is recorded with
    // slot 0.
    std::vector<std::shared_ptr<const fonts::LabelDonor>> answers(chars.size());
    if (font.context && font.context->donors) {
        float w = std::clamp(font.weight, 0.0f, 65535.0f);
        answers = font.context->donors(font.font->data(), saturating_trunc<std::uint16_t>(w), font.kind, chars);
        // Answers are matched to characters by index, so a short list is padded with nulls and a
        // long one is cut.
        answers.resize(chars.size());
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        unsigned slot = 0;
        if (const auto& d = answers[i]) {
            // Characters answered by the same donor share a slot: answers X, Y, X give slots 1, 2,
            // 1 and two donors.
            auto same = std::find_if(fb.donors.begin(), fb.donors.end(),
                                     [&](const auto& e) { return fonts::same_donor(*e, *d); });
            if (same != fb.donors.end()) {
                slot = static_cast<unsigned>(same - fb.donors.begin()) + 1;
            } else {
                fb.donors.push_back(d);
                slot = static_cast<unsigned>(fb.donors.size());
            }
        }
        fb.map.emplace_back(chars[i], slot);
    }
    return fb;
}

// No value means the character was not recorded as missing; 0 means it is missing and no donor was
// found. Callers must keep the two apart.
std::optional<unsigned> LabelFallback::slot_of(char32_t c) const {
    auto it = std::lower_bound(map.begin(), map.end(), c, [](const auto& e, char32_t v) { return e.first < v; });
    if (it == map.end() || it->first != c) return std::nullopt;
    return it->second;
}

// Gives an empty list for slot 0, an unknown slot or a donor that cannot be loaded. Offsets and
// advances come back in pixels.
std::vector<RunGlyph> LabelFallback::shape(unsigned slot, std::string_view piece, bool rtl, float size) const {
    if (slot == 0 || slot > donors.size()) return {};
    auto font = donor_font(*donors[slot - 1], weight, engine);
    if (!font) return {};
    HbBuffer buf = shape_piece(*font, piece, rtl);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    float scale = size / static_cast<float>(font->upem());
    std::vector<RunGlyph> out;
    const bool webkit = engine == fonts::PreviewEngine::WebKit;
    // Bitmap-only colour faces are not hinted: their advances keep 1/64 px.
    auto tables = SfntTables::parse(font->data().span(), font->index());
    // If the tables cannot be read this is false, and the face is treated as having outlines.
    const bool bitmap_only = tables && !tables->has(make_tag('g', 'l', 'y', 'f')) &&
                             !tables->has(make_tag('C', 'F', 'F', ' ')) && !tables->has(make_tag('C', 'F', 'F', '2'));
    // WebKit widens every glyph of a face it emboldens by one pixel.
    const float bold_offset = webkit && donors[slot - 1]->preview_emboldens ? 1.0f : 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        float advance = pos[i].x_advance * scale;
        // A glyph the shaper zeroed (a mark) stays zero: the hinted advance
        // only replaces an advance the glyph still has.
        if (webkit && pos[i].x_advance != 0) {
            // Hinted advances in WebKitGTK: the glyph's own advance is whole
            // pixels, what the shaper added (kerning) stays fractional.
            float own = static_cast<float>(hb_font_get_glyph_h_advance(font->get(), info[i].codepoint));
            // Only the glyph's own advance is hinted. At 1000 units per em and size 20, an own
            // advance of 500 shaped to 480 becomes the hinted value for 500 minus 0.4 px.
            advance = hinted_advance(static_cast<std::uint32_t>(std::max(own, 0.0f)), font->upem(), size,
                                     !bitmap_only, font->integer_ppem()) +
                      (static_cast<float>(pos[i].x_advance) - own) * scale;
            // An advance that comes out as zero is not widened.
            if (advance != 0) advance += bold_offset;
        }
        // Font y points up and pixel rows run down, hence the negated offset.
        out.push_back({slot, static_cast<std::uint16_t>(info[i].codepoint), pos[i].x_offset * scale,
                       -pos[i].y_offset * scale, advance});
    }
    return out;
}

// Works cluster by cluster, so characters shaped together are never divided between two fonts.
// Cluster values are used as byte offsets into piece.
std::vector<SubPiece> label_runs(hb_buffer_t* shaped, std::string_view piece, const LabelFallback& fallback) {
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaped, &n);
    std::vector<std::pair<std::uint32_t, bool>> clusters;  // (value, notdef)
    for (unsigned i = 0; i < n; ++i) clusters.emplace_back(info[i].cluster, info[i].codepoint == 0);
    // Right-to-left shaping delivers clusters in descending order; sorting restores text order, so
    // each cluster ends where the next begins.
    std::sort(clusters.begin(), clusters.end());
    std::vector<std::pair<std::uint32_t, bool>> merged;
    for (const auto& c : clusters) {
        // One missing glyph marks its whole cluster as missing.
        if (!merged.empty() && merged.back().first == c.first)
            merged.back().second = merged.back().second || c.second;
        else
            merged.push_back(c);
    }
    std::vector<std::shared_ptr<const HbFont>> faces(fallback.donors.size());
    // Records the attempt and not the result, so a face that failed to load is not tried again.
    // face_of needs k to be at least 1.
    std::vector<bool> read(fallback.donors.size(), false);
    auto face_of = [&](unsigned k) -> const HbFont* {
        if (!read[k - 1]) {
            read[k - 1] = true;
            // No axes are set, as the face is only asked which characters it maps.
            faces[k - 1] = HbFont::make(fallback.donors[k - 1]->data, fallback.donors[k - 1]->index, {});
        }
        return faces[k - 1].get();
    };
    std::vector<SubPiece> out;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        std::size_t start = std::min<std::size_t>(merged[i].first, piece.size());
        // Clusters 0, 3 and 4 in a 6-byte piece cover bytes 0-3, 3-4 and 4-6, each end excluded.
        std::size_t end = i + 1 < merged.size() ? std::min<std::size_t>(merged[i + 1].first, piece.size()) : piece.size();
        std::u32string text = to_u32(piece.substr(start, end - start));
        bool needs = false;
        if (fallback.engine == fonts::PreviewEngine::Blink) {
            // Blink goes by the shaping result: a cluster needs a donor only if it produced glyph
            // 0. The other branch asks whether a character is in the missing map, even with slot
            // 0.
            needs = merged[i].second;
        } else {
            for (char32_t c : text)
                if (!is_joiner(c) && fallback.slot_of(c)) needs = true;
        }
        unsigned slot = 0;
        if (needs) {
            // Takes the first donor, in text order, that covers the entire cluster. If none does,
            // the cluster keeps slot 0 and stays with the label font.
            for (char32_t c : text) {
                if (is_joiner(c)) continue;
                auto k = fallback.slot_of(c);
                if (!k || *k == 0) continue;
                const HbFont* face = face_of(*k);
                if (!face) continue;
                bool covers = std::all_of(text.begin(), text.end(), [&](char32_t ch) {
                    return is_joiner(ch) || is_white_space(ch) || face->glyph_of(ch).has_value();
                });
                if (covers) {
                    slot = *k;
                    break;
                }
            }
        }
        // Neighbouring clusters with equal slots join into one run: slots 0, 0, 1, 1, 0 give three
        // runs.
        if (!out.empty() && out.back().slot == slot)
            out.back().end = end;
        else
            out.push_back({start, end, slot});
    }
    return out;
}

std::optional<fonts::GlyphOutline> glyph_outline(const HbFont& font, std::uint32_t glyph) {
    if (glyph >= font.glyph_count()) return std::nullopt;
    return fonts::hb_glyph_outline(font.get(), glyph);
}

// Computes the pixel box from end points and control points alike. A Bezier curve stays inside the
// hull of its points, so the box may be loose but does not cut the curve.
std::optional<OutlinedGlyph> place_outline(fonts::GlyphOutline outline, float scale, float x) {
    float bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
    for (const auto& s : outline.segments) {
        using Verb = fonts::OutlineSegment::Verb;
        int points = s.verb == Verb::Move || s.verb == Verb::Line ? 1 : s.verb == Verb::Quad ? 2 : s.verb == Verb::Cubic ? 3 : 0;
        for (int i = 0; i < points; ++i) {
            bx0 = std::min(bx0, s.p[2 * i]);
            bx1 = std::max(bx1, s.p[2 * i]);
            by0 = std::min(by0, s.p[2 * i + 1]);
            by1 = std::max(by1, s.p[2 * i + 1]);
        }
    }
    // An outline without points leaves the bounds inverted, so blank glyphs such as a space give
    // no value.
    if (!(bx0 <= bx1) || !(by0 <= by1)) return std::nullopt;
    OutlinedGlyph g;
    g.outline = std::move(outline);
    g.scale = scale;
    g.x = x;
    // Only the fraction takes part in the rounding. With x = 3.25 and scaled edges at -0.75 and
    // 5.5, min_x is 3 - 1 = 2 and max_x is 3 + 6 = 9.
    float whole = std::trunc(x), fract = x - whole;
    auto whole_i = saturating_trunc<std::int32_t>(whole);
    g.min_x = whole_i + saturating_trunc<std::int32_t>(std::floor(fract + bx0 * scale));
    // Flipping y makes the highest font point the top row: by1 = 48 and by0 = -10 at scale 0.25
    // give rows -12 to 3.
    g.min_y = saturating_trunc<std::int32_t>(std::floor(-by1 * scale));
    g.max_x = whole_i + saturating_trunc<std::int32_t>(std::ceil(fract + bx1 * scale));
    g.max_y = saturating_trunc<std::int32_t>(std::ceil(-by0 * scale));
    return g;
}

bool is_colour_or_bitmap_glyph(const HbFont& font, std::uint32_t glyph) {
    hb_face_t* face = hb_font_get_face(font.get());
    // Null output arguments make HarfBuffer return just the number of layers.
    if (hb_ot_color_has_layers(face) && hb_ot_color_glyph_get_layers(face, glyph, 0, nullptr, nullptr) > 0) return true;
    auto tables = SfntTables::parse(font.data().span(), font.index());
    if (tables && tables->has(make_tag('C', 'O', 'L', 'R'))) {
        // COLR v1 paints are not listed as layers; any glyph of such a face
        // that has no outline is treated as a colour glyph below.
        auto colr = tables->table(make_tag('C', 'O', 'L', 'R'));
        // The first 16 bits of COLR are its version. From version 1 on, a glyph counts as colour
        // here only if it has no outline.
        if (colr && be_u16(*colr, 0).value_or(0) >= 1 && !glyph_outline(font, glyph)) return true;
    }
    if (hb_ot_color_has_png(face)) {
        // A face with PNG images need not have one for this glyph, so the blob's length decides.
        // The blob is a reference owned here, so its length is read before it is released.
        hb_blob_t* png = hb_ot_color_glyph_reference_png(font.get(), glyph);
        bool has = hb_blob_get_length(png) > 0;
        hb_blob_destroy(png);
        if (has) return true;
    }
    if (hb_ot_color_has_svg(face)) {
        hb_blob_t* svg = hb_ot_color_glyph_reference_svg(face, glyph);
        bool has = hb_blob_get_length(svg) > 0;
        hb_blob_destroy(svg);
        if (has) return true;
    }
    return false;
}

// Unreadable tables count as having no strike image.
bool has_strike_glyph(const HbFont& font, std::uint32_t glyph) {
    auto tables = SfntTables::parse(font.data().span(), font.index());
    return tables && has_strike_image(*tables, glyph);
}

// font is the weighted instance used for drawing and may be null. parsed is the same donor without
// axes, used for the scale and to tell what kind of glyph this is.
std::optional<OutlinedGlyph> donor_glyph(const fonts::LabelDonor& donor, const HbFont* font, std::uint16_t glyph,
                                         float size, float weight, float x) {
    auto parsed = HbFont::make(donor.data, donor.index, {});
    // Without a readable face, 1000 units per em are assumed, so size 20 gives a scale of 0.02.
    float scale = parsed ? size / static_cast<float>(parsed->upem()) : size / 1000.0f;
    bool colour = parsed && is_colour_or_bitmap_glyph(*parsed, glyph);
    std::optional<fonts::GlyphOutline> outline;
    if (!colour) {
        if (font) outline = glyph_outline(*font, glyph);
        // The donor's own outline source is asked only when the loaded font gives nothing, and its
        // answer is taken only if it would draw something.
        if (!outline && donor.outline) {
            float w = std::clamp(weight, 0.0f, 65535.0f);
            auto o = donor.outline(saturating_trunc<std::uint16_t>(w), glyph);
            if (o && fonts::outline_draws(*o)) outline = std::move(o);
        }
    }
    if (outline) {
        if (donor.preview_emboldens) overlay::note_fallback_not_bold();
        return place_outline(std::move(*outline), scale, x);
    }
    // The note is raised only when the donor has something to show for this glyph. Glyph 0 and
    // truly blank glyphs are dropped without one.
    if (glyph != 0 && parsed && (colour || glyph_outline(*parsed, glyph) || has_strike_glyph(*parsed, glyph)))
        overlay::note_glyph_not_drawn();
    return std::nullopt;
}

}  // namespace vel::label_text
