#include "tone/apply_tone.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <vector>

namespace vel::tone {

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

// Room for n items, with large tables asking for huge pages: faulting in
// megabytes page by page costs more than filling them.
template <class T>
void reserve_huge(std::vector<T>& v, size_t n) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    v.reserve(n);
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data()) + n * sizeof(T)) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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

void apply_tone_color_adjustments(codec::Image& img, const ToneColorAdjustments& a) {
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
    // colours a lot: remember answers in a direct-mapped table. A 2048-wide
    // export holds a few hundred thousand colours, so the table grows with
    // the image up to 2^20 slots (8 MB); at 2^16 a third of its repeats
    // were lost to collisions, each costing three pow() calls again.
    struct Memo {
        uint32_t key;  // 0x01RRGGBB when filled
        uint8_t rgb[3];
    };
    const size_t pixels = size_t(img.width) * img.height;
    uint32_t memo_bits = 12;
    while (memo_bits < 20 && (size_t(1) << memo_bits) < pixels / 2) ++memo_bits;
    std::vector<Memo> memo;
    reserve_huge(memo, size_t(1) << memo_bits);
    memo.assign(size_t(1) << memo_bits, Memo{0, {0, 0, 0}});

    uint8_t* px = img.pixels.data();
    const size_t n = size_t(img.width) * img.height;
    auto key_of = [](const uint8_t* p) {
        return 0x01000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    auto slot_of = [&](uint32_t key) -> Memo& { return memo[(key * 2654435761u) >> (32 - memo_bits)]; };
    // The table is larger than the caches: ask for the slot of a pixel a
    // little ahead while this one is worked on.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i, px += 4) {
        if (i + kAhead < n) __builtin_prefetch(&slot_of(key_of(px + 4 * kAhead)));
        const uint32_t key = key_of(px);
        Memo& slot = slot_of(key);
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

}  // namespace vel::tone
