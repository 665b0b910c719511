// Affine alignment of an edited photo to its original: an inverse-
// compositional Lucas-Kanade fit over normalised gradient-magnitude images,
// coarse to fine over three levels. It never fails: anything it cannot trust
// comes back as the identity.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vel::imaging {

// Maps (x, y) to (a0·x + a1·y + a2, a3·x + a4·y + a5).
struct Affine {
    float a[6] = {1, 0, 0, 0, 1, 0};

    static Affine identity() { return {}; }
    bool is_identity() const;
    // Largest |A(p) − p| over the corners (0, 0), (w, 0), (0, h), (w, h);
    // +infinity when a coefficient is not finite.
    float max_corner_shift(std::uint32_t width, std::uint32_t height) const;

    friend bool operator==(const Affine&, const Affine&) = default;
};

// Row-major single-precision planes, width × height values.
struct Plane {
    std::vector<float> v;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The affine that maps coordinates of `a` (the original) to those of `b` (the
// edit). Identity below 64 × 64 or for planes of the wrong length.
Affine estimate_affine(std::span<const float> a, std::span<const float> b, std::uint32_t width,
                       std::uint32_t height);

// Steps of estimate_affine, exposed for tests.
// Central-difference gradient magnitude, zero border, normalised to zero mean
// and unit deviation.
std::vector<float> grad_mag_normalized(std::span<const float> plane, std::uint32_t width, std::uint32_t height);
// 2 × 2 box reduction; an odd last row or column is dropped.
Plane half(std::span<const float> plane, std::uint32_t width, std::uint32_t height);
// One pyramid level: at most `iterations` updates starting from `initial`.
Affine lk_level(std::span<const float> templ, std::span<const float> image, std::uint32_t width,
                std::uint32_t height, const Affine& initial, int iterations);
// Bilinear sample of a plane at a point already known to lie inside it.
float sample_bilinear(std::span<const float> plane, std::uint32_t width, std::uint32_t height, float x, float y);

}  // namespace vel::imaging
