#include "codec/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "common/numeric.h"
#include "simd/cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VEL_RESAMPLE_X86 1
#endif

namespace vel::codec {

namespace {

// Fixed point throughout, so every path gives the same bytes: weights have
// 14 fractional bits, the vertically filtered row keeps 6 (int16, so a
// Lanczos overshoot up to ±511 levels fits; it never exceeds 1.3 × 255).
constexpr int kWeightBits = 14;
constexpr int32_t kOne = 1 << kWeightBits;
constexpr int kMidBits = 6;
constexpr int kVerticalShift = kWeightBits - kMidBits;
constexpr int kHorizontalShift = kWeightBits + kMidBits;
// Each output's weights are padded with zeros to a multiple of this, so the
// vector loops read whole groups of taps.
constexpr uint32_t kTapGroup = 8;
// int16 values after the intermediate row that a vector load may touch.
constexpr size_t kMidPad = 64;
// A source that is handed over row by row is copied into a ring of the rows
// the current window needs. Past these sizes (very large vertical
// reductions) the windows are summed as rows arrive instead.
constexpr uint32_t kMaxRingRows = 64;
constexpr uint64_t kMaxRingBytes = 4ull << 20;

double sinc(double x) {
    if (x == 0) return 1;
    const double a = x * std::numbers::pi;
    return std::sin(a) / a;
}

// Taps of one axis: for each output index, the first input index and the
// quantised weights of the inputs from there on (they sum to exactly kOne).
struct AxisTaps {
    std::vector<uint32_t> start;
    std::vector<uint32_t> count;
    std::vector<uint32_t> offset;  // into weights
    std::vector<int16_t> weights;  // per output, zero-padded to a multiple of kTapGroup
    uint32_t end(uint32_t o) const { return start[o] + count[o]; }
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
    std::vector<int32_t> q;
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
        q.clear();
        if (sum == 0 || !std::isfinite(sum)) {
            q.push_back(kOne);  // cannot happen for these kernels; keep the nearest pixel
        } else {
            // Rounding the running total rather than each weight keeps the sum
            // exactly one and every weight within one step of its true value,
            // even when thousands of taps are each smaller than a step.
            double run = 0;
            int32_t before = 0;
            for (size_t i = 0; i < w.size(); ++i) {
                run += w[i];
                const int32_t now = i + 1 == w.size() ? kOne : saturating_round<int32_t>(run / sum * kOne);
                q.push_back(std::clamp(now - before, -32767, 32767));
                before = now;
            }
        }
        // Drop zero weights at both ends so the loops stay short.
        size_t a = 0, b = q.size();
        while (b > a + 1 && q[b - 1] == 0) --b;
        while (a + 1 < b && q[a] == 0) ++a;
        t.start[o] = static_cast<uint32_t>(left + int64_t(a));
        t.count[o] = static_cast<uint32_t>(b - a);
        t.offset[o] = static_cast<uint32_t>(t.weights.size());
        for (size_t i = a; i < b; ++i) t.weights.push_back(static_cast<int16_t>(q[i]));
        while (t.weights.size() % kTapGroup) t.weights.push_back(0);
    }
    return t;
}

// Two neighbouring int16 weights as one int32 (low half first), the operand
// layout of a pairwise multiply-add.
inline int32_t weight_pair(const int16_t* w) {
    int32_t v;
    std::memcpy(&v, w, sizeof v);
    return v;
}

inline int16_t narrow_mid(int32_t s) {
    s = (s + (1 << (kVerticalShift - 1))) >> kVerticalShift;
    return static_cast<int16_t>(std::clamp(s, -32768, 32767));
}

inline uint8_t narrow_out(int32_t s) {
    s = (s + (1 << (kHorizontalShift - 1))) >> kHorizontalShift;
    return static_cast<uint8_t>(std::clamp(s, 0, 255));
}

// ---- Scalar: the portable reference every vector path must match. ----

// out[i] = the weighted sum of rows[k][i] over n taps, for i in [from, len).
void vertical_scalar(const uint8_t* const* rows, const int16_t* w, uint32_t n, size_t len, int16_t* out,
                     size_t from = 0) {
    for (size_t i = from; i < len; ++i) {
        int32_t s = 0;
        for (uint32_t k = 0; k < n; ++k) s += int32_t(w[k]) * rows[k][i];
        out[i] = narrow_mid(s);
    }
}

void horizontal_scalar(const int16_t* mid, const AxisTaps& t, uint32_t out_w, uint32_t C, uint8_t* out) {
    for (uint32_t o = 0; o < out_w; ++o) {
        const int16_t* w = t.weights.data() + t.offset[o];
        const int16_t* p = mid + size_t(t.start[o]) * C;
        const uint32_t n = t.count[o];
        for (uint32_t c = 0; c < C; ++c) {
            int32_t s = 0;
            for (uint32_t k = 0; k < n; ++k) s += int32_t(w[k]) * p[size_t(k) * C + c];
            out[size_t(o) * C + c] = narrow_out(s);
        }
    }
}

#if defined(VEL_RESAMPLE_X86)

// The vertical loops take taps in pairs: bytes of rows k and k+1 are
// interleaved into int16 pairs and multiplied by the weight pair with one
// pmaddwd. An odd count has its last row repeated under a zero weight.
// The horizontal loops hold one output pixel per 128-bit lane as four int32
// channel sums (the fourth unused for RGB) and take two taps per pmaddwd.

// Channel sums of one output pixel to bytes, the way narrow_out does it.
// An RGB pixel is stored as a whole word (its fourth byte is overwritten by
// the next pixel) unless it is the last of the row.
inline void store_pixel(__m128i sums, uint8_t* d, bool whole_word) {
    const __m128i half = _mm_set1_epi32(1 << (kHorizontalShift - 1));
    __m128i v = _mm_srai_epi32(_mm_add_epi32(sums, half), kHorizontalShift);
    v = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
    const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    if (whole_word)
        std::memcpy(d, &bytes, 4);
    else
        std::memcpy(d, &bytes, 3);
}

inline __m128i narrow_mid_sse2(__m128i s) {
    return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(1 << (kVerticalShift - 1))), kVerticalShift);
}

void vertical_sse2(const uint8_t* const* rows, const int16_t* w, uint32_t n, size_t len, int16_t* out) {
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (uint32_t k = 0; k < n; k += 2) {
            const __m128i wk = _mm_set1_epi32(weight_pair(w + k));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
            const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wk));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wk));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wk));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wk));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(narrow_mid_sse2(s0), narrow_mid_sse2(s1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                         _mm_packs_epi32(narrow_mid_sse2(s2), narrow_mid_sse2(s3)));
    }
    vertical_scalar(rows, w, n, len, out, i);
}

// Taps k and k+1 of one output: four int16 from each pixel (for RGB the
// fourth is the next pixel's red, summed into the unused lane).
inline __m128i two_taps(const int16_t* p, const int16_t* w, uint32_t C) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + C));
    return _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_set1_epi32(weight_pair(w)));
}

void horizontal_sse2(const int16_t* mid, const AxisTaps& t, uint32_t out_w, uint32_t C, uint8_t* out) {
    if (C < 3) return horizontal_scalar(mid, t, out_w, C, out);
    for (uint32_t o = 0; o < out_w; ++o) {
        const int16_t* w = t.weights.data() + t.offset[o];
        const int16_t* p = mid + size_t(t.start[o]) * C;
        const uint32_t n = t.count[o];
        __m128i s = _mm_setzero_si128();
        for (uint32_t k = 0; k < n; k += 2) s = _mm_add_epi32(s, two_taps(p + size_t(k) * C, w + k, C));
        store_pixel(s, out + size_t(o) * C, C == 4 || o + 1 < out_w);
    }
}

__attribute__((target("avx2"))) inline __m256i narrow_mid_avx2(__m256i s) {
    return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(1 << (kVerticalShift - 1))), kVerticalShift);
}

__attribute__((target("avx2"))) void vertical_avx2(const uint8_t* const* rows, const int16_t* w, uint32_t n,
                                                   size_t len, int16_t* out) {
    // Bytes widened in order, so the unpack / pack pairs cancel within each
    // 128-bit lane and the results need no reordering.
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (uint32_t k = 0; k < n; k += 2) {
            const __m256i wk = _mm256_set1_epi32(weight_pair(w + k));
            const uint8_t* ra = rows[k] + i;
            const uint8_t* rb = rows[k + 1] + i;
            const __m256i a0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ra)));
            const __m256i b0 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb)));
            const __m256i a1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + 16)));
            const __m256i b1 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rb + 16)));
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi16(a0, b0), wk));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi16(a0, b0), wk));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi16(a1, b1), wk));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi16(a1, b1), wk));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packs_epi32(narrow_mid_avx2(s0), narrow_mid_avx2(s1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                            _mm256_packs_epi32(narrow_mid_avx2(s2), narrow_mid_avx2(s3)));
    }
    vertical_scalar(rows, w, n, len, out, i);
}

// In-lane byte shuffle turning two pixels of int16 channels into channel
// pairs (c0 of both, c1 of both, ...); for RGB the fourth pair is zero.
__attribute__((target("avx2"))) inline __m256i pair_shuffle_avx2(uint32_t C) {
    return C == 4 ? _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3, 10,
                                     11, 4, 5, 12, 13, 6, 7, 14, 15)
                  : _mm256_setr_epi8(0, 1, 6, 7, 2, 3, 8, 9, 4, 5, 10, 11, -1, -1, -1, -1, 0, 1, 6, 7, 2, 3, 8,
                                     9, 4, 5, 10, 11, -1, -1, -1, -1);
}

// Taps k .. k+3 of one output: pixels k, k+1 in the low lane and k+2, k+3 in
// the high one, against weight pair (k, k+1) and (k+2, k+3).
__attribute__((target("avx2"))) inline __m256i four_taps_avx2(const int16_t* p, const int16_t* w, uint32_t C,
                                                              __m256i shuffle) {
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * C)), 1);
    const __m256i wk = _mm256_permutevar8x32_epi32(
        _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(w))), spread);
    return _mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle), wk);
}

__attribute__((target("avx2"))) void horizontal_avx2(const int16_t* mid, const AxisTaps& t, uint32_t out_w,
                                                     uint32_t C, uint8_t* out) {
    if (C < 3) return horizontal_scalar(mid, t, out_w, C, out);
    const __m256i shuffle = pair_shuffle_avx2(C);
    for (uint32_t o = 0; o < out_w; ++o) {
        const int16_t* w = t.weights.data() + t.offset[o];
        const int16_t* p = mid + size_t(t.start[o]) * C;
        const uint32_t n = t.count[o];
        __m256i s = _mm256_setzero_si256();
        for (uint32_t k = 0; k < n; k += 4)
            s = _mm256_add_epi32(s, four_taps_avx2(p + size_t(k) * C, w + k, C, shuffle));
        store_pixel(_mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1)),
                    out + size_t(o) * C, C == 4 || o + 1 < out_w);
    }
}

// GCC 12 reports the intrinsics' deliberately undefined pass-through operands
// as maybe uninitialised once they are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target("avx512f,avx512bw"))) inline __m512i narrow_mid_avx512(__m512i s) {
    return _mm512_srai_epi32(_mm512_add_epi32(s, _mm512_set1_epi32(1 << (kVerticalShift - 1))), kVerticalShift);
}

__attribute__((target("avx512f,avx512bw"))) void vertical_avx512(const uint8_t* const* rows, const int16_t* w,
                                                                 uint32_t n, size_t len, int16_t* out) {
    size_t i = 0;
    for (; i + 64 <= len; i += 64) {
        __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0;
        for (uint32_t k = 0; k < n; k += 2) {
            const __m512i wk = _mm512_set1_epi32(weight_pair(w + k));
            const uint8_t* ra = rows[k] + i;
            const uint8_t* rb = rows[k + 1] + i;
            const __m512i a0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra)));
            const __m512i b0 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb)));
            const __m512i a1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(ra + 32)));
            const __m512i b1 = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rb + 32)));
            s0 = _mm512_add_epi32(s0, _mm512_madd_epi16(_mm512_unpacklo_epi16(a0, b0), wk));
            s1 = _mm512_add_epi32(s1, _mm512_madd_epi16(_mm512_unpackhi_epi16(a0, b0), wk));
            s2 = _mm512_add_epi32(s2, _mm512_madd_epi16(_mm512_unpacklo_epi16(a1, b1), wk));
            s3 = _mm512_add_epi32(s3, _mm512_madd_epi16(_mm512_unpackhi_epi16(a1, b1), wk));
        }
        _mm512_storeu_si512(out + i, _mm512_packs_epi32(narrow_mid_avx512(s0), narrow_mid_avx512(s1)));
        _mm512_storeu_si512(out + i + 32, _mm512_packs_epi32(narrow_mid_avx512(s2), narrow_mid_avx512(s3)));
    }
    if (i + 32 <= len) {
        __m512i s0 = _mm512_setzero_si512(), s1 = s0;
        for (uint32_t k = 0; k < n; k += 2) {
            const __m512i wk = _mm512_set1_epi32(weight_pair(w + k));
            const __m512i a = _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + i)));
            const __m512i b =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k + 1] + i)));
            s0 = _mm512_add_epi32(s0, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), wk));
            s1 = _mm512_add_epi32(s1, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), wk));
        }
        _mm512_storeu_si512(out + i, _mm512_packs_epi32(narrow_mid_avx512(s0), narrow_mid_avx512(s1)));
        i += 32;
    }
    vertical_scalar(rows, w, n, len, out, i);
}

// Channel sums of one output pixel, one 128-bit lane per group of eight taps.
__attribute__((target("avx512f,avx512bw"))) inline __m512i output_sums_avx512(const int16_t* p, const int16_t* w,
                                                                              uint32_t n, uint32_t C,
                                                                              __m512i gather) {
    // Eight taps a round: one 64-byte load permuted into four lanes of
    // channel pairs (pixels 2j and 2j+1 in lane j), against weight pair j.
    const __m512i spread = _mm512_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    __m512i s = _mm512_setzero_si512();
    for (uint32_t k = 0; k < n; k += 8) {
        const __m512i v = _mm512_permutexvar_epi16(gather, _mm512_loadu_si512(p + size_t(k) * C));
        const __m512i wk = _mm512_permutexvar_epi32(
            spread, _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k))));
        s = _mm512_add_epi32(s, _mm512_madd_epi16(v, wk));
    }
    return s;
}

__attribute__((target("avx512f,avx512bw"))) void horizontal_avx512(const int16_t* mid, const AxisTaps& t,
                                                                   uint32_t out_w, uint32_t C, uint8_t* out) {
    if (C < 3) return horizontal_scalar(mid, t, out_w, C, out);
    alignas(64) int16_t order[32];
    for (uint32_t d = 0; d < 32; ++d) {
        const uint32_t lane = d / 8, c = (d % 8) / 2, pixel = 2 * lane + d % 2;
        order[d] = static_cast<int16_t>(c < C ? pixel * C + c : 0);
    }
    const __m512i gather = _mm512_load_si512(order);
    const __m512i half = _mm512_set1_epi32(1 << (kHorizontalShift - 1));
    // Four bytes per pixel down to three, for RGB.
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const size_t group_bytes = size_t(4) * C;
    uint32_t o = 0;
    // Four output pixels a round, their lane sums folded together so that
    // one vector ends up holding the four pixels.
    for (; o + 4 <= out_w; o += 4) {
        const int16_t* w = t.weights.data();
        const __m512i s0 = output_sums_avx512(mid + size_t(t.start[o]) * C, w + t.offset[o], t.count[o], C, gather);
        const __m512i s1 =
            output_sums_avx512(mid + size_t(t.start[o + 1]) * C, w + t.offset[o + 1], t.count[o + 1], C, gather);
        const __m512i ab = _mm512_add_epi32(_mm512_shuffle_i64x2(s0, s1, 0x44), _mm512_shuffle_i64x2(s0, s1, 0xEE));
        const __m512i s2 =
            output_sums_avx512(mid + size_t(t.start[o + 2]) * C, w + t.offset[o + 2], t.count[o + 2], C, gather);
        const __m512i s3 =
            output_sums_avx512(mid + size_t(t.start[o + 3]) * C, w + t.offset[o + 3], t.count[o + 3], C, gather);
        const __m512i cd = _mm512_add_epi32(_mm512_shuffle_i64x2(s2, s3, 0x44), _mm512_shuffle_i64x2(s2, s3, 0xEE));
        __m512i v = _mm512_add_epi32(_mm512_shuffle_i64x2(ab, cd, 0x88), _mm512_shuffle_i64x2(ab, cd, 0xDD));
        v = _mm512_max_epi32(_mm512_srai_epi32(_mm512_add_epi32(v, half), kHorizontalShift), _mm512_setzero_si512());
        __m128i bytes = _mm512_cvtusepi32_epi8(v);
        uint8_t* d = out + size_t(o) * C;
        if (C == 4) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
        } else {
            bytes = _mm_shuffle_epi8(bytes, squeeze);
            // Sixteen bytes when the row has room past these twelve; the
            // extra four are rewritten by the next pixels.
            if (o + 6 <= out_w)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
            else {
                alignas(16) uint8_t tmp[16];
                _mm_store_si128(reinterpret_cast<__m128i*>(tmp), bytes);
                std::memcpy(d, tmp, group_bytes);
            }
        }
    }
    for (; o < out_w; ++o) {
        const __m512i s = output_sums_avx512(mid + size_t(t.start[o]) * C, t.weights.data() + t.offset[o],
                                             t.count[o], C, gather);
        const __m256i h = _mm256_add_epi32(_mm512_castsi512_si256(s), _mm512_extracti64x4_epi64(s, 1));
        store_pixel(_mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1)),
                    out + size_t(o) * C, C == 4 || o + 1 < out_w);
    }
}
#pragma GCC diagnostic pop
#endif  // VEL_RESAMPLE_X86

using VerticalFn = void (*)(const uint8_t* const*, const int16_t*, uint32_t, size_t, int16_t*);
using HorizontalFn = void (*)(const int16_t*, const AxisTaps&, uint32_t, uint32_t, uint8_t*);

struct Kernels {
    VerticalFn vertical;
    HorizontalFn horizontal;
};

Kernels kernels() {
    switch (simd::level()) {
#if defined(VEL_RESAMPLE_X86)
        case simd::Level::Avx512: return {vertical_avx512, horizontal_avx512};
        case simd::Level::Avx2: return {vertical_avx2, horizontal_avx2};
        case simd::Level::Sse2: return {vertical_sse2, horizontal_sse2};
#endif
        default: return {[](const uint8_t* const* rows, const int16_t* w, uint32_t n, size_t len,
                            int16_t* out) { vertical_scalar(rows, w, n, len, out); },
                         horizontal_scalar};
    }
}

// Vertical windows whose rows are too many to keep: each arriving row is
// added into the sums of every output row whose window holds it, and an
// output row is finished once its last row has arrived. Integer sums, so the
// bytes are those of the windowed loop.
Result<void> accumulate_rows(const AxisTaps& tx, const AxisTaps& ty, uint32_t C, uint32_t src_width,
                             const std::function<const uint8_t*(uint32_t)>& source_row, Image& out,
                             const Kernels& kern) {
    const uint32_t height = out.height;
    const size_t len = size_t(src_width) * C;
    // An output row is opened once every later window has started too, so
    // the open rows are always one run [lo, hi) even if windows overlap oddly.
    std::vector<uint32_t> open_at(height);
    uint32_t needed = 0;
    for (uint32_t y = height; y-- > 0;) {
        open_at[y] = y + 1 < height ? std::min(ty.start[y], open_at[y + 1]) : ty.start[y];
        needed = std::max(needed, ty.end(y));
    }
    uint32_t slots = 1;
    for (uint32_t r = 0, lo = 0, hi = 0; r < needed; ++r) {
        while (hi < height && open_at[hi] <= r) ++hi;
        slots = std::max(slots, hi - lo);
        while (lo < hi && ty.end(lo) <= r + 1) ++lo;
    }
    std::vector<int32_t> sums(size_t(slots) * len);
    std::vector<int16_t> mid(len + kMidPad);
    uint32_t lo = 0, hi = 0;
    for (uint32_t r = 0; r < needed; ++r) {
        const uint8_t* p = source_row(r);
        if (!p) return err(kSourceRowMissingText);
        for (; hi < height && open_at[hi] <= r; ++hi)
            std::fill_n(sums.begin() + ptrdiff_t(size_t(hi % slots) * len), len, 0);
        for (uint32_t y = lo; y < hi; ++y) {
            if (r < ty.start[y] || r >= ty.end(y)) continue;
            const int32_t wt = ty.weights[ty.offset[y] + (r - ty.start[y])];
            if (wt == 0) continue;
            int32_t* s = sums.data() + size_t(y % slots) * len;
            for (size_t i = 0; i < len; ++i) s[i] += wt * p[i];
        }
        for (; lo < hi && ty.end(lo) <= r + 1; ++lo) {
            const int32_t* s = sums.data() + size_t(lo % slots) * len;
            for (size_t i = 0; i < len; ++i) mid[i] = narrow_mid(s[i]);
            kern.horizontal(mid.data(), tx, out.width, C, out.row(lo));
        }
    }
    return {};
}

// `rows_stay_valid`: every row pointer the source gives stays valid for the
// whole call (a whole image), so none needs copying.
Result<Image> resample(uint32_t src_width, uint32_t src_height, uint32_t channels,
                       const std::function<const uint8_t*(uint32_t)>& source_row, bool rows_stay_valid,
                       uint32_t width, uint32_t height, Filter filter) {
    if (src_width == 0 || src_height == 0 || width == 0 || height == 0)
        return err("The Image's dimensions are either too small or too large");
    const uint32_t C = channels;
    if (C < 1 || C > 4) return err("unsupported channel count");
    VEL_TRY(Image out, make_image(width, height, C));

    const AxisTaps tx = build_taps(src_width, width, filter);
    const AxisTaps ty = build_taps(src_height, height, filter);
    const Kernels kern = kernels();
    const size_t len = size_t(src_width) * C;

    // The ring must reach back from the furthest row read so far to the
    // start of the current window.
    uint32_t ring_rows = 1;
    for (uint32_t y = 0, reach = 0; y < height; ++y) {
        reach = std::max(reach, ty.end(y));
        ring_rows = std::max(ring_rows, reach - ty.start[y]);
    }
    if (!rows_stay_valid && ring_rows > kMaxRingRows && uint64_t(ring_rows) * len > kMaxRingBytes) {
        VEL_CHECK(accumulate_rows(tx, ty, C, src_width, source_row, out, kern));
        return out;
    }

    std::vector<const uint8_t*> ring(ring_rows);
    std::vector<uint8_t> copies(rows_stay_valid ? 0 : size_t(ring_rows) * len);
    std::vector<const uint8_t*> rows(ring_rows + 1);
    std::vector<int16_t> mid(len + kMidPad);
    uint32_t next_row = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t first = ty.start[y], n = ty.count[y];
        for (; next_row < first + n; ++next_row) {
            const uint8_t* p = source_row(next_row);
            if (!p) return err(kSourceRowMissingText);
            const size_t slot = next_row % ring_rows;
            if (!rows_stay_valid) {
                std::memcpy(copies.data() + slot * len, p, len);
                p = copies.data() + slot * len;
            }
            ring[slot] = p;
        }
        for (uint32_t k = 0; k < n; ++k) rows[k] = ring[(first + k) % ring_rows];
        rows[n] = rows[n - 1];  // partner of an odd last tap, under a zero weight
        kern.vertical(rows.data(), ty.weights.data() + ty.offset[y], n, len, mid.data());
        kern.horizontal(mid.data(), tx, width, C, out.row(y));
    }
    return out;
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
    return resample(src.width, src.height, src.channels, [&](uint32_t y) { return src.row(y); }, true, width,
                    height, filter);
}

Result<Image> resize_rows(uint32_t src_width, uint32_t src_height, uint32_t channels,
                          const std::function<const uint8_t*(uint32_t)>& source_row, uint32_t width,
                          uint32_t height, Filter filter) {
    return resample(src_width, src_height, channels, source_row, false, width, height, filter);
}

}  // namespace vel::codec
