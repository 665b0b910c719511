#include "crop/crop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/resample.h"
#include "common/numeric.h"

#include "simd/cpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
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

// What every pixel of one call needs. The source crop's halves are the same
// quotients the per-pixel formula would compute.
struct Geometry {
    const double* uc;  // u·c and u·s of every output column
    const double* us;
    double cx, cy, c, s, crop_h, out_h;
    double kx, ky;                                   // without a source crop
    double scx, scy, c2, s2, half_sw, half_sh, sw, sh;  // with one
    double src_w, src_h, max_x, max_y;
    uint32_t last_x, last_y;
    size_t stride;
    const uint8_t* sp;
    size_t size;
};

// Where output column x of a row (with the row's terms v·s and v·c) samples
// the source, before clamping.
template <bool kSourceCrop>
inline void source_position(const Geometry& g, double vs, double vc, uint32_t x, double& sx, double& sy) {
    const double px = g.cx + g.uc[x] - vs;
    const double py = g.cy + g.us[x] + vc;
    if constexpr (!kSourceCrop) {
        sx = px * g.kx;
        sy = py * g.ky;
    } else {
        const double dx = px - g.scx, dy = py - g.scy;
        const double qx = dx * g.c2 + dy * g.s2;
        const double qy = -dx * g.s2 + dy * g.c2;
        sx = (g.half_sw + qx) * g.src_w / g.sw;
        sy = (g.half_sh + qy) * g.src_h / g.sh;
    }
}

// One output pixel, one sample at a time: the reference every vector path
// matches, and their fallback for row ends and the source's last bytes.
template <uint32_t C, bool kSourceCrop, bool kSse2 = false>
inline void sample_pixel(const Geometry& g, double vs, double vc, uint32_t x, uint8_t* dst) {
    double sx, sy;
    source_position<kSourceCrop>(g, vs, vc, x, sx, sy);
    // Pixel centres sit at half-integers; NaN falls back to the edge.
    double fx = sx - 0.5, fy = sy - 0.5;
    fx = fx >= 0 ? std::min(fx, g.max_x) : 0;
    fy = fy >= 0 ? std::min(fy, g.max_y) : 0;
    // Both are non-negative here, so truncation is floor.
    const uint32_t x0 = static_cast<uint32_t>(fx), y0 = static_cast<uint32_t>(fy);
    const uint32_t x1 = std::min(x0 + 1, g.last_x), y1 = std::min(y0 + 1, g.last_y);
    const double ax = fx - x0, ay = fy - y0;
    const double bx = 1 - ax, by = 1 - ay;
    const uint8_t* p00 = g.sp + y0 * g.stride + size_t(x0) * C;
    const uint8_t* p10 = g.sp + y0 * g.stride + size_t(x1) * C;
    const uint8_t* p01 = g.sp + y1 * g.stride + size_t(x0) * C;
    const uint8_t* p11 = g.sp + y1 * g.stride + size_t(x1) * C;
#if defined(__SSE2__)
    if constexpr (kSse2 && C >= 3) {
        if (p11 + 4 <= g.sp + g.size) {
            bilinear_sse2<C>(p00, p10, p01, p11, ax, bx, ay, by, dst);
            return;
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

// Output columns [x, x_end) of one row into dst.
using SpanFn = void (*)(const Geometry& g, double vs, double vc, uint32_t x, uint32_t x_end, uint8_t* dst);

template <uint32_t C, bool kSourceCrop>
void span_scalar(const Geometry& g, double vs, double vc, uint32_t x, uint32_t x_end, uint8_t* dst) {
    for (; x < x_end; ++x, dst += C) sample_pixel<C, kSourceCrop>(g, vs, vc, x, dst);
}

#if defined(__SSE2__)
template <uint32_t C, bool kSourceCrop>
void span_sse2(const Geometry& g, double vs, double vc, uint32_t x, uint32_t x_end, uint8_t* dst) {
    for (; x < x_end; ++x, dst += C) sample_pixel<C, kSourceCrop, true>(g, vs, vc, x, dst);
}
#endif

#if defined(__x86_64__)
// The wide paths: the same lanes for each instruction set, 8 pixels with
// AVX-512 and 4 with AVX2. CROP_TARGET puts the set on each function of the
// included code: both compilers honour the attribute, while clang ignores
// `#pragma GCC target`.
namespace lanes_avx512 {
constexpr int kW = 8;
#define CROP_GATHER 8
#define CROP_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
#include "crop/crop_lanes.inc"
#undef CROP_TARGET
#undef CROP_GATHER
}  // namespace lanes_avx512

namespace lanes_avx2 {
constexpr int kW = 4;
#define CROP_GATHER 4
#define CROP_TARGET __attribute__((target("avx2")))
#include "crop/crop_lanes.inc"
#undef CROP_TARGET
#undef CROP_GATHER
}  // namespace lanes_avx2
#endif

// The widest path this processor and the current limit allow.
template <uint32_t C, bool kSourceCrop>
SpanFn pick_span(const Geometry& g) {
    [[maybe_unused]] const bool wide_ok = g.size >= 8 && g.size <= 0x7fffffff;
    switch (simd::level()) {
#if defined(__x86_64__)
        case simd::Level::Avx512:
            if (wide_ok) return lanes_avx512::span<C, kSourceCrop>;
            [[fallthrough]];
        case simd::Level::Avx2:
            if (wide_ok) return lanes_avx2::span<C, kSourceCrop>;
            [[fallthrough]];
#endif
#if defined(__SSE2__)
        case simd::Level::Sse2: return span_sse2<C, kSourceCrop>;
#endif
        default: return span_scalar<C, kSourceCrop>;
    }
}

// Asks for the source lines that columns [x, x_end) of a row will read, so
// that they arrive while the tile before them is worked on. Every eighth
// column, from a phase that moves with the row: at steep angles each column
// reads other lines, and a few rows together cover them all.
template <uint32_t C, bool kSourceCrop>
void prefetch_span(const Geometry& g, double vs, double vc, uint32_t y, uint32_t x, uint32_t x_end) {
    for (x += y % 8; x < x_end; x += 8) {
        double sx, sy;
        source_position<kSourceCrop>(g, vs, vc, x, sx, sy);
        double fx = sx - 0.5, fy = sy - 0.5;
        fx = fx >= 0 ? std::min(fx, g.max_x) : 0;
        fy = fy >= 0 ? std::min(fy, g.max_y) : 0;
        const uint32_t x0 = static_cast<uint32_t>(fx), y0 = static_cast<uint32_t>(fy);
        const uint32_t y1 = std::min(y0 + 1, g.last_y);
        __builtin_prefetch(g.sp + y0 * g.stride + size_t(x0) * C);
        __builtin_prefetch(g.sp + y1 * g.stride + size_t(x0) * C);
    }
}

// Output rows [y_begin, y_stop) into out, whose first row is y_begin.
template <uint32_t C>
void sample_rows(const Geometry& g, bool source_crop, uint8_t* out, size_t out_stride, uint32_t out_w,
                 uint32_t y_begin, uint32_t y_stop) {
    const SpanFn span = source_crop ? pick_span<C, true>(g) : pick_span<C, false>(g);
    const auto prefetch = source_crop ? prefetch_span<C, true> : prefetch_span<C, false>;
    // Square-ish tiles keep the source area under work small when the crop
    // is rotated (a whole output row would sweep across hundreds of source
    // rows). Every pixel is computed on its own, so the order changes nothing.
    constexpr uint32_t kTile = 64;  // a multiple of the widest path's eight pixels
    for (uint32_t ty = y_begin; ty < y_stop; ty += kTile) {
        const uint32_t y_end = std::min(y_stop, ty + kTile);
        for (uint32_t tx = 0; tx < out_w; tx += kTile) {
            const uint32_t x_end = std::min(out_w, tx + kTile);
            for (uint32_t y = ty; y < y_end; ++y) {
                const double v = (y + 0.5) * g.crop_h / g.out_h - g.crop_h / 2;
                const double vs = v * g.s, vc = v * g.c;
                if (x_end < out_w) prefetch(g, vs, vc, y, x_end, std::min(out_w, x_end + kTile));
                span(g, vs, vc, tx, x_end, out + size_t(y - y_begin) * out_stride + size_t(tx) * C);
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
        Geometry& g = g_;
        g.uc = uc_.data();
        g.us = us_.data();
        g.cx = crop.cx, g.cy = crop.cy, g.c = c, g.s = s, g.crop_h = crop.h, g.out_h = out_h_;
        g.kx = kx, g.ky = ky;
        g.c2 = c2, g.s2 = s2;
        if (source_crop) {
            g.scx = source_crop->cx, g.scy = source_crop->cy;
            g.sw = source_crop->w, g.sh = source_crop->h;
            g.half_sw = source_crop->w / 2, g.half_sh = source_crop->h / 2;
        }
        g.src_w = src_w, g.src_h = src_h, g.max_x = src_w - 1, g.max_y = src_h - 1;
        g.last_x = src_.width - 1, g.last_y = src_.height - 1;
        g.stride = src_.stride();
        g.sp = src_.pixels.data();
        g.size = src_.pixels.size();
    }

    // Output rows [y_begin, y_end) into out (rows `stride` bytes apart).
    void sample(uint32_t y_begin, uint32_t y_end, uint8_t* out, size_t stride) const {
        const bool sc = source_crop_.has_value();
        switch (src_.channels) {
            case 3: sample_rows<3>(g_, sc, out, stride, out_w_, y_begin, y_end); break;
            case 4: sample_rows<4>(g_, sc, out, stride, out_w_, y_begin, y_end); break;
            case 1: sample_rows<1>(g_, sc, out, stride, out_w_, y_begin, y_end); break;
            default: sample_rows<2>(g_, sc, out, stride, out_w_, y_begin, y_end); break;
        }
    }

private:
    const codec::Image& src_;
    const scene::ExportCrop& crop_;
    const std::optional<scene::ExportCrop>& source_crop_;
    double kx_ = 1, ky_ = 1;
    uint32_t out_w_ = 0, out_h_ = 0;
    std::vector<double> uc_, us_;
    Geometry g_{};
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
