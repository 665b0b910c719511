/*
 * Runs HarfBuzz over one piece of text in a buffer of its own, then hands the shaped buffer's
 * glyph ids and cluster offsets out as plain pairs.
 */
#include "label_text/hb_shape.h"

namespace vel::label_text {

HbBuffer shape_piece(const HbFont& font, std::string_view piece, bool rtl) {
    HbBuffer buf(hb_buffer_create());
    hb_buffer_add_utf8(buf.get(), piece.data(), static_cast<int>(piece.size()), 0, static_cast<int>(piece.size()));
    hb_buffer_set_direction(buf.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    static const hb_language_t kLanguage = hb_language_from_string("en", -1);
    hb_buffer_set_language(buf.get(), kLanguage);
    // Fills in only the properties still unset, here the script, so direction and language have to
    // be set before this call.
    hb_buffer_guess_segment_properties(buf.get());
    hb_shape(font.get(), buf.get(), nullptr, 0);
    return buf;
}

std::vector<HbGlyphRef> glyph_refs(hb_buffer_t* buf) {
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    std::vector<HbGlyphRef> out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) out.push_back({info[i].codepoint, info[i].cluster});
    return out;
}

}  // namespace vel::label_text
