#include "tone/apply_tone.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <immintrin.h>

#include "simd/cpu.h"

namespace vel::tone {

namespace {

inline double clamp_nan(double v, double lo, double hi, double nan_value) {
    if (std::isnan(v)) return nan_value;
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

uint8_t GammaCurve::encode_formula(double v, double gamma) {
    v = clamp_nan(v, 0, 1, 0);
    const double e = std::pow(v, 1 / gamma) * 255 + 0.5;
    return static_cast<uint8_t>(clamp_nan(e, 0, 255, 0));
}

GammaCurve::GammaCurve(double gamma) {
    for (int b = 0; b < 256; ++b) decode_[b] = std::pow(b / 255.0, gamma);
    // Non-negative doubles order like their bit patterns, so bisect on the bits
    // for the first value whose encoding reaches k.
    const uint64_t one = std::bit_cast<uint64_t>(1.0);
    threshold_[0] = 0;
    for (int k = 1; k < 256; ++k) {
        uint64_t lo = 0, hi = one;  // encode(hi) >= k always holds (encode(1) = 255)
        while (lo < hi) {
            const uint64_t mid = lo + (hi - lo) / 2;
            if (encode_formula(std::bit_cast<double>(mid), gamma) >= k) hi = mid;
            else lo = mid + 1;
        }
        threshold_[k] = std::bit_cast<double>(lo);
    }
    threshold_[256] = std::numeric_limits<double>::infinity();
    for (int j = 0; j <= kBuckets; ++j) {
        const double v = double(j) / kBuckets;
        int k = 0;
        while (threshold_[k + 1] <= v) ++k;
        bucket_[j] = static_cast<uint8_t>(k);
    }
}

uint8_t GammaCurve::encode(double v) const {
    if (!(v > 0)) return 0;  // negatives, zero and NaN
    // Largest k with threshold_[k] <= v (the thresholds rise with k).
    if (v >= 1) return 255;
    // v × kBuckets is exact (a power of two), so v lies in bucket j, whose
    // start encodes no higher than v; the thresholds above it are few.
    int k = bucket_[static_cast<int>(v * kBuckets)];
    while (threshold_[k + 1] <= v) ++k;
    return static_cast<uint8_t>(k);
}

const GammaCurve& default_gamma_curve() {
    static const GammaCurve curve(tone_params().gamma);
    return curve;
}


// Pixels are read and written as one 32-bit word, colour in the low bytes.
static_assert(std::endian::native == std::endian::little);

namespace {

// GammaCurve::encode with a single look-up: values from 2^-30 to 1 are
// bucketed by their exponent and top 8 mantissa bits (a step of at most
// 1/256 relative), finer than the closest two steps of the curve (0.86 %
// apart at the top), so a bucket's code rises at most once inside it.
struct Encoder {
    static constexpr double kLow = 0x1p-30;       // encodes to 0 (the first step is near 1e-6)
    static constexpr double kTop = 1 - 0x1p-53;   // the largest value below 1; encodes to 255
    static constexpr int kShift = 44;              // 52 − 8 mantissa bits
    static constexpr int64_t kFirst = int64_t(1023 - 30) << 8;
    static constexpr int kBuckets = 30 << 8;
    int32_t base[kBuckets];   // code of the bucket's lowest value
    double split[kBuckets];   // where the code after it starts (may lie beyond the bucket)
    double threshold[257];    // code k covers [threshold[k], threshold[k + 1])
    bool usable = true;

    explicit Encoder(const GammaCurve& curve) {
        threshold[0] = -std::numeric_limits<double>::infinity();
        for (int k = 1; k <= 256; ++k) threshold[k] = curve.threshold(k);
        for (int j = 0; j < kBuckets; ++j) {
            const double lo = std::bit_cast<double>(uint64_t(j + kFirst) << kShift);
            const double hi = std::bit_cast<double>(uint64_t(j + 1 + kFirst) << kShift);
            base[j] = curve.encode(lo);
            split[j] = threshold[base[j] + 1];
            if (base[j] < 255 && threshold[base[j] + 2] < hi) usable = false;
        }
        if (!(threshold[1] > kLow) || !(threshold[255] <= kTop)) usable = false;
    }
};

const Encoder& default_encoder() {
    static const Encoder enc(default_gamma_curve());
    return enc;
}

inline double smoothstep_mask(double y, double lo, double width) {
    double t = (y - lo) / width;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// Everything one call needs per colour, worked out once.
struct Chain {
    // Bound on |pow_lanes(q, p) − pow(q, p)| for q in (0, 1], 0 < p <= 8: the
    // error analysis of ln_lanes and exp_lanes gives below 20 u (2^-48.7),
    // tests measure it; this keeps a factor of 25 in hand.
    static constexpr double kPowError = 0x1p-44;

    const GammaCurve* curve = nullptr;
    const double* decode = nullptr;
    const Encoder* enc = nullptr;
    bool do_exp = false, do_h = false, do_s = false, do_c = false;
    bool do_t = false, do_i = false, do_v = false, do_a = false;
    double E = 1, kH = 0, kS = 0, kT = 0, kI = 0, kV = 0, kA = 0, p = 1;
    double l0 = 0, l1 = 0, l2 = 0, lum_max = 0, dark_guard_scale = 0;
    double hm_lo = 0, hm_width = 0, sm_lo = 0, sm_width = 0;
    double M = 0, one_minus_M = 0, eps = 0, one_minus_eps = 0;
    double vibrance_lum_floor = 0, vibrance_sat_cap = 0, saturation_factor_floor = 0;
    // Contrast of each byte when its input is the byte's own decoded value
    // (no highlights, no shadows): exact, from the scalar formula.
    const double* contrast_table = nullptr;
    // When the lanes approximate the contrast power: how far their final
    // values may be from the scalar ones, and how close to the vibrance floor
    // a luminance may come before the branch taken is in doubt. 0 = exact.
    double margin = 0, floor_margin = 0;
};

// The scalar chain, in double precision with std::pow: the definition every
// other path is held to. Colours are 0x00BBGGRR.
uint32_t exact_colour(const Chain& k, uint32_t colour) {
    double r = k.decode[colour & 0xFF], g = k.decode[(colour >> 8) & 0xFF], b = k.decode[colour >> 16];
    if (k.do_exp) {
        r *= k.E;
        g *= k.E;
        b *= k.E;
    }
    auto lum = [&](double r, double g, double b) { return clamp_nan(k.l0 * r + k.l1 * g + k.l2 * b, 0, k.lum_max, 0); };
    const double Y = lum(r, g, b);
    const double L = std::min(Y * k.dark_guard_scale, 1.0);
    if (k.do_h) {
        const double f = 1 + smoothstep_mask(Y, k.hm_lo, k.hm_width) * k.kH;
        r *= f;
        g *= f;
        b *= f;
    }
    if (k.do_s) {
        const double f = 1 + (1 - smoothstep_mask(Y, k.sm_lo, k.sm_width)) * k.kS;
        r *= f;
        g *= f;
        b *= f;
    }
    if (k.do_c) {
        auto contrast = [&](double v) {
            v = clamp_nan(v, k.eps, k.one_minus_eps, k.eps);
            double o = v <= k.M ? k.M * std::pow(v / k.M, k.p) : 1 - k.one_minus_M * std::pow((1 - v) / k.one_minus_M, k.p);
            return clamp_nan(o, 0, 1, 0);
        };
        r = contrast(r);
        g = contrast(g);
        b = contrast(b);
    }
    if (k.do_t) {
        r *= 1 + k.kT * L;
        b *= 1 - k.kT * L;
    }
    if (k.do_i) g *= 1 + k.kI * L;
    if (k.do_v) {
        const double y2 = lum(r, g, b);
        const double dr = r - y2, dg = g - y2, db = b - y2;
        double sigma = 0;
        if (!(y2 <= k.vibrance_lum_floor)) {
            sigma = std::max({std::abs(dr), std::abs(dg), std::abs(db)}) / y2;
            sigma = std::min(std::min(sigma, k.vibrance_sat_cap), 1.0);
        }
        const double f = std::max(1 + (1 - sigma) * k.kV * L, k.saturation_factor_floor);
        r = y2 + dr * f;
        g = y2 + dg * f;
        b = y2 + db * f;
    }
    if (k.do_a) {
        const double y3 = lum(r, g, b);
        const double f = std::max(1 + k.kA * L, k.saturation_factor_floor);
        r = y3 + (r - y3) * f;
        g = y3 + (g - y3) * f;
        b = y3 + (b - y3) * f;
    }
    return uint32_t(k.curve->encode(r)) | uint32_t(k.curve->encode(g)) << 8 | uint32_t(k.curve->encode(b)) << 16;
}

// How far the lanes' final values may lie from the scalar chain's when the
// contrast power is approximated; 0 when no bound holds (the scalar chain is
// used then).
//
// The lanes repeat every IEEE operation of the scalar chain except pow, so
// the values entering the contrast curve are identical and its outputs c
// (in [0, 1]) differ by at most d0 = kPowError + 4u (u = 2^-53: the two
// roundings of M·w or 1 − (1 − M)·w on either side; clamping does not widen
// a gap). From there each step is continuous in its inputs except the
// vibrance floor test, and we carry a pair (d, B): |lane − scalar| <= d and
// |value| <= B for every channel, adding 4u·B-sized terms for the roundings
// both sides make on different operands:
// - temperature, tint: a common factor |f| <= 1 + |k| (L in [0, 1]).
// - luminance (vibrance, saturation): weights summing to λ, so the gap grows
//   to λ·d plus rounding; clamping keeps it.
// - vibrance: both sides take the same branch of `y2 <= floor` when the
//   lane's y2 is farther than floor_margin (2 dy) from the floor, else the
//   lane is redone. Above the floor, σ = min(max|d_i| / y2, cap, 1) differs
//   by at most (dd + 2 dy) / floor (1-Lipschitz clamps; y2 > floor; when the
//   lane's quotient passes 2 both clamp to 1 because y2 >> dd + 2 dy), and
//   the factor by |kV| times that.
// - saturation: the factor is the same on both sides.
// The lane is kept only when every value within the doubled bound of its
// result encodes to the same byte; since encoding rises with the value, the
// scalar's value (within the bound) then encodes to that byte too.
double contrast_margin(Chain& k) {
    constexpr double u = 0x1p-53;
    double d = Chain::kPowError + 4 * u, B = 1;
    auto scaled = [&](double F) {
        B = F * B * (1 + 4 * u);
        d = F * d + 4 * u * B;
    };
    if (k.do_t) scaled(1 + std::abs(k.kT));
    if (k.do_i) scaled(1 + std::abs(k.kI));
    const double lam = (std::abs(k.l0) + std::abs(k.l1) + std::abs(k.l2)) * (1 + 4 * u);
    if (k.do_v) {
        const double dy = lam * d + 8 * u * lam * B, By = lam * B;
        const double dd = d + dy + 4 * u * (B + By), Bd = B + By;
        const double floor = k.vibrance_lum_floor;
        if (!(floor > 0) || !(dd + 2 * dy < floor / 4)) return 0;
        const double ds = std::min((dd + 2 * dy) / floor * (1 + 4 * u) + 8 * u, 1.0);
        const double kv = std::abs(k.kV), Bf = std::max(1 + kv, std::abs(k.saturation_factor_floor));
        const double df = kv * (ds + 4 * u) + 8 * u * (1 + kv);
        d = (dy + dd * Bf + Bd * df + dd * df) * (1 + 4 * u) + 8 * u * (By + Bd * Bf);
        B = (By + Bd * Bf) * (1 + 4 * u);
        k.floor_margin = 2 * dy + 4 * u * floor;
    }
    if (k.do_a) {
        const double dy = lam * d + 8 * u * lam * B, By = lam * B;
        const double Bf = std::max(1 + std::abs(k.kA), std::abs(k.saturation_factor_floor));
        d = (dy + (d + dy) * Bf) * (1 + 4 * u) + 8 * u * (By + (B + By) * Bf);
        B = (By + (B + By) * Bf) * (1 + 4 * u);
    }
    const double margin = 2 * d + 4 * u * B;
    return std::isfinite(margin) && margin < 1e-6 ? margin : 0;
}

}  // namespace

// The same lanes for each instruction set: 8 doubles with AVX-512, 4 with
// AVX2 (which simd::level() grants only with FMA), 2 with the SSE2 baseline.
// TONE_TARGET puts the set on each function of the included code: both
// compilers honour the attribute, while clang ignores `#pragma GCC target`.
namespace {
namespace lanes_avx512 {
constexpr int kW = 8;
#define TONE_GATHER 8
#define TONE_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#include "tone/tone_lanes.inc"
#undef TONE_TARGET
#undef TONE_GATHER
}  // namespace lanes_avx512
}  // namespace

namespace {
namespace lanes_avx2 {
constexpr int kW = 4;
#define TONE_GATHER 4
#define TONE_TARGET __attribute__((target("avx2,fma")))
#include "tone/tone_lanes.inc"
#undef TONE_TARGET
#undef TONE_GATHER
}  // namespace lanes_avx2
}  // namespace

namespace {
namespace lanes_sse2 {
constexpr int kW = 2;
#define TONE_GATHER 0
#define TONE_TARGET
#include "tone/tone_lanes.inc"
#undef TONE_TARGET
#undef TONE_GATHER
}  // namespace lanes_sse2

using BatchFn = void (*)(const Chain&, const uint32_t*, size_t, uint32_t*);

void run_exact(const Chain& k, const uint32_t* in, size_t n, uint32_t* out) {
    for (size_t i = 0; i < n; ++i) out[i] = exact_colour(k, in[i]);
}

bool finite_and_moderate(double v) { return std::abs(v) <= 1000; }  // false for NaN

// The result depends on the three colour bytes only, and photos repeat
// colours a lot: answers are remembered in a direct-mapped table. A 2048-wide
// export holds a few hundred thousand colours, so large canvases get 2^20
// slots; at 2^16 a third of the repeats were lost to collisions. Colours the
// table does not know are gathered per chunk of pixels and worked out
// together, which is what lets the lanes run; a colour seen again within its
// chunk waits for the same answer rather than being worked out twice.
//
// A table answers find(colour) with a slot and reads it as: ready (with the
// answer), pending in this chunk (with its place), or neither.

// Large canvases: 2^20 slots of one word, 4 MB, taken fresh from the kernel
// (already zero, so only the pages touched cost anything). The hash, a
// multiplication by an odd number modulo 2^24, is one-to-one: its top 20 bits
// pick the slot and the slot keeps the other 4, which name the colour. Word:
// bit 31 ready, bit 30 pending, bits 24-27 the kept hash bits, bits 0-23 the
// answer or the place in the chunk.
class WideMemo {
public:
    using Slot = uint32_t;
    static constexpr size_t kSlots = size_t(1) << 20;
    static constexpr size_t kHuge = size_t(2) << 20;
    WideMemo() {
        // Room to start on a 2 MB boundary, so the table is two huge pages.
        map_ = mmap(nullptr, kSlots * sizeof(Slot) + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map_ == MAP_FAILED) return;
        const uintptr_t at = (reinterpret_cast<uintptr_t>(map_) + kHuge - 1) & ~uintptr_t(kHuge - 1);
        slots_ = reinterpret_cast<Slot*>(at);
        madvise(slots_, kSlots * sizeof(Slot), MADV_HUGEPAGE);
    }
    ~WideMemo() {
        if (map_ != MAP_FAILED) munmap(map_, kSlots * sizeof(Slot) + kHuge);
    }
    WideMemo(const WideMemo&) = delete;
    WideMemo& operator=(const WideMemo&) = delete;
    bool ok() const { return slots_ != nullptr; }

    static uint32_t hash(uint32_t colour) { return (colour * 0x9E3779B1u) & 0xFFFFFFu; }
    static uint32_t tag(uint32_t colour) { return (hash(colour) & 0xF) << 24; }
    Slot& find(uint32_t colour) { return slots_[hash(colour) >> 4]; }
    static bool ready(Slot s, uint32_t colour) { return (s & 0xFF000000u) == (0x80000000u | tag(colour)); }
    static bool pending(Slot s, uint32_t colour) { return (s & 0xFF000000u) == (0x40000000u | tag(colour)); }
    static bool pending_any(Slot s) { return s & 0x40000000u; }
    static uint32_t payload(Slot s) { return s & 0xFFFFFFu; }
    static Slot make_ready(uint32_t colour, uint32_t answer) { return 0x80000000u | tag(colour) | answer; }
    static Slot make_pending(uint32_t colour, uint32_t place) { return 0x40000000u | tag(colour) | place; }

private:
    void* map_ = MAP_FAILED;
    Slot* slots_ = nullptr;
};

// Smaller canvases: a table sized to the canvas (2^12 slots and up) of
// whole keys, so a small image does not touch megabytes.
class NarrowMemo {
public:
    struct Slot {
        uint32_t key;  // colour | 0x01000000 ready, colour | 0x02000000 pending, 0 empty
        uint32_t value;
    };
    explicit NarrowMemo(size_t pixels) {
        while (bits_ < 20 && (size_t(1) << bits_) < pixels / 2) ++bits_;
        slots_.assign(size_t(1) << bits_, Slot{0, 0});
    }
    Slot& find(uint32_t colour) { return slots_[(colour * 2654435761u) >> (32 - bits_)]; }
    static bool ready(Slot s, uint32_t colour) { return s.key == (colour | 0x01000000u); }
    static bool pending(Slot s, uint32_t colour) { return s.key == (colour | 0x02000000u); }
    static bool pending_any(Slot s) { return s.key & 0x02000000u; }
    static uint32_t payload(Slot s) { return s.value; }
    static Slot make_ready(uint32_t colour, uint32_t answer) { return {colour | 0x01000000u, answer}; }
    static Slot make_pending(uint32_t colour, uint32_t place) { return {colour | 0x02000000u, place}; }

private:
    uint32_t bits_ = 12;
    std::vector<Slot> slots_;
};

template <class Memo>
void run_pixels(uint8_t* px, size_t n, Memo& memo, const Chain& k, BatchFn batch) {
    using Slot = typename Memo::Slot;
    constexpr size_t kChunk = 1024;
    uint32_t miss_colour[kChunk], miss_answer[kChunk], wait_pixel[kChunk], wait_answer[kChunk];
    Slot* miss_slot[kChunk];
    // The table is larger than the caches: ask for the slot of a pixel
    // ahead while this one is worked on.
    constexpr size_t kAhead = 64;
    for (size_t start = 0; start < n; start += kChunk) {
        const size_t end = std::min(n, start + kChunk);
        size_t misses = 0, waiting = 0;
        for (size_t i = start; i < end; ++i) {
            if (i + kAhead < n) {
                uint32_t ahead;
                std::memcpy(&ahead, px + 4 * (i + kAhead), 4);
                __builtin_prefetch(&memo.find(ahead & 0xFFFFFF));
            }
            uint32_t v;
            std::memcpy(&v, px + 4 * i, 4);
            const uint32_t colour = v & 0xFFFFFF;
            Slot& s = memo.find(colour);
            if (Memo::ready(s, colour)) {
                v = (v & 0xFF000000u) | Memo::payload(s);
                std::memcpy(px + 4 * i, &v, 4);
                continue;
            }
            uint32_t j;
            if (Memo::pending(s, colour)) {
                j = Memo::payload(s);
            } else {
                j = uint32_t(misses++);
                miss_colour[j] = colour;
                miss_slot[j] = nullptr;
                if (!Memo::pending_any(s)) {  // never evict a colour still waiting
                    s = Memo::make_pending(colour, j);
                    miss_slot[j] = &s;
                }
            }
            wait_pixel[waiting] = uint32_t(i - start);
            wait_answer[waiting++] = j;
        }
        batch(k, miss_colour, misses, miss_answer);
        for (size_t j = 0; j < misses; ++j)
            if (miss_slot[j]) *miss_slot[j] = Memo::make_ready(miss_colour[j], miss_answer[j]);
        uint8_t* base = px + 4 * start;
        for (size_t w = 0; w < waiting; ++w) {
            uint8_t* q = base + 4 * size_t(wait_pixel[w]);
            uint32_t v;
            std::memcpy(&v, q, 4);
            v = (v & 0xFF000000u) | miss_answer[wait_answer[w]];
            std::memcpy(q, &v, 4);
        }
    }
}

}  // namespace

void apply_tone_color_adjustments(codec::Image& img, const ToneColorAdjustments& a) {
    if (a.is_identity() || img.width == 0 || img.height == 0 || img.channels != 4) return;
    const ToneParams& tp = tone_params();
    const GammaCurve& curve = default_gamma_curve();
    const ToneResponse& rho = tp.response;
    const ToneGuards& g = tp.guards;

    Chain k;
    k.curve = &curve;
    k.enc = &default_encoder();
    static const auto decode_table = [] {
        std::array<double, 256> t{};
        for (int b = 0; b < 256; ++b) t[b] = default_gamma_curve().decode(uint8_t(b));
        return t;
    }();
    k.decode = decode_table.data();
    k.E = std::pow(2.0, rho.exposure * a.exposure);
    const double kC = a.contrast / 100 * rho.contrast;
    k.kH = a.highlights / 100 * rho.highlights;
    k.kS = a.shadows / 100 * rho.shadows;
    k.kT = a.temperature / 100 * rho.temperature;
    k.kI = a.tint / 100 * rho.tint;
    k.kV = a.vibrance / 100 * rho.vibrance;
    k.kA = a.saturation / 100 * rho.saturation;
    k.p = 1 + kC;
    // `!= 0` is true for NaN: a NaN slider runs its step.
    k.do_exp = a.exposure != 0, k.do_h = a.highlights != 0, k.do_s = a.shadows != 0;
    k.do_c = a.contrast != 0, k.do_t = a.temperature != 0, k.do_i = a.tint != 0;
    k.do_v = a.vibrance != 0, k.do_a = a.saturation != 0;
    k.l0 = tp.luma[0], k.l1 = tp.luma[1], k.l2 = tp.luma[2];
    k.lum_max = g.lum_max, k.dark_guard_scale = tp.dark_guard_scale;
    k.hm_lo = tp.highlight_mask[0], k.hm_width = tp.highlight_mask[1] - tp.highlight_mask[0];
    k.sm_lo = tp.shadow_mask[0], k.sm_width = tp.shadow_mask[1] - tp.shadow_mask[0];
    k.M = tp.midpoint, k.one_minus_M = 1 - tp.midpoint;
    k.eps = g.contrast_epsilon, k.one_minus_eps = 1 - g.contrast_epsilon;
    k.vibrance_lum_floor = g.vibrance_lum_floor, k.vibrance_sat_cap = g.vibrance_sat_cap;
    k.saturation_factor_floor = g.saturation_factor_floor;

    // The lanes take sliders in the range where every intermediate value is
    // finite (no NaN or infinity to mirror); anything else goes the scalar way.
    BatchFn batch = run_exact;
    std::array<double, 256> contrast_table;
    const bool moderate = finite_and_moderate(a.exposure) && finite_and_moderate(a.contrast) &&
                          finite_and_moderate(a.highlights) && finite_and_moderate(a.shadows) &&
                          finite_and_moderate(a.temperature) && finite_and_moderate(a.tint) &&
                          finite_and_moderate(a.vibrance) && finite_and_moderate(a.saturation);
    if (moderate && k.enc->usable && simd::level() >= simd::Level::Sse2) {
        bool lanes_ok = true;
        if (k.do_c && !k.do_h && !k.do_s) {
            // The contrast input is the byte's decoded value times E.
            for (int b = 0; b < 256; ++b) {
                double v = k.decode[b];
                if (k.do_exp) v *= k.E;
                v = clamp_nan(v, k.eps, k.one_minus_eps, k.eps);
                contrast_table[b] = clamp_nan(
                    v <= k.M ? k.M * std::pow(v / k.M, k.p) : 1 - k.one_minus_M * std::pow((1 - v) / k.one_minus_M, k.p),
                    0, 1, 0);
            }
            k.contrast_table = contrast_table.data();
        } else if (k.do_c) {
            lanes_ok = k.p > 0 && k.p <= 8;
            if (lanes_ok) k.margin = contrast_margin(k);
            lanes_ok = lanes_ok && k.margin > 0;
        }
        if (lanes_ok) {
            switch (simd::level()) {
                case simd::Level::Avx512: batch = lanes_avx512::run; break;
                case simd::Level::Avx2: batch = lanes_avx2::run; break;
                default:
                    // Two lanes do not beat the library's pow; they pay
                    // off where the chain needs none.
                    if (k.margin == 0) batch = lanes_sse2::run;
                    break;
            }
        }
    }

    const size_t n = size_t(img.width) * img.height;
    if (n >= (size_t(1) << 18)) {
        WideMemo memo;
        if (memo.ok()) return run_pixels(img.pixels.data(), n, memo, k, batch);
    }
    NarrowMemo memo(n);
    run_pixels(img.pixels.data(), n, memo, k, batch);
}

namespace detail {

bool probe_lanes(double p, const double* q, size_t n, double* q_pow, uint8_t* code) {
    const Encoder& enc = default_encoder();
    switch (simd::level()) {
        case simd::Level::Avx512: lanes_avx512::probe(enc, p, q, n, q_pow, code); return true;
        case simd::Level::Avx2: lanes_avx2::probe(enc, p, q, n, q_pow, code); return true;
        case simd::Level::Sse2: lanes_sse2::probe(enc, p, q, n, q_pow, code); return true;
        default: return false;
    }
}

double lane_pow_error_bound() { return Chain::kPowError; }

}  // namespace detail

}  // namespace vel::tone
