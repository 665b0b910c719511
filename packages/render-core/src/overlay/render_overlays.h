// Everything drawn on top of one exported photo, in the preview's stacking
// order: boundary effects and shapes, leaders, base dots, the anchor, the
// boundary texts, the free texts and the labels on top.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "codec/image.h"
#include "fonts/font_store.h"
#include "label_text/label_font.h"
#include "logos/decode_logo.h"
#include "scene/image_records.h"
#include "scene/style_records.h"
#include "scene/warning_details.h"
#include "svg_overlay/font_context.h"

namespace vel::overlay {

inline constexpr const char* kWarnLogoUnreadable = "logo_unreadable";
inline constexpr const char* kWarnFallbackNotBold = "fallback_not_bold";
inline constexpr const char* kWarnLabelGlyphNotDrawn = "label_glyph_not_drawn";
inline constexpr const char* kWarnFontUnavailable = "font_unavailable";
inline constexpr const char* kWarnOverlayPartSkipped = "overlay_part_skipped";
inline constexpr const char* kWarnGlyphMissing = "glyph_missing";

struct OverlayWarnings {
    std::vector<std::string> warnings;  // keys in the order raised, each once
    scene::WarningDetails details;
};

// Why a photo's overlays could not be drawn.
struct OverlayError {
    enum class Kind { Font, Boundary };
    Kind kind = Kind::Boundary;
    std::string font_id;  // Font only
    std::string message;  // the parser's or the renderer's text
};

using OverlayOutcome = std::variant<OverlayWarnings, OverlayError>;

OverlayOutcome render_overlays(codec::Image& canvas, const scene::ExportImageData& image,
                               const scene::LabelStyleExport& style, const scene::AnchorStyleExport& anchor_style,
                               const fonts::FontStore& fonts, double sx, double sy, double ui,
                               const svg_overlay::FontContext& context, bool transparent,
                               const logos::LogoFileReader& logo_reader);

// The label font a style names: its two faces' bytes and family class, with
// the fallback to Inter (and its warning line) for ids that cannot be served.
struct LabelFontChoice {
    fonts::SharedBytes regular;
    fonts::SharedBytes bold;
    std::uint8_t kind = 0;
};
LabelFontChoice choose_label_font(std::string_view font_id, const fonts::FontStore& store);

}  // namespace vel::overlay
