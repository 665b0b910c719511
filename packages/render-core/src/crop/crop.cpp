#include "crop/crop.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace vel::crop {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

uint32_t output_side(double v) {
    const double r = std::round(v);
    if (!(r >= 16)) return 16;  // NaN lands here too
    return saturating_trunc<uint32_t>(r);
}

inline uint8_t to_byte(double v) {
    const double r = std::round(v);
    return !(r > 0) ? 0 : r >= 255 ? 255 : static_cast<uint8_t>(r);
}

}  // namespace

Result<codec::Image> bake_crop(const codec::Image& src, const scene::ExportCrop& crop,
                               const std::optional<scene::ExportCrop>& source_crop, double coord_width,
                               double coord_height) {
    const double src_w = src.width, src_h = src.height;
    const double kx = src_w / coord_width, ky = src_h / coord_height;
    const uint32_t out_w = output_side(crop.w * kx);
    const uint32_t out_h = output_side(crop.h * ky);
    const uint32_t ch = src.channels;
    VEL_TRY(codec::Image out, codec::make_image(out_w, out_h, ch));
    if (src.width == 0 || src.height == 0) return out;  // nothing to sample: stays black

    const double theta = crop.angle_deg * kDegToRad;
    const double c = std::cos(theta), s = std::sin(theta);
    double c2 = 1, s2 = 0;
    if (source_crop) {
        const double theta2 = source_crop->angle_deg * kDegToRad;
        c2 = std::cos(theta2);
        s2 = std::sin(theta2);
    }
    const double max_x = src_w - 1, max_y = src_h - 1;
    const uint32_t last_x = src.width - 1, last_y = src.height - 1;
    const size_t stride = src.stride();
    const uint8_t* sp = src.pixels.data();

    for (uint32_t y = 0; y < out_h; ++y) {
        uint8_t* dst = out.row(y);
        const double v = (y + 0.5) * crop.h / out_h - crop.h / 2;
        for (uint32_t x = 0; x < out_w; ++x, dst += ch) {
            const double u = (x + 0.5) * crop.w / out_w - crop.w / 2;
            const double px = crop.cx + u * c - v * s;
            const double py = crop.cy + u * s + v * c;
            double sx, sy;
            if (!source_crop) {
                sx = px * kx;
                sy = py * ky;
            } else {
                const double dx = px - source_crop->cx, dy = py - source_crop->cy;
                const double qx = dx * c2 + dy * s2;
                const double qy = -dx * s2 + dy * c2;
                sx = (source_crop->w / 2 + qx) * src_w / source_crop->w;
                sy = (source_crop->h / 2 + qy) * src_h / source_crop->h;
            }
            // Pixel centres sit at half-integers; NaN falls back to the edge.
            double fx = sx - 0.5, fy = sy - 0.5;
            fx = fx >= 0 ? std::min(fx, max_x) : 0;
            fy = fy >= 0 ? std::min(fy, max_y) : 0;
            const double flx = std::floor(fx), fly = std::floor(fy);
            const uint32_t x0 = static_cast<uint32_t>(flx), y0 = static_cast<uint32_t>(fly);
            const uint32_t x1 = std::min(x0 + 1, last_x), y1 = std::min(y0 + 1, last_y);
            const double ax = fx - flx, ay = fy - fly;
            const uint8_t* p00 = sp + y0 * stride + size_t(x0) * ch;
            const uint8_t* p10 = sp + y0 * stride + size_t(x1) * ch;
            const uint8_t* p01 = sp + y1 * stride + size_t(x0) * ch;
            const uint8_t* p11 = sp + y1 * stride + size_t(x1) * ch;
            for (uint32_t k = 0; k < ch; ++k) {
                const double top = p00[k] * (1 - ax) + p10[k] * ax;
                const double bottom = p01[k] * (1 - ax) + p11[k] * ax;
                dst[k] = to_byte(top * (1 - ay) + bottom * ay);
            }
        }
    }
    return out;
}

void crop_overlays(const scene::ExportCrop& crop, std::vector<scene::ExportPoi>& pois,
                   std::optional<scene::ExportAnchor>& anchor, std::optional<scene::BlockMarker>& block_marker,
                   std::vector<scene::FreeText>& free_texts) {
    const double theta = crop.angle_deg * kDegToRad;
    const double c = std::cos(theta), s = std::sin(theta);
    auto point = [&](double& x, double& y) {
        const double dx = x - crop.cx, dy = y - crop.cy;
        x = dx * c + dy * s + crop.w / 2;
        y = -dx * s + dy * c + crop.h / 2;
    };
    auto vec = [&](double& x, double& y) {
        const double vx = x, vy = y;
        x = vx * c + vy * s;
        y = -vx * s + vy * c;
    };
    for (auto& p : pois) {
        point(p.x, p.y);
        vec(p.base_offset_x, p.base_offset_y);
        vec(p.label_offset_x, p.label_offset_y);
    }
    if (anchor) point(anchor->x, anchor->y);
    if (block_marker) {
        for (auto& pt : block_marker->points) point(pt.x, pt.y);
        for (auto& t : block_marker->texts) {
            vec(t.offset_x, t.offset_y);
            t.rotation -= crop.angle_deg;
        }
    }
    for (auto& t : free_texts) {
        point(t.x, t.y);
        t.rotation -= crop.angle_deg;
    }
}

}  // namespace vel::crop
