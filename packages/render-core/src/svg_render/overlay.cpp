#include "svg_render/render.h"
#include "svg_render/svg_tree.h"

namespace vel::svg_render {

Result<OverlayNotes> render_svg_overlay(raster::RgbaImage& canvas, std::string_view document, std::int32_t dx,
                                        std::int32_t dy, std::uint32_t width, std::uint32_t height,
                                        const svg_overlay::FontContext& /*context*/) {
    OverlayNotes notes;
    if (width == 0 || height == 0) return notes;
    VEL_TRY(auto xml, XmlTree::parse(document));
    VEL_TRY(auto tree, SvgTree::load(xml.serialise()));
    VEL_TRY(auto pixmap, render_tree(tree, width, height));
    alpha_blit(canvas, pixmap, dx, dy);
    return notes;
}

}  // namespace vel::svg_render
