// One label line turned into positioned glyphs the way the web view lays it
// out: CSS nowrap white space, bidi levels with a left-to-right paragraph,
// WebKit's word-by-word shaping and measuring, substitute faces per cluster.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "label_text/fallback.h"
#include "label_text/label_font.h"
#include "label_text/shaped_text.h"

namespace vel::label_text {

// White-space collapsing of `white-space: nowrap` text.
std::string css_nowrap_text(std::string_view text, bool cr_is_space, bool keep_trailing_space);

// Cuts a text after characters of `break_after` and before those of
// `break_before`; the pieces concatenate to the text.
std::vector<std::string_view> webkit_runs(std::string_view text, std::span<const char32_t> break_after,
                                          std::span<const char32_t> break_before);

// The characters after and before which WebKit measures a word separately.
std::span<const char32_t> measuring_break_after();
std::span<const char32_t> measuring_break_before();
std::span<const char32_t> shaping_break_after();

struct LineSpan {
    LabelFallback fallback;
    std::string text;  // already collapsed
    const LabelFont* face = nullptr;
    float size = 0;
    float lead = 0;

    // Glyphs of a piece (a slice of `text`) in visual order.
    std::vector<RunGlyph> shape(std::string_view piece, bool rtl) const;
};

struct LineRun {
    std::size_t start = 0, end = 0;  // bytes of the span's text
    std::size_t span = 0;
    std::uint8_t level = 0;
    friend bool operator==(const LineRun&, const LineRun&) = default;
};

// Bidi embedding level of every byte of a line (paragraph level 0).
std::vector<std::uint8_t> line_levels(std::string_view text);
// Runs of equal level inside each span; never across spans.
std::vector<LineRun> cut_runs(std::span<const std::string> span_texts, std::span<const std::uint8_t> levels);

std::vector<ShapedText> shape_line(std::vector<LineSpan> spans);
ShapedText shape_label(std::string_view text, const LabelFont& face, float size);

// Records the characters of notdef clusters the face cannot map.
struct HbGlyphRef {
    std::uint32_t glyph;
    std::uint32_t cluster;
};
void note_notdef_clusters(std::string_view piece, std::span<const HbGlyphRef> glyphs, const LabelFont& face);

// UTF-8 helpers (ill-formed bytes decode as U+FFFD, one byte each).
char32_t decode_utf8(std::string_view s, std::size_t& at);
std::u32string to_u32(std::string_view s);
bool is_white_space(char32_t c);

}  // namespace vel::label_text
