// Putting an edit returned by the image-editing service back onto the
// original photo: aligned by an affine fit at a reduced analysis size, then
// either taken directly (warped and lightly sharpened) or blended with the
// original's fine detail.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/image.h"
#include "common/result.h"
#include "imaging/alignment.h"

namespace vel::imaging {

// Three floats per pixel, row-major.
struct FloatImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> px;
};

struct CompositeInputs {
    const codec::Image& original;  // 8-bit RGB
    const codec::Image& edit;      // 8-bit RGB
    double blur_frac = 0.02;
    float detail_gain = 1.0f;
    bool replace_mask = true;
};

struct CompositeOutput {
    codec::Image image;  // 8-bit RGB
    double mask_frac = 0;
    float align_shift_px = 0;
};

// Each channel divided by 255.
FloatImage to_f32(const codec::Image& rgb);

// Separable Gaussian, taps normalised by their single-precision sum, edges
// repeating the border pixel. The radius is ⌈3σ⌉ (at least 1), limited to
// the image's larger side so an absurd σ cannot exhaust memory.
FloatImage gaussian_blur(const FloatImage& img, float sigma);

// Analysis width and height for an edit of we × he: width at most 1536, the
// height following the edit's aspect ratio.
struct AnalysisSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
AnalysisSize analysis_size(std::uint32_t we, std::uint32_t he);

// The affine from original to edit coordinates at the analysis size.
Result<Affine> align_at_analysis_size(const codec::Image& original, const codec::Image& edit, AnalysisSize size);

// σ of the blended path's blurs: the kernel size min(wo, ho)·blur_frac,
// rounded, at least 3 and odd, turned into σ by the usual size rule.
float blend_sigma(std::uint32_t wo, std::uint32_t ho, double blur_frac);

// The edit warped onto the original's geometry at the edit's own size, then
// sharpened. mask_frac is 0.
Result<CompositeOutput> composite_direct(const codec::Image& original, const codec::Image& edit);

// The original's detail over the edit's low frequencies at the original's
// size, with the edit itself where it changed the picture.
Result<CompositeOutput> composite(const CompositeInputs& in);

// Catmull-Rom sample of channel c with mirrored edges, not clamped.
float sample_bicubic(const codec::Image& img, std::uint32_t c, float x, float y);
// Bilinear sample of channel c with mirrored edges.
float sample_bilinear_rgb(const codec::Image& img, std::uint32_t c, float x, float y);

}  // namespace vel::imaging
