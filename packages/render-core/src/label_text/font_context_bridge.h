// The label engine's view of the export's font context: its render options
// and its substitute faces (label_donors).
#pragma once

#include "label_text/label_font.h"
#include "svg_overlay/font_context.h"

namespace vel::label_text {

// The context must outlive the answer (it is borrowed, as faces borrow it).
LabelContext label_context_of(const svg_overlay::FontContext& ctx);

}  // namespace vel::label_text
