// The entry of the SVG text layout for one resolved text element: lay it out,
// keep the laid-out spans and boxes, and flatten it into drawing nodes.
#pragma once

#include "svg_text/flatten.h"
#include "svg_text/font_resolver.h"
#include "svg_text/text_element.h"

namespace vel::svg_text {

// True when the element was laid out and flattened; its output fields are
// then set. A false element draws nothing.
bool convert(TextElement& text, const FontResolver& resolver, DatabaseHandle& db, bool blink_metrics,
             FragmentIds& ids);

}  // namespace vel::svg_text
