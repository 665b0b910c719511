/*
 * Lays out a line made of one or more spans and returns, for each span, positioned glyphs and a
 * width. shape_line joins the span texts, gets a bidi level per byte, cuts runs where the level or
 * the span changes, shapes and measures each run, then places the runs in visual order. Offsets
 * passed between these steps are UTF-8 byte offsets, and decode_utf8 is what steps over
 * characters. Under WebKit a run's glyphs and its width can come from different divisions of the
 * same text; under Blink both come from one shaping.
 */
#include "label_text/runs.h"

#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "label_text/hb_shape.h"
#include "overlay/label_notes.h"

namespace vel::label_text {

using fonts::PreviewEngine;

// Reads the character at `at` and moves `at` past it; `at` must be inside the string. It moves by
// at least one byte, so loops over the text end.
char32_t decode_utf8(std::string_view s, std::size_t& at) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c0 = b(at);
    if (c0 < 0x80) {
        ++at;
        return c0;
    }
    int len = c0 >= 0xF0 && c0 <= 0xF4 ? 4 : c0 >= 0xE0 ? 3 : c0 >= 0xC2 && c0 < 0xE0 ? 2 : 0;
    // Bytes 0x80 to 0xC1 cannot start a character and have length 0; a sequence cut off by the end
    // of the string is treated the same way.
    if (len == 0 || at + len > s.size()) {
        ++at;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte. For E2 80 94 it leaves 2, and the loop
    // builds 0x80, then 0x2014.
    char32_t c = c0 & (0xFF >> (len + 1));
    for (int i = 1; i < len; ++i) {
        unsigned char ci = b(at + i);
        if ((ci & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is read again as
            // a possible start.
            ++at;
            return 0xFFFD;
        }
        c = c << 6 | (ci & 0x3F);
    }
    // Overlong forms and surrogates are ill-formed.
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += len;
    return c;
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t at = 0; at < s.size();) out.push_back(decode_utf8(s, at));
    return out;
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

std::string css_nowrap_text(std::string_view text, bool cr_is_space, bool keep_trailing_space) {
    std::string out;
    bool seen = false, pending = false;
    for (char ch : text) {
        bool white = ch == '\t' || ch == '\n' || ch == ' ' || (ch == '\r' && cr_is_space);
        if (white) {
            // White space before the first other character leaves pending false, so leading spaces
            // vanish; later runs collapse to one space.
            pending = seen;
            continue;
        }
        // With cr_is_space false, "a \r b" gives "a  b": the CR flushes the first space and is
        // then dropped, and the space after it starts a new run.
        if (pending) out.push_back(' ');
        seen = true;
        pending = false;
        // WebKit keeps a CR out of the text but lets it end a white-space run.
        if (ch != '\r') out.push_back(ch);
    }
    if (pending && keep_trailing_space) out.push_back(' ');
    return out;
}

namespace {

// U+00AD, U+200B and U+2014 are in both measuring sets, so each of them is measured as a piece of
// its own.
constexpr char32_t kMeasureAfter[] = {0x0020, 0x00A0, 0x002D, 0x003F, 0x00AD, 0x2000, 0x2001, 0x2002,
                                      0x2003, 0x2004, 0x2005, 0x2006, 0x2008, 0x2009, 0x200A, 0x200B,
                                      0x2010, 0x2012, 0x2013, 0x2014, 0x2026, 0x2027, 0x205F};
constexpr char32_t kMeasureBefore[] = {0x00AD, 0x00B4, 0x200B, 0x2014};
constexpr char32_t kShapeAfter[] = {0x0020, 0x00A0};

bool contains(std::span<const char32_t> set, char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); }

// Controls, the zero-width joiner and non-joiner, and white space have no visible shape, so a face
// without them is not reported as lacking a character.
bool exempt_from_missing(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200C || c == 0x200D || is_white_space(c);
}

}  // namespace

std::span<const char32_t> measuring_break_after() { return kMeasureAfter; }
std::span<const char32_t> measuring_break_before() { return kMeasureBefore; }
std::span<const char32_t> shaping_break_after() { return kShapeAfter; }

// The pieces are views into `text`, in logical order, and cover it without gaps. A break-after
// character stays at the end of its piece: "a-b c" gives "a-", "b ", "c" with the measuring sets
// and "a-b ", "c" with the shaping set.
std::vector<std::string_view> webkit_runs(std::string_view text, std::span<const char32_t> break_after,
                                          std::span<const char32_t> break_before) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, at = 0;
    char32_t prev = 0;
    bool first = true;
    while (at < text.size()) {
        std::size_t here = at;
        char32_t c = decode_utf8(text, at);
        // The first character never causes a break, which would push an empty piece.
        if (!first && (contains(break_after, prev) || contains(break_before, c))) {
            pieces.push_back(text.substr(start, here - start));
            start = here;
        }
        first = false;
        prev = c;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// Reports the characters behind .notdef glyphs. A glyph only knows where its cluster starts, so
// the cluster's end is taken from the next larger start among all glyphs.
void note_notdef_clusters(std::string_view piece, std::span<const HbGlyphRef> glyphs, const LabelFont& face) {
    std::vector<std::uint32_t> all, bad;
    for (const auto& g : glyphs) {
        all.push_back(g.cluster);
        if (g.glyph == 0) bad.push_back(g.cluster);
    }
    if (bad.empty()) return;
    auto uniq = [](std::vector<std::uint32_t>& v) {
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    // Right-to-left output lists clusters in descending order, and several glyphs can share one,
    // so both lists are sorted and made unique before the search.
    uniq(all);
    uniq(bad);
    std::u32string missing;
    for (std::uint32_t b : bad) {
        auto next = std::upper_bound(all.begin(), all.end(), b);
        // With clusters 0, 3 and 5 in an 8-byte piece, a .notdef at 3 covers bytes 3 and 4, and
        // one at 5 runs to the end.
        std::size_t end = next == all.end() ? piece.size() : std::min<std::size_t>(*next, piece.size());
        if (b >= end) continue;
        std::string_view text = piece.substr(b, end - b);
        for (std::size_t at = 0; at < text.size();) {
            char32_t c = decode_utf8(text, at);
            // A cluster can mix characters, so those the face does map are left out of the report.
            if (exempt_from_missing(c) || face.font->glyph_of(c)) continue;
            missing.push_back(c);
        }
    }
    overlay::note_notdef(missing);
}

namespace {

// Gives a glyph's advance in pixels. For 1000 units per em at 16 px, a nominal advance of 600
// kerned to 580 gives 600 * 0.016 - 0.32 = 9.28 under Blink. WebKit hints the 600 to 10 px first
// and gives 9.68, before any tracking.
float label_advance(const LabelFont& face, std::uint32_t glyph, hb_position_t x_advance, float size, bool space) {
    const auto& m = face.metrics;
    float scale = size / static_cast<float>(m.upem);
    float base = static_cast<float>(shaper_base_advance(face, glyph));
    float nominal = static_cast<float>(face_nominal_advance(face, glyph));
    // The extent cancels out below, so both branches amount to nominal * scale and differ only in
    // float rounding.
    float extent = static_cast<float>(m.ascender - m.descender);
    // The face's own advance replaces the shaper's; what the shaper added
    // (kerning, tracking) stays.
    float nominal_px = extent != 0 ? nominal * ((extent / static_cast<float>(m.upem) * size) / extent)
                                   : nominal * scale;
    // WebKitGTK lays glyphs out with hinted advances: whole pixels.
    if (face.engine() == PreviewEngine::WebKit) {
        if (x_advance == 0) return 0;  // zeroed by the shaper (a mark): nothing to hint
        nominal_px = hinted_advance(static_cast<std::uint32_t>(nominal), m.upem, size, true,
                                    face.font->integer_ppem());
        // WebKitGTK tracks every glyph but the space by the normal track at
        // the CSS pixel size taken as points, unrounded.
        if (!space && face.tracking) {
            if (auto t = face.tracking(size)) nominal_px += *t * scale;
        }
    }
    return (static_cast<float>(x_advance) - base) * scale + nominal_px;
}

// Shapes text with the label face alone, reports what it lacks and returns glyphs in visual order,
// with offsets and advances in pixels.
std::vector<RunGlyph> shape_with_label_face(const LabelFont& face, std::string_view piece, bool rtl, float size) {
    HbBuffer buf = shape_piece(*face.font, piece, rtl);
    auto glyphs = glyph_refs(buf.get());
    note_notdef_clusters(piece, glyphs, face);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    float scale = size / static_cast<float>(face.font->upem());
    std::vector<RunGlyph> out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        RunGlyph g;
        g.slot = 0;
        g.glyph = static_cast<std::uint16_t>(info[i].codepoint);
        g.dx = static_cast<float>(pos[i].x_offset) * scale;
        // HarfBuzz offsets grow upward while label coordinates grow downward, hence the sign.
        g.dy = -static_cast<float>(pos[i].y_offset) * scale;
        // Clusters are byte offsets into the piece, so the byte there tells whether the glyph came
        // from a space, which takes no tracking.
        bool space = info[i].cluster < piece.size() && piece[info[i].cluster] == ' ';
        g.advance = label_advance(face, info[i].codepoint, pos[i].x_advance, size, space);
        out.push_back(g);
    }
    return out;
}

void append(std::vector<RunGlyph>& to, std::vector<RunGlyph> more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// Returns the glyphs of one piece in visual order by one of three ways: the character map alone,
// the label face alone, or the label face mixed with donors.
std::vector<RunGlyph> LineSpan::shape(std::string_view piece, bool rtl) const {
    std::vector<RunGlyph> out;
    if (!face->has_shaper) {
        float upem = static_cast<float>(face->metrics.upem);
        for (std::size_t at = 0; at < piece.size();) {
            char32_t c = decode_utf8(piece, at);
            auto g = face->font->glyph_of(c);
            if (!g && !exempt_from_missing(c)) overlay::note_notdef(std::u32string(1, c));
            std::uint32_t id = g.value_or(0);
            out.push_back({0, static_cast<std::uint16_t>(id), 0, 0,
                           static_cast<float>(face_nominal_advance(*face, id)) * size / upem});
        }
        // HarfBuzz already returns right-to-left glyphs in visual order; this path emits them in
        // logical order and has to turn them itself.
        if (rtl) std::reverse(out.begin(), out.end());
        return out;
    }
    if (fallback.donors.empty()) return shape_with_label_face(*face, piece, rtl, size);
    // This first shaping only decides which face serves each stretch. Every stretch is then shaped
    // again on its own, so nothing from this buffer is drawn.
    HbBuffer buf = shape_piece(*face->font, piece, rtl);
    auto subs = label_runs(buf.get(), piece, fallback);
    // Sub-pieces come in text order, but the glyphs are appended left to right, so the last one
    // goes first in a right-to-left run.
    if (rtl) std::reverse(subs.begin(), subs.end());
    for (const auto& s : subs) {
        std::string_view text = piece.substr(s.start, s.end - s.start);
        if (s.slot == 0)
            append(out, shape_with_label_face(*face, text, rtl, size));
        else
            append(out, fallback.shape(s.slot, text, rtl, size));
    }
    return out;
}

// Gives one bidi level per UTF-8 byte of the line. ICU works on UTF-16, so the text is converted
// and the levels are mapped back through unit_byte.
std::vector<std::uint8_t> line_levels(std::string_view text) {
    std::vector<std::uint8_t> levels(text.size(), 0);
    if (text.empty()) return levels;
    std::u16string u16;
    std::vector<std::size_t> unit_byte;  // byte offset where each UTF-16 unit's character starts
    std::vector<std::size_t> char_bytes;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t start = at;
        char32_t c = decode_utf8(text, at);
        if (c > 0xFFFF) {
            // 0xD7C0 is 0xD800 with the 0x10000 offset already taken off: U+1F600 gives 0xD7C0 +
            // 0x7D = 0xD83D and 0xDE00.
            u16.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
            unit_byte.push_back(start);
            unit_byte.push_back(start);
        } else {
            u16.push_back(static_cast<char16_t>(c));
            unit_byte.push_back(start);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), ubidi_close);
    // Paragraph level 0 fixes a left-to-right base direction whatever the first strong character
    // is. If ICU fails, the levels stay 0 and the line is laid out left to right.
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(u16.data()), static_cast<int32_t>(u16.size()), 0,
                  nullptr, &status);
    if (U_FAILURE(status)) return levels;
    const UBiDiLevel* lv = ubidi_getLevels(bidi.get(), &status);
    if (U_FAILURE(status) || !lv) return levels;
    for (std::size_t i = 0; i < u16.size(); ++i) {
        std::size_t from = unit_byte[i];
        std::size_t to = i + 1 < u16.size() ? unit_byte[i + 1] : text.size();
        // For a surrogate pair the first unit has an empty range, as both units share a start, and
        // the second fills all bytes of the character.
        for (std::size_t b = from; b < to; ++b) levels[b] = lv[i];
    }
    return levels;
}

// `levels` covers the joined span texts, so it needs one entry for each of their bytes. Runs end
// at span borders even where the level continues: "ab" and "cd" at level 0 make two runs. Offsets
// in a run are relative to its own span.
std::vector<LineRun> cut_runs(std::span<const std::string> span_texts, std::span<const std::uint8_t> levels) {
    std::vector<LineRun> runs;
    std::size_t base = 0;
    for (std::size_t s = 0; s < span_texts.size(); ++s) {
        const std::string& t = span_texts[s];
        std::size_t at = 0;
        while (at < t.size()) {
            std::size_t start = at;
            std::uint8_t level = levels[base + at];
            decode_utf8(t, at);
            while (at < t.size() && levels[base + at] == level) decode_utf8(t, at);
            runs.push_back({start, at, s, level});
        }
        base += t.size();
    }
    return runs;
}

namespace {

float advance_sum(const std::vector<RunGlyph>& glyphs) {
    float w = 0;
    for (const auto& g : glyphs) w += g.advance;
    return w;
}

struct MeasuredRun {
    std::vector<RunGlyph> glyphs;
    float width = 0;
};

// Blink takes the width from the glyphs it draws. WebKit shapes for drawing in pieces that end at
// spaces, but sums the width over the finer measuring pieces.
MeasuredRun shape_and_measure(const LineSpan& span, std::string_view t, bool rtl) {
    MeasuredRun r;
    if (span.face->engine() == PreviewEngine::Blink) {
        r.glyphs = span.shape(t, rtl);
        r.width = advance_sum(r.glyphs);
        return r;
    }
    auto shaping = webkit_runs(t, shaping_break_after(), {});
    auto measuring = webkit_runs(t, measuring_break_after(), measuring_break_before());
    std::vector<std::vector<RunGlyph>> lists;
    for (auto p : shaping) lists.push_back(span.shape(p, rtl));
    // Glyphs within each piece are already in visual order; in a right-to-left run the pieces
    // themselves must be turned as well.
    if (rtl) std::reverse(lists.begin(), lists.end());
    for (auto& l : lists) append(r.glyphs, std::move(l));
    // Both divisions cover the same text, so equal pieces mean equal glyphs and the second shaping
    // can be skipped.
    bool same = shaping.size() == measuring.size() && std::equal(shaping.begin(), shaping.end(), measuring.begin());
    if (same) {
        r.width = advance_sum(r.glyphs);
    } else {
        // For "a-b" the drawn piece is whole but "a-" and "b" are measured apart, so kerning
        // between the hyphen and the b moves the glyph without changing the width.
        for (auto p : measuring) r.width += advance_sum(span.shape(p, rtl));
    }
    return r;
}

}  // namespace

std::vector<ShapedText> shape_line(std::vector<LineSpan> spans) {
    std::vector<ShapedText> out(spans.size());
    std::string line;
    std::vector<std::string> texts;
    for (const auto& s : spans) {
        line += s.text;
        texts.push_back(s.text);
    }
    if (!line.empty()) overlay::note_label_text_drawn();
    // Levels are resolved over the joined line, since the text of one span can affect the
    // direction of its neighbours.
    auto levels = line_levels(line);
    auto runs = cut_runs(texts, levels);

    std::vector<MeasuredRun> measured;
    std::vector<float> span_width(spans.size(), 0.0f);
    for (const auto& r : runs) {
        const LineSpan& s = spans[r.span];
        measured.push_back(shape_and_measure(s, std::string_view(s.text).substr(r.start, r.end - r.start), r.level & 1));
        span_width[r.span] += measured.back().width;
    }
    // Start of each span when the spans follow one another in logical order. With leads 0 and 4
    // and widths 30 and 20, the starts are 0 and 34.
    std::vector<float> span_x(spans.size(), 0.0f);
    for (std::size_t i = 0; i < spans.size(); ++i)
        span_x[i] = i == 0 ? spans[0].lead : span_x[i - 1] + span_width[i - 1] + spans[i].lead;

    std::vector<UBiDiLevel> run_levels;
    for (const auto& r : runs) run_levels.push_back(r.level);
    std::vector<int32_t> order(runs.size());
    // Each entry of `order` is the logical run to draw at that visual place: levels 0, 1, 1, 0
    // give 0, 2, 1, 3.
    if (!runs.empty()) ubidi_reorderVisual(run_levels.data(), static_cast<int32_t>(runs.size()), order.data());

    std::vector<std::vector<unsigned>> slots(spans.size());
    std::vector<bool> started(spans.size(), false);
    float pen = 0;
    for (int32_t idx : order) {
        const LineRun& r = runs[static_cast<std::size_t>(idx)];
        const MeasuredRun& m = measured[static_cast<std::size_t>(idx)];
        // The lead is added once per span, before whichever of its runs comes first visually.
        if (!started[r.span]) {
            started[r.span] = true;
            pen += spans[r.span].lead;
        }
        // Glyph positions are given relative to the span's logical start, so a span moved by
        // reordering carries the shift in its glyphs, and d can be negative.
        float d = pen - span_x[r.span];
        float cursor = 0;
        for (const auto& g : m.glyphs) {
            out[r.span].glyphs.push_back({g.glyph, d + cursor + g.dx, g.dy});
            slots[r.span].push_back(g.slot);
            cursor += g.advance;
        }
        // The pen moves by the measured width, not by the cursor, so under WebKit the next run
        // starts where the measured text ends.
        pen += m.width;
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        out[i].width = span_width[i];
        bool any_donor = std::any_of(slots[i].begin(), slots[i].end(), [](unsigned s) { return s != 0; });
        // Slots and donors are filled in only when some glyph uses a donor; otherwise both stay
        // empty and the label face serves the whole span.
        if (any_donor) {
            out[i].slots = std::move(slots[i]);
            out[i].donors = std::move(spans[i].fallback.donors);
        }
    }
    return out;
}

ShapedText shape_label(std::string_view text, const LabelFont& face, float size) {
    std::vector<LineSpan> spans(1);
    // Donors are chosen from the whole text before shaping, as LineSpan::shape uses them only if
    // they are already in the span.
    spans[0].fallback = LabelFallback::make(text, face);
    spans[0].text = std::string(text);
    spans[0].face = &face;
    spans[0].size = size;
    spans[0].lead = 0;
    // shape_line returns one result per span even for empty text, so front() is there to take.
    return std::move(shape_line(std::move(spans)).front());
}

}  // namespace vel::label_text
