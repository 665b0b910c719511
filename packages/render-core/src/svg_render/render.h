// Turning overlay SVG documents into pixels on the export canvas. Documents with
// text are laid out by our own SVG text layout (svg-text/), everything is
// rasterised by librsvg into a premultiplied pixmap, and alpha_blit is the one
// compositing rule that puts a pixmap onto the straight-alpha canvas.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "codec/image.h"
#include "common/result.h"
#include "svg_overlay/font_context.h"

namespace vel::svg_render {

// 8-bit premultiplied RGBA, rows top to bottom; transparent when created.
struct Pixmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, order R, G, B, A
};

struct OverlayNotes {
    // Characters drawn with the missing glyph that the face in use lacks, each
    // once, in order of first appearance.
    std::vector<char32_t> missing_chars;
    // Some text was laid out with a substitute face the preview draws with
    // synthetic bold.
    bool drew_emboldened = false;
};

// Renders a document containing text at width x height pixels and composites it
// with its top left corner at (dx, dy).
Result<OverlayNotes> render_svg_overlay(codec::Image& canvas, std::string_view document, std::int32_t dx,
                                        std::int32_t dy, std::uint32_t width, std::uint32_t height,
                                        const svg_overlay::FontContext& context);

// The same for documents without text: no fonts, no notes.
Result<void> render_svg_shapes(codec::Image& canvas, std::string_view document, std::int32_t dx,
                               std::int32_t dy, std::uint32_t width, std::uint32_t height);

// Source-over of a premultiplied pixmap onto the straight-alpha canvas at (dx, dy),
// clipped to the canvas.
void alpha_blit(codec::Image& canvas, const Pixmap& pixmap, std::int32_t dx, std::int32_t dy);

}  // namespace vel::svg_render
