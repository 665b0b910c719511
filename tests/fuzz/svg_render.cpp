// An SVG document drawn onto a small canvas, as logos and overlay documents
// are: without fonts, then through the text path with the built-in faces.
#include <string_view>

#include "support/fake_donor.h"
#include "fuzz_target.h"
#include "codec/image.h"
#include "svg_overlay/font_context.h"
#include "svg_render/render.h"

VEL_FUZZ_TARGET(svg_render) {
    using namespace vel;
    static const svg_overlay::FontContext context =
        svg_overlay::FontContext::make(fonts::FontStore{}, test::FakeDonor::empty_host(), fonts::RenderOptions{});
    const std::string_view doc(reinterpret_cast<const char*>(data), size);
    auto canvas = codec::Image::blank(48, 32);
    (void)svg_render::render_svg_shapes(canvas, doc, 2, 3, 40, 24);
    (void)svg_render::render_svg_overlay(canvas, doc, -4, 1, 40, 24, context);
    return 0;
}
