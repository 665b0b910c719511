// Shaping one piece of label text in a fresh HarfBuzz buffer.
#pragma once

#include <hb.h>

#include <memory>
#include <string_view>
#include <vector>

#include "label_text/label_font.h"
#include "label_text/runs.h"

namespace vel::label_text {

struct HbBufferFree {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferFree>;

// Direction from the bidi level, no features, script guessed from the text;
// the language is fixed so that results never follow the machine's locale.
HbBuffer shape_piece(const HbFont& font, std::string_view piece, bool rtl);

std::vector<HbGlyphRef> glyph_refs(hb_buffer_t* buf);

}  // namespace vel::label_text
