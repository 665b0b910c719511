// Points of interest on the export canvas: leaders (pass 0), base dots
// (pass 1) and labels (pass 2: boxed, minimal or icon badge), plus the pieces
// the anchor shares with them (base dot, box shadow, stems, address badge).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/image.h"
#include "fonts/render_options.h"
#include "label_text/label_font.h"
#include "label_text/shaped_text.h"
#include "raster/colour.h"
#include "scene/image_records.h"
#include "scene/style_records.h"

namespace vel::overlay {

// The colours and alphas every label look uses.
struct LabelColours {
    raster::Rgb bg, text, border;
    std::uint8_t opacity_alpha = 0;
    std::uint8_t bg_alpha = 0;
    double bg_opacity = 0;  // bg_opacity when set, else opacity
};
LabelColours label_colours(const scene::LabelStyleExport& style);

raster::PackedColour packed(raster::Rgb c, std::uint8_t alpha);

// The largest overlay tile drawn through the SVG renderer; a tile beyond it
// (only reachable with absurd scales) is skipped like a failed render.
inline constexpr std::uint64_t kMaxTileSide = 1u << 15;
inline constexpr std::uint64_t kMaxTilePixels = 1ull << 26;
bool tile_fits(std::uint64_t width, std::uint64_t height);

struct BaseDotShadow {
    float offset = 0, blur = 0, opacity = 0;
};
inline constexpr BaseDotShadow kPoiDotShadow{1.0f, 3.0f, 0.5f};
inline constexpr BaseDotShadow kAnchorDotShadow{1.0f, 4.0f, 0.4f};

struct PoiPoints {
    std::int32_t bx = 0, by = 0, lx = 0, ly = 0;
    bool moved = false;
};
PoiPoints poi_points(const scene::ExportPoi& poi, double sx, double sy);

struct MinimalLabelLayout {
    label_text::ShapedText name;
    float name_width = 0;
    std::optional<label_text::ShapedText> distance;
    float distance_width = 0;
    float distance_size = 0;
    float gap = 0;
    float total_width = 0;
};
MinimalLabelLayout minimal_label_layout(const scene::ExportPoi& poi, const scene::LabelStyleExport& style,
                                        const label_text::LabelFaces& faces, float size, double ui);

// The distance text of a label, or nothing when distances are hidden.
std::optional<std::string> distance_text_of(const scene::ExportPoi& poi, const scene::LabelStyleExport& style);

void draw_poi(double sx, double sy, double ui, codec::Image& canvas, const scene::ExportPoi& poi,
              const scene::LabelStyleExport& style, const label_text::LabelFaces& faces, int pass);

void draw_base_dot(codec::Image& canvas, fonts::PreviewEngine engine, const scene::LabelStyleExport& style,
                   BaseDotShadow shadow, float x, float y, double ui);

void draw_label_box_shadow_at(codec::Image& canvas, fonts::PreviewEngine engine, float x, float w,
                              std::int32_t y, std::uint32_t h, float radius, double ui, double bg_opacity);

void draw_anchor_stem(codec::Image& canvas, std::int32_t x, std::int32_t y1, std::int32_t y2,
                      const scene::LabelStyleExport& style, double ui);

void draw_marker_stem_and_badge(codec::Image& canvas, const scene::ExportAnchor& anchor, std::int32_t ax,
                                std::int32_t ay, const scene::LabelStyleExport& style,
                                const label_text::LabelFaces& faces, double sy, double ui);

// The icon document of a badge, or nothing when the path data has characters
// other than the few absolute commands the icon set uses.
std::optional<std::string> icon_svg(std::string_view symbol_d, raster::Rgb stroke, double opacity);

}  // namespace vel::overlay
