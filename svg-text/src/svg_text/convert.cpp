/*
 * Runs layout and then flattening on one text element, in that order because flatten reads the
 * spans just stored in text.layouted; a false return after layout has succeeded leaves the spans
 * and boxes already written in the element.
 */
#include "svg_text/convert.h"

#include "svg_text/layout.h"

namespace vel::svg_text {

bool convert(TextElement& text, const FontResolver& resolver, DatabaseHandle& db, bool blink_metrics,
             FragmentIds& ids) {
    auto laid_out = layout_text(text, resolver, db, blink_metrics);
    if (!laid_out) return false;
    text.layouted = std::move(laid_out->spans);
    text.bounding_box = laid_out->bounding_box;
    text.abs_bounding_box = laid_out->bounding_box.mapped(text.abs_transform);
    // An empty handle has to stop here, since the next line dereferences it.
    if (!text.abs_bounding_box || !db) return false;
    auto flat = flatten(text, *db, ids);
    if (!flat) return false;
    text.stroke_bounding_box = flat->stroke_bounding_box;
    text.abs_stroke_bounding_box = flat->stroke_bounding_box.mapped(text.abs_transform);
    text.flattened = std::move(flat->group);
    return text.abs_stroke_bounding_box.has_value();
}

}  // namespace vel::svg_text
