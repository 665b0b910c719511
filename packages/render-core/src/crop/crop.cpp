#include "crop/crop.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.h"

namespace vel::crop {

namespace {

constexpr double kDegToRad = 0.017453292519943295;

uint32_t output_side(double v) {
    const double r = std::round(v);
    if (!(r >= 16)) return 16;  // NaN lands here too
    return saturating_trunc<uint32_t>(r);
}

// Rounds half away from zero into 0..255; exact like std::round but without
// the library call (the bilinear values are finite and within 0..255).
inline uint8_t to_byte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    const int t = static_cast<int>(v);
    return static_cast<uint8_t>(t + (v - t >= 0.5));
}

struct Sampling {
    const scene::ExportCrop& crop;
    const scene::ExportCrop* source_crop;
    double c2, s2, src_w, src_h, kx, ky;
    const double* uc;
    const double* us;
    double c, s;
};

// Every output pixel: its point in the coordinate space, the source position,
// then a bilinear sample. Templated on the channel count so the per-channel
// work unrolls.
template <uint32_t C>
void sample_rows(const codec::Image& src, codec::Image& out, const Sampling& g) {
    const uint32_t out_w = out.width, out_h = out.height;
    const double max_x = g.src_w - 1, max_y = g.src_h - 1;
    const uint32_t last_x = src.width - 1, last_y = src.height - 1;
    const size_t stride = src.stride();
    const uint8_t* sp = src.pixels.data();
    const scene::ExportCrop& crop = g.crop;
    // Square-ish tiles keep the source area under work small when the crop
    // is rotated (a whole output row would sweep across hundreds of source
    // rows). Every pixel is computed on its own, so the order changes nothing.
    constexpr uint32_t kTile = 64;
    for (uint32_t ty = 0; ty < out_h; ty += kTile) {
        const uint32_t y_end = std::min(out_h, ty + kTile);
        for (uint32_t tx = 0; tx < out_w; tx += kTile) {
            const uint32_t x_end = std::min(out_w, tx + kTile);
            for (uint32_t y = ty; y < y_end; ++y) {
                uint8_t* dst = out.row(y) + size_t(tx) * C;
                const double v = (y + 0.5) * crop.h / out_h - crop.h / 2;
                const double vs = v * g.s, vc = v * g.c;
                for (uint32_t x = tx; x < x_end; ++x, dst += C) {
                    const double px = crop.cx + g.uc[x] - vs;
                    const double py = crop.cy + g.us[x] + vc;
                    double sx, sy;
                    if (!g.source_crop) {
                        sx = px * g.kx;
                        sy = py * g.ky;
                    } else {
                        const scene::ExportCrop& sc = *g.source_crop;
                        const double dx = px - sc.cx, dy = py - sc.cy;
                        const double qx = dx * g.c2 + dy * g.s2;
                        const double qy = -dx * g.s2 + dy * g.c2;
                        sx = (sc.w / 2 + qx) * g.src_w / sc.w;
                        sy = (sc.h / 2 + qy) * g.src_h / sc.h;
                    }
                    // Pixel centres sit at half-integers; NaN falls back to the edge.
                    double fx = sx - 0.5, fy = sy - 0.5;
                    fx = fx >= 0 ? std::min(fx, max_x) : 0;
                    fy = fy >= 0 ? std::min(fy, max_y) : 0;
                    // Both are non-negative here, so truncation is floor.
                    const uint32_t x0 = static_cast<uint32_t>(fx), y0 = static_cast<uint32_t>(fy);
                    const uint32_t x1 = std::min(x0 + 1, last_x), y1 = std::min(y0 + 1, last_y);
                    const double ax = fx - x0, ay = fy - y0;
                    const double bx = 1 - ax, by = 1 - ay;
                    const uint8_t* p00 = sp + y0 * stride + size_t(x0) * C;
                    const uint8_t* p10 = sp + y0 * stride + size_t(x1) * C;
                    const uint8_t* p01 = sp + y1 * stride + size_t(x0) * C;
                    const uint8_t* p11 = sp + y1 * stride + size_t(x1) * C;
                    for (uint32_t k = 0; k < C; ++k) {
                        const double top = p00[k] * bx + p10[k] * ax;
                        const double bottom = p01[k] * bx + p11[k] * ax;
                        dst[k] = to_byte(top * by + bottom * ay);
                    }
                }
            }
        }
    }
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
    if (ch < 1 || ch > 4) return err("unsupported channel count");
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
    // The column terms repeat on every row; the same products, computed once.
    std::vector<double> uc(out_w), us(out_w);
    for (uint32_t x = 0; x < out_w; ++x) {
        const double u = (x + 0.5) * crop.w / out_w - crop.w / 2;
        uc[x] = u * c;
        us[x] = u * s;
    }
    const Sampling g{crop, source_crop ? &*source_crop : nullptr, c2, s2, src_w, src_h, kx, ky, uc.data(), us.data(),
                     c, s};
    switch (ch) {
        case 3: sample_rows<3>(src, out, g); break;
        case 4: sample_rows<4>(src, out, g); break;
        case 1: sample_rows<1>(src, out, g); break;
        default: sample_rows<2>(src, out, g); break;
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
