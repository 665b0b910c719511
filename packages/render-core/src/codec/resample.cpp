#include "codec/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel::codec {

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
    const double support = filter_support(f) * scale;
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
            const double v = filter_kernel(f, (i + 0.5 - centre) / scale);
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
#if defined(__SSE2__)
// Two output pixels of four lanes at once: four independent sums in flight
// instead of two. Each pixel's products and additions are those of the
// one-pixel loop below, in the same order.
inline void horizontal_pair(const float* in, float* out, const AxisTaps& t, uint32_t o) {
    const float* wa = t.weights.data() + t.offset[o];
    const float* wb = t.weights.data() + t.offset[o + 1];
    const float* pa = in + size_t(t.start[o]) * 4;
    const float* pb = in + size_t(t.start[o + 1]) * 4;
    const uint32_t na = t.count[o], nb = t.count[o + 1];
    const uint32_t both = std::min(na, nb) & ~1u;
    __m128 ea = _mm_setzero_ps(), oa = _mm_setzero_ps(), eb = _mm_setzero_ps(), ob = _mm_setzero_ps();
    uint32_t k = 0;
    for (; k < both; k += 2) {
        ea = _mm_add_ps(ea, _mm_mul_ps(_mm_set1_ps(wa[k]), _mm_loadu_ps(pa + 4 * k)));
        eb = _mm_add_ps(eb, _mm_mul_ps(_mm_set1_ps(wb[k]), _mm_loadu_ps(pb + 4 * k)));
        oa = _mm_add_ps(oa, _mm_mul_ps(_mm_set1_ps(wa[k + 1]), _mm_loadu_ps(pa + 4 * k + 4)));
        ob = _mm_add_ps(ob, _mm_mul_ps(_mm_set1_ps(wb[k + 1]), _mm_loadu_ps(pb + 4 * k + 4)));
    }
    uint32_t ka = k, kb = k;
    for (; ka + 2 <= na; ka += 2) {
        ea = _mm_add_ps(ea, _mm_mul_ps(_mm_set1_ps(wa[ka]), _mm_loadu_ps(pa + 4 * ka)));
        oa = _mm_add_ps(oa, _mm_mul_ps(_mm_set1_ps(wa[ka + 1]), _mm_loadu_ps(pa + 4 * ka + 4)));
    }
    if (ka < na) ea = _mm_add_ps(ea, _mm_mul_ps(_mm_set1_ps(wa[ka]), _mm_loadu_ps(pa + 4 * ka)));
    for (; kb + 2 <= nb; kb += 2) {
        eb = _mm_add_ps(eb, _mm_mul_ps(_mm_set1_ps(wb[kb]), _mm_loadu_ps(pb + 4 * kb)));
        ob = _mm_add_ps(ob, _mm_mul_ps(_mm_set1_ps(wb[kb + 1]), _mm_loadu_ps(pb + 4 * kb + 4)));
    }
    if (kb < nb) eb = _mm_add_ps(eb, _mm_mul_ps(_mm_set1_ps(wb[kb]), _mm_loadu_ps(pb + 4 * kb)));
    _mm_storeu_ps(out + size_t(o) * 4, _mm_add_ps(ea, oa));
    _mm_storeu_ps(out + size_t(o) * 4 + 4, _mm_add_ps(eb, ob));
}
#endif

template <int L>
void horizontal_row(const float* in, float* out, const AxisTaps& t, uint32_t out_w) {
    uint32_t first = 0;
#if defined(__SSE2__)
    if constexpr (L == 4)
        for (; first + 2 <= out_w; first += 2) horizontal_pair(in, out, t, first);
#endif
    for (uint32_t o = first; o < out_w; ++o) {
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
    // Sixteen floats a round: one weight broadcast serves four sums, each
    // still adding its taps in ascending order.
    for (; i + 16 <= n; i += 16) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps(), c = _mm_setzero_ps(), d = _mm_setzero_ps();
        for (uint32_t k = 0; k < taps; ++k) {
            const __m128 wk = _mm_set1_ps(w[k]);
            const float* r = rows[k] + i;
            a = _mm_add_ps(a, _mm_mul_ps(wk, _mm_loadu_ps(r)));
            b = _mm_add_ps(b, _mm_mul_ps(wk, _mm_loadu_ps(r + 4)));
            c = _mm_add_ps(c, _mm_mul_ps(wk, _mm_loadu_ps(r + 8)));
            d = _mm_add_ps(d, _mm_mul_ps(wk, _mm_loadu_ps(r + 12)));
        }
        _mm_storeu_ps(out + i, a);
        _mm_storeu_ps(out + i + 4, b);
        _mm_storeu_ps(out + i + 8, c);
        _mm_storeu_ps(out + i + 12, d);
    }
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

// One row of float lanes back to bytes, as to_byte does it.
void narrow_row(const float* a, uint8_t* d, uint32_t width, uint32_t C, uint32_t L) {
    uint32_t x = 0;
#if defined(__SSE2__)
    if (L == 4) {
        // Four pixels a round: clamp, add one half, truncate, pack.
        const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.f), half = _mm_set1_ps(0.5f);
        auto bytes = [&](const float* p) {
            const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(p), zero), top);
            return _mm_cvttps_epi32(_mm_add_ps(v, half));
        };
        for (; x + 4 <= width; x += 4) {
            const float* p = a + size_t(x) * 4;
            const __m128i lo = _mm_packs_epi32(bytes(p), bytes(p + 4));
            const __m128i hi = _mm_packs_epi32(bytes(p + 8), bytes(p + 12));
            alignas(16) uint8_t packed[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_packus_epi16(lo, hi));
            uint8_t* o = d + size_t(x) * C;
            if (C == 4) {
                std::memcpy(o, packed, 16);
            } else {
                for (int k = 0; k < 4; ++k) std::memcpy(o + k * 3, packed + k * 4, 3);
            }
        }
    }
#endif
    for (; x < width; ++x)
        for (uint32_t c = 0; c < C; ++c) d[size_t(x) * C + c] = to_byte(a[size_t(x) * L + c]);
}

}  // namespace

double filter_support(Filter f) {
    switch (f) {
        case Filter::Triangle: return 1;
        case Filter::CatmullRom: return 2;
        case Filter::Lanczos3: return 3;
    }
    return 1;
}

double filter_kernel(Filter f, double x) {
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

Result<Image> resize(const Image& src, uint32_t width, uint32_t height, Filter filter) {
    return resize_rows(src.width, src.height, src.channels, [&](uint32_t y) { return src.row(y); }, width,
                       height, filter);
}

Result<Image> resize_rows(uint32_t src_width, uint32_t src_height, uint32_t channels,
                          const std::function<const uint8_t*(uint32_t)>& source_row, uint32_t width,
                          uint32_t height, Filter filter) {
    if (src_width == 0 || src_height == 0 || width == 0 || height == 0)
        return err("The Image's dimensions are either too small or too large");
    const uint32_t C = channels;
    if (C < 1 || C > 4) return err("unsupported channel count");
    VEL_TRY(Image out, make_image(width, height, C));

    const AxisTaps tx = build_taps(src_width, width, filter);
    const AxisTaps ty = build_taps(src_height, height, filter);
    const uint32_t L = C <= 2 ? C : 4;
    const size_t mid_stride = size_t(width) * L;

    // Horizontally filtered rows, kept in a ring just deep enough for the
    // widest vertical window; the rows a window needs only move forward.
    const uint32_t ring_rows = ty.max_count;
    std::vector<float> ring(size_t(ring_rows) * mid_stride);
    std::vector<float> in_row(size_t(src_width) * L, 0.f);
    std::vector<float> acc(mid_stride);
    std::vector<const float*> rows(ring_rows);
    uint32_t next_row = 0;

    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t first = ty.start[y], n = ty.count[y];
        while (next_row < first + n) {
            const uint8_t* src = source_row(next_row);
            if (!src) return err(kSourceRowMissingText);
            widen_row(src, in_row.data(), src_width, C, L);
            horizontal(in_row.data(), ring.data() + size_t(next_row % ring_rows) * mid_stride, tx, width, L);
            ++next_row;
        }
        for (uint32_t k = 0; k < n; ++k) rows[k] = ring.data() + size_t((first + k) % ring_rows) * mid_stride;
        vertical(acc.data(), rows.data(), ty.weights.data() + ty.offset[y], n, mid_stride);
        narrow_row(acc.data(), out.row(y), width, C, L);
    }
    return out;
}

}  // namespace vel::codec
