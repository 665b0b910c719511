// Free texts and boundary texts of a photo as BoundaryText items. Written over
// any record with the scene's field names, so the scene records and test
// records both fit.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "svg_overlay/documents.h"

namespace vel::svg_overlay {

namespace detail {

template <class T>
bool fill_common(const T& t, double text_scale, const std::vector<std::string>& families, size_t i,
                 BoundaryText& out) {
    if (t.content.empty()) return false;
    const double size = static_cast<double>(t.font_size) * text_scale;
    if (!(static_cast<float>(size) > 0.0f)) return false;
    out.content = t.content;
    out.color = t.color;
    out.bg_color = t.bg_color;
    out.family = i < families.size() ? families[i] : std::string();
    out.rotation = static_cast<float>(t.rotation);
    out.bg_opacity = static_cast<float>(t.bg_opacity);
    out.font_size = static_cast<float>(size);
    out.bg_radius = static_cast<float>(text_scale * 4.0);
    out.show_background = t.show_background;
    return true;
}

}  // namespace detail

// Positions are scaled per axis from the coordinate space; sizes by the text
// scale. `families[i]` is the resolved family list of text i.
template <class FreeTextLike>
std::vector<BoundaryText> draw_free_texts(std::span<const FreeTextLike> texts, double sx, double sy,
                                          double text_scale, const std::vector<std::string>& families) {
    std::vector<BoundaryText> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        BoundaryText b;
        if (!detail::fill_common(texts[i], text_scale, families, i, b)) continue;
        b.x = static_cast<float>(static_cast<double>(texts[i].x) * sx);
        b.y = static_cast<float>(static_cast<double>(texts[i].y) * sy);
        out.push_back(std::move(b));
    }
    return out;
}

// Block texts sit at offsets from (bx, by), the mean of the boundary's points
// in output pixels; this step is single precision throughout.
template <class BlockTextLike>
std::vector<BoundaryText> boundary_svg_texts(std::span<const BlockTextLike> texts, float bx, float by, double sx,
                                             double sy, double text_scale, const std::vector<std::string>& families) {
    std::vector<BoundaryText> out;
    for (size_t i = 0; i < texts.size(); ++i) {
        BoundaryText b;
        if (!detail::fill_common(texts[i], text_scale, families, i, b)) continue;
        b.x = bx + static_cast<float>(sx) * static_cast<float>(texts[i].offset_x);
        b.y = by + static_cast<float>(sy) * static_cast<float>(texts[i].offset_y);
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace vel::svg_overlay
