/*
 * Turns the profile's size mode into one scale for both sides, truncates the products, then
 * overwrites the side that set the scale with its requested length.
 */
#include "codec/output_size.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace vel::codec {

OutputSize calculate_output_size(uint32_t width, uint32_t height, const scene::ExportProfile& p) {
    const double w = width, h = height;
    double s;
    // Which sides fix the scale, and the length they ask for.
    bool fix_w = false, fix_h = false;
    uint32_t target_w = 0, target_h = 0;
    if (p.size_mode == "long_edge" && p.long_edge) {
        s = *p.long_edge / std::max(w, h);
        fix_w = width >= height;
        fix_h = height >= width;
        target_w = target_h = *p.long_edge;
    } else if (p.size_mode == "short_edge" && p.short_edge) {
        s = *p.short_edge / std::min(w, h);
        fix_w = width <= height;
        fix_h = height <= width;
        target_w = target_h = *p.short_edge;
    } else if (p.size_mode == "dimensions") {
        // An unset side asks for its base length, quotient 1, so a lone custom width cannot
        // enlarge: 6000×4000 with width 9000 gives min(1.5, 1) = 1.
        target_w = p.custom_width.value_or(width);
        target_h = p.custom_height.value_or(height);
        const double qw = target_w / w, qh = target_h / h;
        // 0 / 0 is NaN, which std::min keeps or drops depending on argument order, so the other
        // quotient decides.
        if (std::isnan(qw)) s = qh;
        else if (std::isnan(qh)) s = qw;
        else s = std::min(qw, qh);
        // Exact comparison works because s is a copy of a quotient; equal quotients pin both
        // sides.
        fix_w = qw == s;
        fix_h = qh == s;
    } else {
        return {width, height};
    }
    OutputSize out{saturating_trunc<uint32_t>(w * s), saturating_trunc<uint32_t>(h * s)};
    // Only a side that really was scaled by its own quotient is pinned.
    if (fix_w && width != 0 && std::isfinite(s)) out.width = target_w;
    if (fix_h && height != 0 && std::isfinite(s)) out.height = target_h;
    if (p.dont_enlarge && (out.width > width || out.height > height)) return {width, height};
    return out;
}

}  // namespace vel::codec
