// One SVG-table glyph document (possibly gzipped) reduced to the glyph's
// element: the first byte picks the glyph id.
#include <span>

#include "fuzz_target.h"
#include "svg_text/bitmap_glyph.h"
#include "svg_text/svg_glyph.h"

VEL_FUZZ_TARGET(svg_glyph_doc) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> doc(data + 1, size - 1);
    (void)vel::svg_text::inline_glyph_document(doc, data[0] % 4, "g");
    (void)vel::svg_text::gunzip(doc, 1u << 20);
    (void)vel::svg_text::png_size(doc);
    return 0;
}
