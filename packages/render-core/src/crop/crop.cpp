#include "crop/crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec/resample.h"
#include "common/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Channels 0-1 and 2-3 of the four bytes at p, as doubles.
inline void load_channels(const uint8_t* p, __m128d& lo, __m128d& hi) {
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    lo = _mm_cvtepi32_pd(v);
    hi = _mm_cvtepi32_pd(_mm_srli_si128(v, 8));
}

// to_byte on two lanes: the same clamp, truncation and half-up step.
inline __m128i to_bytes(__m128d v) {
    v = _mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(255));
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
    const __m128d up = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(v, t), _mm_set1_pd(0.5)), _mm_set1_pd(1));
    return _mm_cvttpd_epi32(_mm_add_pd(t, up));
}

// One bilinear sample of a 3- or 4-channel pixel, two channels per vector:
// per channel the products and sums of the scalar loop, in its order. Reads
// four bytes at each corner, so the caller keeps the last corner's fourth
// byte inside the image.
template <uint32_t C>
inline void bilinear_sse2(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11,
                          double ax, double bx, double ay, double by, uint8_t* dst) {
    __m128d a_lo, a_hi, b_lo, b_hi, c_lo, c_hi, d_lo, d_hi;
    load_channels(p00, a_lo, a_hi);
    load_channels(p10, b_lo, b_hi);
    load_channels(p01, c_lo, c_hi);
    load_channels(p11, d_lo, d_hi);
    const __m128d vax = _mm_set1_pd(ax), vbx = _mm_set1_pd(bx), vay = _mm_set1_pd(ay), vby = _mm_set1_pd(by);
    auto mix = [&](__m128d p00v, __m128d p10v, __m128d p01v, __m128d p11v) {
        const __m128d top = _mm_add_pd(_mm_mul_pd(p00v, vbx), _mm_mul_pd(p10v, vax));
        const __m128d bottom = _mm_add_pd(_mm_mul_pd(p01v, vbx), _mm_mul_pd(p11v, vax));
        return to_bytes(_mm_add_pd(_mm_mul_pd(top, vby), _mm_mul_pd(bottom, vay)));
    };
    const __m128i four = _mm_unpacklo_epi64(mix(a_lo, b_lo, c_lo, d_lo), mix(a_hi, b_hi, c_hi, d_hi));
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(four, four), four);
    const int32_t bytes = _mm_cvtsi128_si32(packed);
    std::memcpy(dst, &bytes, C);
}
#endif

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
void sample_rows(const codec::Image& src, uint8_t* out, size_t out_stride, uint32_t out_w, uint32_t out_h,
                 uint32_t y_begin, uint32_t y_stop, const Sampling& g) {
    const double max_x = g.src_w - 1, max_y = g.src_h - 1;
    const uint32_t last_x = src.width - 1, last_y = src.height - 1;
    const size_t stride = src.stride();
    const uint8_t* sp = src.pixels.data();
    [[maybe_unused]] const uint8_t* sp_end = sp + src.pixels.size();
    const scene::ExportCrop& crop = g.crop;
    // Square-ish tiles keep the source area under work small when the crop
    // is rotated (a whole output row would sweep across hundreds of source
    // rows). Every pixel is computed on its own, so the order changes nothing.
    constexpr uint32_t kTile = 64;
    for (uint32_t ty = y_begin; ty < y_stop; ty += kTile) {
        const uint32_t y_end = std::min(y_stop, ty + kTile);
        for (uint32_t tx = 0; tx < out_w; tx += kTile) {
            const uint32_t x_end = std::min(out_w, tx + kTile);
            for (uint32_t y = ty; y < y_end; ++y) {
                uint8_t* dst = out + size_t(y - y_begin) * out_stride + size_t(tx) * C;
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
#if defined(__SSE2__)
                    if constexpr (C >= 3) {
                        if (p11 + 4 <= sp_end) {
                            bilinear_sse2<C>(p00, p10, p01, p11, ax, bx, ay, by, dst);
                            continue;
                        }
                    }
#endif
#pragma GCC unroll 4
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

// Where every output pixel of a crop samples the source, ready to fill any
// band of output rows.
class CropSampler {
public:
    CropSampler(const codec::Image& src, const scene::ExportCrop& crop,
                const std::optional<scene::ExportCrop>& source_crop, double coord_width, double coord_height)
        : src_(src), crop_(crop), source_crop_(source_crop) {
        kx_ = src.width / coord_width;
        ky_ = src.height / coord_height;
        out_w_ = output_side(crop.w * kx_);
        out_h_ = output_side(crop.h * ky_);
    }
    uint32_t width() const { return out_w_; }
    uint32_t height() const { return out_h_; }

    // The column tables, once the output size has been accepted.
    void prepare() {
        const scene::ExportCrop& crop = crop_;
        const auto& source_crop = source_crop_;
        const double src_w = src_.width, src_h = src_.height, kx = kx_, ky = ky_;
        const double theta = crop.angle_deg * kDegToRad;
        const double c = std::cos(theta), s = std::sin(theta);
        double c2 = 1, s2 = 0;
        if (source_crop) {
            const double theta2 = source_crop->angle_deg * kDegToRad;
            c2 = std::cos(theta2);
            s2 = std::sin(theta2);
        }
        // The column terms repeat on every row; the same products, computed once.
        uc_.resize(out_w_);
        us_.resize(out_w_);
        for (uint32_t x = 0; x < out_w_; ++x) {
            const double u = (x + 0.5) * crop.w / out_w_ - crop.w / 2;
            uc_[x] = u * c;
            us_[x] = u * s;
        }
        g_.emplace(Sampling{crop, source_crop ? &*source_crop : nullptr, c2, s2, src_w, src_h, kx, ky,
                            uc_.data(), us_.data(), c, s});
    }

    // Output rows [y_begin, y_end) into out (rows `stride` bytes apart).
    void sample(uint32_t y_begin, uint32_t y_end, uint8_t* out, size_t stride) const {
        switch (src_.channels) {
            case 3: sample_rows<3>(src_, out, stride, out_w_, out_h_, y_begin, y_end, *g_); break;
            case 4: sample_rows<4>(src_, out, stride, out_w_, out_h_, y_begin, y_end, *g_); break;
            case 1: sample_rows<1>(src_, out, stride, out_w_, out_h_, y_begin, y_end, *g_); break;
            default: sample_rows<2>(src_, out, stride, out_w_, out_h_, y_begin, y_end, *g_); break;
        }
    }

private:
    const codec::Image& src_;
    const scene::ExportCrop& crop_;
    const std::optional<scene::ExportCrop>& source_crop_;
    double kx_ = 1, ky_ = 1;
    uint32_t out_w_ = 0, out_h_ = 0;
    std::vector<double> uc_, us_;
    std::optional<Sampling> g_;
};

}  // namespace

Result<codec::Image> bake_crop(const codec::Image& src, const scene::ExportCrop& crop,
                               const std::optional<scene::ExportCrop>& source_crop, double coord_width,
                               double coord_height) {
    CropSampler sampler(src, crop, source_crop, coord_width, coord_height);
    const uint32_t ch = src.channels;
    if (ch < 1 || ch > 4) return err("unsupported channel count");
    VEL_TRY(codec::Image out, codec::make_image(sampler.width(), sampler.height(), ch));
    if (src.width == 0 || src.height == 0) return out;  // nothing to sample: stays black
    sampler.prepare();
    sampler.sample(0, out.height, out.pixels.data(), out.stride());
    return out;
}

Result<codec::Image> bake_crop_resized(const codec::Image& src, const scene::ExportCrop& crop,
                                       const std::optional<scene::ExportCrop>& source_crop,
                                       double coord_width, double coord_height, uint32_t width,
                                       uint32_t height, codec::Filter filter) {
    CropSampler sampler(src, crop, source_crop, coord_width, coord_height);
    const uint32_t ch = src.channels;
    if (ch < 1 || ch > 4) return err("unsupported channel count");
    const uint32_t crop_w = sampler.width(), crop_h = sampler.height();
    // The cropped image is never made, but fails where bake_crop would.
    VEL_CHECK(codec::check_allocation(crop_w, crop_h, ch));
    const bool empty = src.width == 0 || src.height == 0;
    if (!empty) sampler.prepare();
    // Bands as tall as the sampling tiles: the source area under work stays
    // small, and the resampler takes each band while it is in the cache.
    constexpr uint32_t kBand = 64;
    const size_t stride = size_t(crop_w) * ch;
    std::vector<uint8_t> band(stride * std::min(kBand, crop_h), 0);
    uint32_t band_begin = 0, band_end = 0;
    auto row = [&](uint32_t y) -> const uint8_t* {
        if (y >= band_end) {
            band_begin = y;
            band_end = std::min(crop_h, y + kBand);
            if (!empty) sampler.sample(band_begin, band_end, band.data(), stride);
        }
        return band.data() + size_t(y - band_begin) * stride;
    };
    return codec::resize_rows(crop_w, crop_h, ch, row, width, height, filter);
}

std::pair<uint32_t, uint32_t> baked_size(uint32_t src_width, uint32_t src_height, const scene::ExportCrop& crop,
                                         double coord_width, double coord_height) {
    // The sides CropSampler takes.
    return {output_side(crop.w * (src_width / coord_width)), output_side(crop.h * (src_height / coord_height))};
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
