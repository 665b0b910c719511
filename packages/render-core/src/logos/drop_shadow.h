// The preview's drop shadow under a logo, and compositing of RGBA tiles.
#pragma once

#include <cstdint>

#include "codec/image.h"
#include "fonts/render_options.h"

namespace vel::logos {

// A logo with its shadow; the logo's top-left corner lies at (left, top) inside it.
struct LogoTile {
    codec::Image image;
    std::int32_t left = 0;
    std::int32_t top = 0;
};

// `logo` is straight alpha at its final size; `ui` the UI scale.
LogoTile logo_with_drop_shadow(fonts::PreviewEngine engine, const codec::Image& logo, double ui);

// Composites `image` with its top-left corner at canvas (x, y), scaled by
// opacity (clamped to 0..1). Parts outside the canvas are clipped.
void blit_logo(codec::Image& canvas, const codec::Image& image, std::int32_t x, std::int32_t y,
               float opacity);

}  // namespace vel::logos
