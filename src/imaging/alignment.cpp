/*
 * Fits an affine warp between two equal-sized planes by comparing where their edges lie rather
 * than their brightness. estimate_affine turns both planes into normalised gradient magnitudes,
 * halves them twice and runs lk_level from the smallest level up, each result seeding the next
 * larger one. lk_level reads the image through sample_bilinear and gets each update from a 6 × 6
 * system in solve6. The final warp is kept only if it moves no corner too far and lowers the
 * mismatch; otherwise the identity is returned. No state outlives a call.
 */
#include "imaging/alignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "common/numeric.h"

namespace vel::imaging {

// Exact float comparison is enough to spot a rejected fit, because estimate_affine then returns
// the untouched identity.
bool Affine::is_identity() const { return *this == Affine::identity(); }

float Affine::max_corner_shift(std::uint32_t width, std::uint32_t height) const {
    // Must come before the maximum: std::max(worst, NaN) keeps worst, so a NaN coefficient would
    // otherwise pass as a small shift.
    for (float c : a)
        if (!std::isfinite(c)) return std::numeric_limits<float>::infinity();
    const float w = float(width), h = float(height);
    // Displacement is affine in position, so its length peaks at a corner and these four points
    // bound the whole frame.
    const float corners[4][2] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    float worst = 0;
    for (const auto& p : corners) {
        const float dx = a[0] * p[0] + a[1] * p[1] + a[2] - p[0];
        const float dy = a[3] * p[0] + a[4] * p[1] + a[5] - p[1];
        worst = std::max(worst, std::sqrt(dx * dx + dy * dy));
    }
    return worst;
}

std::vector<float> grad_mag_normalized(std::span<const float> v, std::uint32_t width, std::uint32_t height) {
    const std::size_t w = width, h = height, n = w * h;
    std::vector<float> out(n, 0.0f);
    if (n == 0 || v.size() != n) return out;
    for (std::size_t y = 1; y + 1 < h; ++y)
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const float dx = v[y * w + x + 1] - v[y * w + x - 1];
            const float dy = v[(y + 1) * w + x] - v[(y - 1) * w + x];
            out[y * w + x] = std::sqrt(dx * dx + dy * dy);
        }
    // The border zeros count towards the mean and deviation, so after scaling the border holds
    // -mean / sd. The floor on sd keeps a flat plane, whose deviation is 0, from dividing by zero;
    // it comes out all zeros.
    const float count = float(n);
    float sum = 0;
    for (float g : out) sum += g;
    const float mean = sum / count;
    float sq = 0;
    for (float g : out) sq += (g - mean) * (g - mean);
    const float sd = std::max(std::sqrt(sq / count), 1e-6f);
    for (float& g : out) g = (g - mean) / sd;
    return out;
}

Plane half(std::span<const float> v, std::uint32_t width, std::uint32_t height) {
    Plane p;
    p.width = width / 2;
    p.height = height / 2;
    p.v.assign(std::size_t(p.width) * p.height, 0.0f);
    if (v.size() < std::size_t(width) * height) return p;
    const std::size_t w = width;
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x) {
            // Top-left value of the block. Rounding the output size down keeps i + w + 1 inside: a
            // 5 × 5 plane gives 2 × 2 and reads no further than row and column 3.
            const std::size_t i = 2 * y * w + 2 * x;
            p.v[y * p.width + x] = (v[i] + v[i + 1] + v[i + w] + v[i + w + 1]) * 0.25f;
        }
    return p;
}

float sample_bilinear(std::span<const float> p, std::uint32_t width, std::uint32_t height, float x, float y) {
    const auto x0 = std::min(saturating_trunc<std::uint32_t>(std::floor(std::min(x, float(width - 1)))), width - 1);
    const auto y0 = std::min(saturating_trunc<std::uint32_t>(std::floor(std::min(y, float(height - 1)))), height - 1);
    // On the last column x1 equals x0, so nothing past the row is read. For x = 2.25 the columns
    // are 2 and 3, weighted 0.75 and 0.25.
    const std::uint32_t x1 = std::min(x0 + 1, width - 1);
    const std::uint32_t y1 = std::min(y0 + 1, height - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const std::size_t w = width;
    const float top = fx * p[y0 * w + x1] + (1 - fx) * p[y0 * w + x0];
    const float bottom = fx * p[y1 * w + x1] + (1 - fx) * p[y1 * w + x0];
    return bottom * fy + top * (1 - fy);
}

namespace {

using Vec6 = std::array<double, 6>;
using Mat6 = std::array<Vec6, 6>;

// Gaussian elimination with partial pivoting (the later row wins a tie).
// Nothing when a pivot is below 1e-12.
std::optional<Vec6> solve6(Mat6 m, Vec6 r) {
    // m and r are local copies, which lets lk_level pass the same H for each update.
    for (int k = 0; k < 6; ++k) {
        int best = k;
        for (int i = k + 1; i < 6; ++i)
            if (std::fabs(m[i][k]) >= std::fabs(m[best][k])) best = i;
        // The negated >= makes a NaN pivot fail too. Planes with too little gradient end here, and
        // lk_level then keeps the warp it has.
        if (!(std::fabs(m[best][k]) >= 1e-12)) return std::nullopt;
        std::swap(m[k], m[best]);
        std::swap(r[k], r[best]);
        for (int i = k + 1; i < 6; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int j = k; j < 6; ++j) m[i][j] -= f * m[k][j];
            r[i] -= f * r[k];
        }
    }
    Vec6 x{};
    for (int i = 5; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < 6; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return x;
}

}  // namespace

Affine lk_level(std::span<const float> T, std::span<const float> I, std::uint32_t width, std::uint32_t height,
                const Affine& initial, int iterations) {
    Affine A = initial;
    const std::size_t w = width, h = height, n = w * h;
    // Below 5 on a side the loops from 2 to size - 3 would visit no pixel, so the initial warp is
    // handed back.
    if (w < 5 || h < 5 || T.size() < n || I.size() < n) return A;

    std::vector<float> gx(n, 0.0f), gy(n, 0.0f);
    for (std::size_t y = 1; y + 1 < h; ++y)
        for (std::size_t x = 1; x + 1 < w; ++x) {
            gx[y * w + x] = (T[y * w + x + 1] - T[y * w + x - 1]) * 0.5f;
            gy[y * w + x] = (T[(y + 1) * w + x] - T[(y - 1) * w + x]) * 0.5f;
        }
    // Derivative of the warped template value by each coefficient, in the order of Affine::a. It
    // depends on T alone, so H is built once, before the updates.
    auto steepest = [&](std::size_t x, std::size_t y) {
        const double gxv = gx[y * w + x], gyv = gy[y * w + x], xd = double(x), yd = double(y);
        return Vec6{xd * gxv, yd * gxv, gxv, xd * gyv, yd * gyv, gyv};
    };

    Mat6 H{};
    for (std::size_t y = 2; y + 3 <= h; ++y)
        for (std::size_t x = 2; x + 3 <= w; ++x) {
            const Vec6 s = steepest(x, y);
            for (int i = 0; i < 6; ++i)
                for (int j = i; j < 6; ++j) H[i][j] += s[i] * s[j];
        }
    // Only the upper triangle was summed; elimination in solve6 reads the full matrix.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < i; ++j) H[i][j] = H[j][i];

    const float xmax = float(w - 2), ymax = float(h - 2);
    const double half_extent = double(std::max(w, h)) / 2;
    for (int it = 0; it < iterations; ++it) {
        Vec6 g{};
        const float* a = A.a;
        for (std::size_t y = 2; y + 3 <= h; ++y) {
            const float yf = float(y);
            for (std::size_t x = 2; x + 3 <= w; ++x) {
                const float xf = float(x);
                const float xw = a[0] * xf + a[1] * yf + a[2];
                const float yw = a[3] * xf + a[4] * yf + a[5];
                // The negated test also drops NaN coordinates before sample_bilinear would turn
                // them into indices.
                if (!(xw >= 1 && xw <= xmax && yw >= 1 && yw <= ymax)) continue;
                const float e = sample_bilinear(I, width, height, xw, yw) - T[y * w + x];
                const Vec6 s = steepest(x, y);
                for (int i = 0; i < 6; ++i) g[i] += s[i] * double(e);
            }
        }
        const auto d = solve6(H, g);
        if (!d) break;
        const float d0 = float((*d)[0]), d1 = float((*d)[1]), d2 = float((*d)[2]);
        const float d3 = float((*d)[3]), d4 = float((*d)[4]), d5 = float((*d)[5]);
        // The solved step warps the template, so it is inverted and then applied before A. With A
        // the identity and d2 = 0.5 alone, t0 is -0.5 and next.a[2] becomes -0.5.
        const float p0 = 1.0f + d0, p4 = 1.0f + d4;
        const float det = p0 * p4 - d1 * d3;
        if (!(std::fabs(det) >= 1e-12f)) break;
        const float i00 = p4 / det, i01 = -d1 / det, i10 = -d3 / det, i11 = p0 / det;
        const float t0 = -(i00 * d2 + i01 * d5), t1 = -(i10 * d2 + i11 * d5);
        // a points into A, so the products are gathered in next; writing to A directly would feed
        // changed coefficients into the later lines.
        Affine next;
        next.a[0] = a[0] * i00 + a[1] * i10;
        next.a[1] = a[0] * i01 + a[1] * i11;
        next.a[2] = a[0] * t0 + a[1] * t1 + a[2];
        next.a[3] = a[3] * i00 + a[4] * i10;
        next.a[4] = a[3] * i01 + a[4] * i11;
        next.a[5] = a[3] * t0 + a[4] * t1 + a[5];
        A = next;
        const Vec6& D = *d;
        // Rough size of the update in pixels. At 100 × 100, linear changes summing to 0.00001
        // count as 0.0005, so without translation the loop stops.
        const double step = (std::fabs(D[0]) + std::fabs(D[1]) + std::fabs(D[3]) + std::fabs(D[4])) * half_extent +
                            std::sqrt(D[2] * D[2] + D[5] * D[5]);
        if (step < 0.001) break;
    }
    return A;
}

Affine estimate_affine(std::span<const float> a, std::span<const float> b, std::uint32_t width,
                       std::uint32_t height) {
    const std::size_t n = std::size_t(width) * height;
    // The minimum of 64 leaves 16 × 16 at the coarsest level, above the 5 that lk_level needs.
    if (width < 64 || height < 64 || a.size() != n || b.size() != n) return Affine::identity();

    auto ga = grad_mag_normalized(a, width, height);
    auto gb = grad_mag_normalized(b, width, height);
    // The top of a frame is mostly sky, where an edit changes the most and
    // the gradients carry the least: keep it out of the fit.
    const auto blank = std::min<std::size_t>(saturating_trunc<std::uint32_t>(float(height) * 0.35f), height);
    // Zero is the mean after normalisation, and a constant area has no gradient, so the rows
    // within it add nothing to H. A height of 64 blanks 22 rows.
    std::fill_n(ga.begin(), blank * width, 0.0f);
    std::fill_n(gb.begin(), blank * width, 0.0f);

    const Plane ga1 = half(ga, width, height), gb1 = half(gb, width, height);
    const Plane ga2 = half(ga1.v, ga1.width, ga1.height), gb2 = half(gb1.v, gb1.width, gb1.height);

    Affine A = lk_level(ga2.v, gb2.v, ga2.width, ga2.height, Affine::identity(), 30);
    // Linear coefficients do not depend on scale, but translation is in pixels: 1.5 at the
    // smallest level becomes 3, then 6 at full size.
    A.a[2] *= 2, A.a[5] *= 2;
    A = lk_level(ga1.v, gb1.v, ga1.width, ga1.height, A, 20);
    A.a[2] *= 2, A.a[5] *= 2;
    A = lk_level(ga, gb, width, height, A, 12);

    const float shift = A.max_corner_shift(width, height);
    if (!std::isfinite(shift) || shift > 12) return Affine::identity();

    // The fit must explain the edit clearly better than no warp at all.
    double e_warp = 0, e_none = 0;
    std::uint64_t count = 0;
    const std::size_t w = width;
    const float xmax = float(width - 1), ymax = float(height - 1);
    for (std::size_t y = 2; y + 2 < height; y += 2)
        for (std::size_t x = 2; x + 2 < w; x += 2) {
            const float xf = float(x), yf = float(y);
            const float xw = A.a[0] * xf + A.a[1] * yf + A.a[2];
            const float yw = A.a[3] * xf + A.a[4] * yf + A.a[5];
            if (!(xw >= 0 && xw <= xmax && yw >= 0 && yw <= ymax)) continue;
            const double ref = ga[y * w + x];
            const double d_warp = double(sample_bilinear(gb, width, height, xw, yw)) - ref;
            const double d_none = double(gb[y * w + x]) - ref;
            e_warp += d_warp * d_warp;
            e_none += d_none * d_none;
            ++count;
        }
    // Both sums cover the same pixels, and the warp must cut the mean error by more than 2%: 0.97
    // against 1.00 passes, 0.99 does not. Identical planes compare 0 < 0 and so return the
    // identity, as does a NaN error.
    if (count == 0 || !(e_warp / double(count) < 0.98 * (e_none / double(count)))) return Affine::identity();
    return A;
}

}  // namespace vel::imaging
