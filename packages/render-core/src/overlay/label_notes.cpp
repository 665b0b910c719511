/*
 * Keeps a thread-local record that the note functions add to without locking, that
 * reset_label_notes replaces with an empty one and that take_label_notes moves out.
 */
#include "overlay/label_notes.h"

#include <algorithm>
#include <utility>

namespace vel::overlay {

namespace {
thread_local LabelNotes tls_notes;
}

LabelNotes& label_notes() { return tls_notes; }

void reset_label_notes() { tls_notes = LabelNotes{}; }

// The exchange moves the filled record out and stores an empty one in its place, so a second take
// without new notes returns empty lists and clear flags.
LabelNotes take_label_notes() { return std::exchange(tls_notes, LabelNotes{}); }

void note_part_skipped(std::string_view name) {
    auto& parts = tls_notes.skipped_parts;
    if (std::find(parts.begin(), parts.end(), name) == parts.end()) parts.emplace_back(name);
}

void note_notdef(std::u32string_view chars) {
    // Few distinct characters per photo: a linear search is enough.
    for (char32_t c : chars)
        if (tls_notes.missing_chars.find(c) == std::u32string::npos) tls_notes.missing_chars.push_back(c);
}

void note_fallback_not_bold() { tls_notes.fallback_not_bold = true; }
void note_glyph_not_drawn() { tls_notes.glyph_not_drawn = true; }
void note_label_text_drawn() { tls_notes.label_text_drawn = true; }

}  // namespace vel::overlay
