// Tone and colour adjustments applied to the output canvas, per pixel in
// linear light (power-law gamma), in double precision.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/image.h"
#include "tone/tone_adjustments.h"
#include "tone/tone_params.h"

namespace vel::tone {

// Changes the RGBA canvas in place; alpha is never touched. A disabled or
// all-zero record leaves every byte as it was.
void apply_tone_color_adjustments(codec::Image& rgba, const ToneColorAdjustments& adj);

// The 8-bit ends of the arithmetic, for a given gamma. `encode` gives exactly
// what trunc(clamp(pow(clamp(v, 0, 1), 1 / gamma) × 255 + 0.5, 0, 255))
// gives, through a table of the 255 thresholds where the result steps up
// (entered through a coarse table of starting points).
class GammaCurve {
public:
    explicit GammaCurve(double gamma);
    double decode(uint8_t b) const { return decode_[b]; }
    uint8_t encode(double v) const;
    // Smallest value encoding to k or more (1 <= k <= 255); 0 for k = 0, +inf for 256.
    double threshold(int k) const { return threshold_[k]; }
    // The formula itself, for checking the table.
    static uint8_t encode_formula(double v, double gamma);

private:
    static constexpr int kBuckets = 4096;
    double decode_[256];
    double threshold_[257];  // threshold_[k]: smallest v encoding to k or more (k >= 1); [256] = +inf
    uint8_t bucket_[kBuckets + 1];  // encoding of j / kBuckets: where the search for v in bucket j starts
};

// The curve of the compiled-in parameters.
const GammaCurve& default_gamma_curve();

namespace detail {
// For tests, on the vector path simd::level() picks (false when there is
// none): the lanes' approximate q^p (q in (0, 1], 0 < p <= 8) and their
// encoding of any value q through the default curve; either output may be null.
bool probe_lanes(double p, const double* q, size_t n, double* q_pow, uint8_t* code);
// The bound the lanes assume for |approximate q^p − std::pow(q, p)|.
double lane_pow_error_bound();
}  // namespace detail

}  // namespace vel::tone
