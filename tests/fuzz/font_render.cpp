// A user's font file drawn as SVG text, the way an export draws a label in a
// custom font: face loading, shaping, and outline, COLR, SVG-table and bitmap
// glyph flattening, all over the hostile bytes.
#include <vector>

#include "support/fake_donor.h"
#include "fuzz_target.h"
#include "codec/image.h"
#include "svg_overlay/font_context.h"
#include "svg_render/render.h"
#include "svg_text/colr.h"

VEL_FUZZ_TARGET(font_render) {
    using namespace vel;
    static const bool quiet = [] {
        svg_text::set_colr_console([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    static const char doc[] =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"32\">"
        "<text x=\"2\" y=\"20\" font-size=\"16\" font-family=\"VelmorantCustom-f\">Ab1 \xC3\xA9\xF0\x9F\x98\x80"
        "<tspan font-weight=\"700\" letter-spacing=\"1\">fi\xE2\x80\x8D</tspan></text></svg>";
    fonts::FontStore store;
    store.add("custom:f", fonts::SharedBytes(std::vector<std::uint8_t>(data, data + size)));
    const auto context = svg_overlay::FontContext::make(store, test::FakeDonor::empty_host(), fonts::RenderOptions{});
    auto canvas = codec::Image::blank(64, 32);
    (void)svg_render::render_svg_overlay(canvas, doc, 0, 0, 64, 32, context);
    return 0;
}
