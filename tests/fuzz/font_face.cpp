// Loading a user's font file: the face directory, typed table reads, variable
// axes and the HarfBuzz face built over the same bytes.
#include <span>
#include <vector>

#include "font_db/font_database.h"
#include "font_db/font_face.h"
#include "font_db/sfnt.h"
#include "fuzz_target.h"

VEL_FUZZ_TARGET(font_face) {
    using namespace vel::fonts;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint32_t faces = face_count(bytes);
    const SharedBytes shared(std::vector<std::uint8_t>(data, data + size));
    // The count comes from the input itself, so at most two faces are tried to keep a single run
    // short.
    for (std::uint32_t index = 0; index < faces && index < 2; ++index) {
        auto sfnt = SfntFace::parse(bytes, index);
        if (!sfnt) continue;
        (void)sfnt->names();
        (void)sfnt->mac_style();
        auto face = FontFace::parse(shared, index);
        if (!face) continue;
        // Each axis goes to its maximum first, so the metric and glyph calls below work on a
        // varied face rather than the default one.
        for (const auto& axis : face->axes()) face->set_variation(axis.tag, axis.max);
        (void)face->ascender();
        (void)face->descender();
        (void)face->metrics_variation(make_tag('h', 'a', 's', 'c'));
        for (char32_t c : {U'A', U'g', U' ', U'\u00e9', U'\U0001F600'})
            if (auto g = face->glyph_index(c)) (void)face->glyph_y_max(*g);
    }
    // Loads the whole input again through the database, even when no face could be parsed above.
    FontDatabase db;
    (void)db.load_font_data(shared);
    return 0;
}
