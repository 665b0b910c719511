// The pixel stages as they were before their loops were reworked for
// speed: the resampler, the crop's sampling and the tone loop (with its
// small colour memo). Kept only as the reference the current code must
// match byte for byte.
#include "pixels_before.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "common/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace before {

using namespace vel;
using namespace vel::codec;
using vel::tone::GammaCurve;
using vel::tone::ToneParams;
using vel::tone::ToneResponse;
using vel::tone::ToneGuards;
using vel::tone::ToneColorAdjustments;
using vel::tone::tone_params;
using vel::tone::default_gamma_curve;

namespace resample {

double filter_kernel_before(Filter f, double x);
double filter_support_before(Filter f);


namespace {

double sinc(double x) {
    if (x == 0) return 1;
    const double a = x * std::numbers::pi;
    return std::sin(a) / a;
}

// Taps of one axis: for each output index, the first input index and the
// normalised weights of the inputs from there on.
struct AxisTaps {
    std::vector<uint32_t> start;
    std::vector<uint32_t> count;
    std::vector<uint32_t> offset;  // into weights
    std::vector<float> weights;
    uint32_t max_count = 0;
};

AxisTaps build_taps(uint32_t in, uint32_t out, Filter f) {
    AxisTaps t;
    t.start.resize(out);
    t.count.resize(out);
    t.offset.resize(out);
    const double ratio = double(in) / out;
    const double scale = std::max(ratio, 1.0);
    const double support = filter_support_before(f) * scale;
    std::vector<double> w;
    for (uint32_t o = 0; o < out; ++o) {
        const double centre = (o + 0.5) * ratio;
        int64_t left = static_cast<int64_t>(std::floor(centre - support));
        int64_t right = static_cast<int64_t>(std::ceil(centre + support));
        left = std::clamp<int64_t>(left, 0, int64_t(in) - 1);
        right = std::clamp<int64_t>(right, left + 1, int64_t(in));
        w.clear();
        double sum = 0;
        for (int64_t i = left; i < right; ++i) {
            const double v = filter_kernel_before(f, (i + 0.5 - centre) / scale);
            w.push_back(v);
            sum += v;
        }
        // Drop zero weights at both ends so the loops stay short.
        size_t a = 0, b = w.size();
        while (b > a + 1 && w[b - 1] == 0) --b;
        while (a + 1 < b && w[a] == 0) ++a;
        if (sum == 0) {  // cannot happen for these kernels; keep the nearest pixel
            a = 0;
            b = 1;
            w[0] = 1;
            sum = 1;
        }
        t.start[o] = static_cast<uint32_t>(left + int64_t(a));
        t.count[o] = static_cast<uint32_t>(b - a);
        t.offset[o] = static_cast<uint32_t>(t.weights.size());
        for (size_t i = a; i < b; ++i) t.weights.push_back(static_cast<float>(w[i] / sum));
        t.max_count = std::max(t.max_count, t.count[o]);
    }
    return t;
}

// Pixels are kept as L float lanes: C lanes for grey (+alpha), 4 for RGB
// (last lane unused) and RGBA, so one 4-wide vector carries a pixel. Taps are
// summed in two interleaved partial sums (even and odd taps) so the adds do
// not wait on each other; the vector and scalar paths use the same order and
// give identical results.
template <int L>
void horizontal_row(const float* in, float* out, const AxisTaps& t, uint32_t out_w) {
    for (uint32_t o = 0; o < out_w; ++o) {
        const float* w = t.weights.data() + t.offset[o];
        const float* p = in + size_t(t.start[o]) * L;
        const uint32_t n = t.count[o];
#if defined(__SSE2__)
        if constexpr (L == 4) {
            __m128 even = _mm_setzero_ps(), odd = _mm_setzero_ps();
            uint32_t k = 0;
            for (; k + 2 <= n; k += 2) {
                even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p + 4 * k)));
                odd = _mm_add_ps(odd, _mm_mul_ps(_mm_set1_ps(w[k + 1]), _mm_loadu_ps(p + 4 * k + 4)));
            }
            if (k < n) even = _mm_add_ps(even, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p + 4 * k)));
            _mm_storeu_ps(out + size_t(o) * 4, _mm_add_ps(even, odd));
            continue;
        }
#endif
        float even[L] = {}, odd[L] = {};
        uint32_t k = 0;
        for (; k + 2 <= n; k += 2)
            for (int c = 0; c < L; ++c) {
                even[c] += w[k] * p[size_t(k) * L + c];
                odd[c] += w[k + 1] * p[size_t(k + 1) * L + c];
            }
        if (k < n)
            for (int c = 0; c < L; ++c) even[c] += w[k] * p[size_t(k) * L + c];
        for (int c = 0; c < L; ++c) out[size_t(o) * L + c] = even[c] + odd[c];
    }
}

void horizontal(const float* in, float* out, const AxisTaps& t, uint32_t out_w, uint32_t lanes) {
    switch (lanes) {
        case 1: horizontal_row<1>(in, out, t, out_w); break;
        case 2: horizontal_row<2>(in, out, t, out_w); break;
        default: horizontal_row<4>(in, out, t, out_w); break;
    }
}

// out[i] = sum over k of w[k] × rows[k][i], k ascending, for n floats.
void vertical(float* out, const float* const* rows, const float* w, uint32_t taps, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        __m128 a = _mm_setzero_ps();
        for (uint32_t k = 0; k < taps; ++k) a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(rows[k] + i)));
        _mm_storeu_ps(out + i, a);
    }
#endif
    for (; i < n; ++i) {
        float a = 0;
        for (uint32_t k = 0; k < taps; ++k) a += w[k] * rows[k][i];
        out[i] = a;
    }
}

// One source row to float lanes.
void widen_row(const uint8_t* s, float* d, uint32_t width, uint32_t C, uint32_t L) {
    uint32_t x = 0;
#if defined(__SSE2__)
    if (L == 4 && width > 0) {
        // Four bytes at a time; for RGB the fourth lane takes the next pixel's
        // red, which is never read back. The last pixel is done alone so
        // nothing is read past the row.
        const __m128i zero = _mm_setzero_si128();
        for (; x + 1 < width; ++x) {
            int32_t word;
            std::memcpy(&word, s + size_t(x) * C, 4);
            __m128i v = _mm_cvtsi32_si128(word);
            v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero);
            _mm_storeu_ps(d + size_t(x) * 4, _mm_cvtepi32_ps(v));
        }
    }
#endif
    for (; x < width; ++x)
        for (uint32_t c = 0; c < C; ++c) d[size_t(x) * L + c] = s[size_t(x) * C + c];
}

inline uint8_t to_byte(float v) {
    // NaN cannot arise from finite weights and bytes; clamp, then round half up.
    v = v < 0.f ? 0.f : v > 255.f ? 255.f : v;
    return static_cast<uint8_t>(v + 0.5f);
}

}  // namespace

double filter_support_before(Filter f) {
    switch (f) {
        case Filter::Triangle: return 1;
        case Filter::CatmullRom: return 2;
        case Filter::Lanczos3: return 3;
    }
    return 1;
}

double filter_kernel_before(Filter f, double x) {
    const double a = std::abs(x);
    switch (f) {
        case Filter::Triangle: return a < 1 ? 1 - a : 0;
        case Filter::CatmullRom:
            if (a < 1) return (3 * a * a * a - 5 * a * a + 2) / 2;
            if (a < 2) return (-a * a * a + 5 * a * a - 8 * a + 4) / 2;
            return 0;
        case Filter::Lanczos3: return a < 3 ? sinc(x) * sinc(x / 3) : 0;
    }
    return 0;
}

Result<Image> resize_before(const Image& src, uint32_t width, uint32_t height, Filter filter) {
    if (src.width == 0 || src.height == 0 || width == 0 || height == 0)
        return err("The Image's dimensions are either too small or too large");
    const uint32_t C = src.channels;
    if (C < 1 || C > 4) return err("unsupported channel count");
    VEL_TRY(Image out, make_image(width, height, C));

    const AxisTaps tx = build_taps(src.width, width, filter);
    const AxisTaps ty = build_taps(src.height, height, filter);
    const uint32_t L = C <= 2 ? C : 4;
    const size_t mid_stride = size_t(width) * L;

    // Horizontally filtered rows, kept in a ring just deep enough for the
    // widest vertical window; the rows a window needs only move forward.
    const uint32_t ring_rows = ty.max_count;
    std::vector<float> ring(size_t(ring_rows) * mid_stride);
    std::vector<float> in_row(size_t(src.width) * L, 0.f);
    std::vector<float> acc(mid_stride);
    std::vector<const float*> rows(ring_rows);
    uint32_t next_row = 0;

    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t first = ty.start[y], n = ty.count[y];
        while (next_row < first + n) {
            widen_row(src.row(next_row), in_row.data(), src.width, C, L);
            horizontal(in_row.data(), ring.data() + size_t(next_row % ring_rows) * mid_stride, tx, width, L);
            ++next_row;
        }
        for (uint32_t k = 0; k < n; ++k) rows[k] = ring.data() + size_t((first + k) % ring_rows) * mid_stride;
        vertical(acc.data(), rows.data(), ty.weights.data() + ty.offset[y], n, mid_stride);
        uint8_t* d = out.row(y);
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < C; ++c) d[size_t(x) * C + c] = to_byte(acc[size_t(x) * L + c]);
    }
    return out;
}

}  // namespace resample

namespace crop_stage {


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

Result<codec::Image> bake_crop_before(const codec::Image& src, const scene::ExportCrop& crop,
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

}  // namespace crop_stage

namespace tone_stage {
namespace {

inline double clamp_nan(double v, double lo, double hi, double nan_value) {
    if (std::isnan(v)) return nan_value;
    return v < lo ? lo : v > hi ? hi : v;
}

inline double smoothstep_mask(double y, const std::array<double, 2>& ramp) {
    double t = (y - ramp[0]) / (ramp[1] - ramp[0]);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

}  // namespace

void apply_tone_before(codec::Image& img, const ToneColorAdjustments& a) {
    if (a.is_identity() || img.width == 0 || img.height == 0 || img.channels != 4) return;
    const ToneParams& tp = tone_params();
    const GammaCurve& curve = default_gamma_curve();
    const ToneResponse& rho = tp.response;
    const ToneGuards& g = tp.guards;

    const double E = std::pow(2.0, rho.exposure * a.exposure);
    const double kC = a.contrast / 100 * rho.contrast;
    const double kH = a.highlights / 100 * rho.highlights;
    const double kS = a.shadows / 100 * rho.shadows;
    const double kT = a.temperature / 100 * rho.temperature;
    const double kI = a.tint / 100 * rho.tint;
    const double kV = a.vibrance / 100 * rho.vibrance;
    const double kA = a.saturation / 100 * rho.saturation;
    const double p = 1 + kC;
    // `!= 0` is true for NaN: a NaN slider runs its step.
    const bool do_exp = a.exposure != 0, do_h = a.highlights != 0, do_s = a.shadows != 0;
    const bool do_c = a.contrast != 0, do_t = a.temperature != 0, do_i = a.tint != 0;
    const bool do_v = a.vibrance != 0, do_a = a.saturation != 0;
    const double l0 = tp.luma[0], l1 = tp.luma[1], l2 = tp.luma[2];
    const double M = tp.midpoint, eps = g.contrast_epsilon;

    auto lum = [&](double r, double gg, double b) { return clamp_nan(l0 * r + l1 * gg + l2 * b, 0, g.lum_max, 0); };
    auto contrast = [&](double v) {
        v = clamp_nan(v, eps, 1 - eps, eps);
        double o = v <= M ? M * std::pow(v / M, p) : 1 - (1 - M) * std::pow((1 - v) / (1 - M), p);
        return clamp_nan(o, 0, 1, 0);
    };

    // The result depends on the three colour bytes only, and photos repeat
    // colours a lot: remember recent answers in a small direct-mapped table.
    struct Memo {
        uint32_t key;  // 0x01RRGGBB when filled
        uint8_t rgb[3];
    };
    constexpr uint32_t kMemoBits = 16;
    std::vector<Memo> memo(size_t(1) << kMemoBits, Memo{0, {0, 0, 0}});

    uint8_t* px = img.pixels.data();
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i, px += 4) {
        const uint32_t key = 0x01000000u | uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
        Memo& slot = memo[(key * 2654435761u) >> (32 - kMemoBits)];
        if (slot.key == key) {
            px[0] = slot.rgb[0];
            px[1] = slot.rgb[1];
            px[2] = slot.rgb[2];
            continue;
        }
        double r = curve.decode(px[0]), gg = curve.decode(px[1]), b = curve.decode(px[2]);
        if (do_exp) {
            r *= E;
            gg *= E;
            b *= E;
        }
        const double Y = lum(r, gg, b);
        const double L = std::min(Y * tp.dark_guard_scale, 1.0);
        if (do_h) {
            const double f = 1 + smoothstep_mask(Y, tp.highlight_mask) * kH;
            r *= f;
            gg *= f;
            b *= f;
        }
        if (do_s) {
            const double f = 1 + (1 - smoothstep_mask(Y, tp.shadow_mask)) * kS;
            r *= f;
            gg *= f;
            b *= f;
        }
        if (do_c) {
            r = contrast(r);
            gg = contrast(gg);
            b = contrast(b);
        }
        if (do_t) {
            r *= 1 + kT * L;
            b *= 1 - kT * L;
        }
        if (do_i) gg *= 1 + kI * L;
        if (do_v) {
            const double y2 = lum(r, gg, b);
            const double dr = r - y2, dg = gg - y2, db = b - y2;
            double sigma = 0;
            if (!(y2 <= g.vibrance_lum_floor)) {
                sigma = std::max({std::abs(dr), std::abs(dg), std::abs(db)}) / y2;
                sigma = std::min(std::min(sigma, g.vibrance_sat_cap), 1.0);
            }
            const double f = std::max(1 + (1 - sigma) * kV * L, g.saturation_factor_floor);
            r = y2 + dr * f;
            gg = y2 + dg * f;
            b = y2 + db * f;
        }
        if (do_a) {
            const double y3 = lum(r, gg, b);
            const double f = std::max(1 + kA * L, g.saturation_factor_floor);
            r = y3 + (r - y3) * f;
            gg = y3 + (gg - y3) * f;
            b = y3 + (b - y3) * f;
        }
        px[0] = curve.encode(r);
        px[1] = curve.encode(gg);
        px[2] = curve.encode(b);
        slot = Memo{key, {px[0], px[1], px[2]}};
    }
}

}  // namespace tone_stage

}  // namespace before
