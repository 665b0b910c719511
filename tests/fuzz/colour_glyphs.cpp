// The colour-glyph readers over a hostile font: COLR painting, SVG-table
// documents and sbix/CBDT bitmaps, for the first glyphs of the face.
#include <string_view>
#include <vector>

#include "font_db/font_face.h"
#include "fuzz_target.h"
#include "svg_text/bitmap_glyph.h"
#include "svg_text/colr.h"
#include "svg_text/svg_glyph.h"

VEL_FUZZ_TARGET(colour_glyphs) {
    using namespace vel;
    static const bool quiet = [] {
        svg_text::set_colr_console([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    auto face = fonts::FontFace::parse(fonts::SharedBytes(std::vector<std::uint8_t>(data, data + size)), 0);
    if (!face) return 0;
    for (std::uint16_t g = 0; g < 6; ++g) {
        (void)svg_text::paint_colr_glyph(*face, g, "f");
        if (auto doc = svg_text::svg_glyph_document(*face, g)) (void)svg_text::inline_glyph_document(*doc, g, "f");
        if (auto b = svg_text::read_bitmap_glyph(*face, g)) (void)b;
    }
    return 0;
}
