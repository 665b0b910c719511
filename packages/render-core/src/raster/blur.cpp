#include "raster/blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/numeric.h"

namespace vel::raster {

namespace {

// One box pass over `count` values spaced `stride` apart. The running sum keeps
// the cost independent of the radius; results go through the scratch line so
// the window still reads the unblurred values.
void box_line(float* base, std::size_t count, std::size_t stride, std::uint32_t radius,
              std::vector<float>& scratch) {
    const double scale = 1.0 / (2.0 * double(radius) + 1.0);
    const std::size_t r = radius;
    double sum = 0.0;
    for (std::size_t k = 0; k <= std::min(r, count - 1); ++k) sum += base[k * stride];
    for (std::size_t i = 0; i < count; ++i) {
        scratch[i] = float(sum * scale);
        if (r + 1 <= count - 1 - i) sum += base[(i + r + 1) * stride];  // enters on the right
        if (i >= r) sum -= base[(i - r) * stride];                      // leaves on the left
    }
    for (std::size_t i = 0; i < count; ++i) base[i * stride] = scratch[i];
}

}  // namespace

std::array<std::uint32_t, 3> box_radii_for_sigma(double sigma) {
    const double s2 = sigma * sigma;
    std::int64_t wl = saturating_trunc<std::int64_t>(std::floor(std::sqrt(12.0 * s2 / 3.0 + 1.0)));
    wl = std::min<std::int64_t>(wl, std::int64_t(1) << 40);  // keeps (wl + 1) / 2 from overflowing
    if (wl % 2 == 0) wl -= 1;
    const double wlf = double(wl);
    const std::int64_t m =
        saturating_round<std::int64_t>((12.0 * s2 - 3.0 * wlf * wlf - 12.0 * wlf - 9.0) / (-4.0 * wlf - 4.0));
    std::array<std::uint32_t, 3> radii{};
    for (std::int64_t k = 0; k < 3; ++k) {
        const std::int64_t rad = k < m ? (wl - 1) / 2 : (wl + 1) / 2;
        radii[std::size_t(k)] = std::uint32_t(std::clamp<std::int64_t>(rad, 0, UINT32_MAX));
    }
    return radii;
}

void gaussian_blur_box3(std::span<float> plane, std::uint32_t width, std::uint32_t height, double sigma) {
    if (width == 0 || height == 0 || !(sigma > 0.0)) return;
    if (plane.size() != std::size_t(width) * height) return;
    std::vector<float> scratch(std::max(width, height));
    for (std::uint32_t radius : box_radii_for_sigma(sigma)) {
        if (radius == 0) continue;  // a one-pixel box is the identity
        for (std::uint32_t row = 0; row < height; ++row)
            box_line(plane.data() + std::size_t(row) * width, width, 1, radius, scratch);
        for (std::uint32_t col = 0; col < width; ++col)
            box_line(plane.data() + col, height, width, radius, scratch);
    }
}

}  // namespace vel::raster
