/*
 * Copies the render options out of the export's font context and wraps its substitute-face lookup
 * in a callback that holds a reference to that context.
 */
#include "label_text/font_context_bridge.h"

#include "svg_overlay/substitute_faces.h"

namespace vel::label_text {

LabelContext label_context_of(const svg_overlay::FontContext& ctx) {
    LabelContext out;
    out.options = ctx.options;
    out.donors = [&ctx](const fonts::SharedBytes& face, std::uint16_t weight, std::uint8_t kind,
                        std::span<const char32_t> chars) {
        return svg_overlay::label_donors(ctx, face, weight, kind, chars);
    };
    return out;
}

}  // namespace vel::label_text
