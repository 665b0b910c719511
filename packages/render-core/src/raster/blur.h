// Box-blur approximation of a Gaussian blur on a single-channel float plane
// (text and logo shadows).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vel::raster {

// The radii of the three box passes for a given sigma.
std::array<std::uint32_t, 3> box_radii_for_sigma(double sigma);

// Blurs a row-major width x height plane in place. Values beyond the plane count
// as 0, so edges darken. A plane whose size is not width * height is left alone.
void gaussian_blur_box3(std::span<float> plane, std::uint32_t width, std::uint32_t height, double sigma);

}  // namespace vel::raster
