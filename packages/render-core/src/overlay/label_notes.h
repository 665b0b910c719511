// Per-thread notes gathered while one photo's overlays are drawn. The text
// engines write them; the overlay entry resets them before a photo and takes
// them afterwards to make the photo's warning keys. Each photo is drawn wholly
// on one worker thread, so notes of photos drawn at once never mix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vel::overlay {

struct LabelNotes {
    std::vector<std::string> skipped_parts;  // part names, each once, in first-noted order
    std::u32string missing_chars;            // characters, each once, in first-noted order
    bool fallback_not_bold = false;  // a substitute face the preview shows with synthetic bold was used
    bool glyph_not_drawn = false;    // a substitute face had the glyph but no outline could be made
    bool label_text_drawn = false;   // a label line with at least one character was shaped

    friend bool operator==(const LabelNotes&, const LabelNotes&) = default;
};

// This thread's notes.
LabelNotes& label_notes();

// Empties both lists and clears the flags.
void reset_label_notes();

// Returns this thread's notes and leaves empty ones behind.
LabelNotes take_label_notes();

// Adds a part name unless it is already noted.
void note_part_skipped(std::string_view name);

// Adds each character unless it is already noted (order of first appearance).
void note_notdef(std::u32string_view chars);

void note_fallback_not_bold();
void note_glyph_not_drawn();
void note_label_text_drawn();

}  // namespace vel::overlay
