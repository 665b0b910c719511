/*
 * Fits an edited picture back onto the photo it came from. Both public paths first shrink the two
 * images to one shared analysis size, estimate an affine map from their luminance, and resample
 * the edit through that map. composite_direct then sharpens the result at the edit's size;
 * composite works at the original's size, adding the original's fine detail to the blurred edit
 * and, with the mask on, fading to the edit itself where the two differ. Both call check_rgb
 * before anything else, because the pixel loops index without checks of their own. The Gaussian
 * blurs run through blur_stream, which hands out finished rows in order.
 */
#include "imaging/compositing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "codec/resample.h"
#include "common/numeric.h"

namespace vel::imaging {

namespace {

// Float working images of up to 2 GiB: any image the decoders accept (a
// 512 MiB RGB buffer) fits, a corrupt size does not.
constexpr std::uint64_t kFloatImageLimit = 4 * codec::kMemoryLimit;

std::uint8_t to_channel(float v) { return saturating_round<std::uint8_t>(v); }

// The grouping of the sums fixes the single-precision rounding; luminance_plane uses the same
// grouping.
float luminance(float r, float g, float b) { return 0.114f * b + (0.587f * g + 0.299f * r); }

// Mirrors a coordinate into [0, m]: |x|, then reflected at m, then clamped.
float fold(float x, float m) {
    // With m = 9, -2 becomes 2 and 11 becomes 7. A far value such as 30 reflects to -12 and ends
    // at 0, so there is one reflection and then the clamp.
    x = std::fabs(x);
    if (x > m) x = 2 * m - x;
    if (!(x >= 0)) return 0;  // NaN too
    return std::min(x, m);
}

// The integer counterpart of fold for kernel taps that step over an edge: with m = 9, -1 reads 1
// and 11 reads 7. With m = 0 each tap lands on 0, so a one-pixel-wide image works.
std::int64_t fold_index(std::int64_t p, std::int64_t m) {
    p = std::llabs(p);
    if (p > m) p = 2 * m - p;
    return std::clamp<std::int64_t>(p, 0, m);
}

// Catmull-Rom sample of all channels at once (same arithmetic as one by one).
void bicubic_pixel(const codec::Image& img, float x, float y, float out[3]) {
    const float mx = float(img.width - 1), my = float(img.height - 1);
    x = fold(x, mx);
    y = fold(y, my);
    const float fx = std::floor(x), fy = std::floor(y);
    // Weights for the pixels at offsets -1, 0, 1 and 2; they sum to 1. At t = 0 they are 0, 1, 0,
    // 0, which returns the pixel itself, and at t = 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
    // The negative ones let a result fall outside 0 to 255, so callers must saturate it.
    auto weights = [](float t, float w[4]) {
        const float t2 = t * t, t3 = t2 * t;
        w[0] = (-t3 + 2 * t2 - t) / 2;
        w[1] = (3 * t3 - 5 * t2 + 2) / 2;
        w[2] = (-3 * t3 + 4 * t2 + t) / 2;
        w[3] = (t3 - t2) / 2;
    };
    float wx[4], wy[4];
    weights(x - fx, wx);
    weights(y - fy, wy);
    const auto bx = std::int64_t(fx), by = std::int64_t(fy);
    const std::int64_t mxi = img.width - 1, myi = img.height - 1;
    std::size_t cols[4];
    const std::uint8_t* rows[4];
    for (int i = 0; i < 4; ++i) {
        cols[i] = std::size_t(fold_index(bx - 1 + i, mxi)) * 3;
        rows[i] = img.row(std::uint32_t(fold_index(by - 1 + i, myi)));
    }
    for (int c = 0; c < 3; ++c) {
        float acc = 0;
        for (int j = 0; j < 4; ++j) {
            const std::uint8_t* row = rows[j];
            const float r = wx[0] * float(row[cols[0] + c]) + wx[1] * float(row[cols[1] + c]) +
                            wx[2] * float(row[cols[2] + c]) + wx[3] * float(row[cols[3] + c]);
            acc += wy[j] * r;
        }
        out[c] = acc;
    }
}

void bilinear_pixel(const codec::Image& img, float x, float y, float out[3]) {
    const float mx = float(img.width - 1), my = float(img.height - 1);
    x = fold(x, mx);
    y = fold(y, my);
    // The cast to unsigned relies on fold having removed negative values and NaN. At the last
    // column x1 is held at x0, where fx is 0, so the repeated pixel adds nothing.
    const auto x0 = std::uint32_t(std::floor(x)), y0 = std::uint32_t(std::floor(y));
    const std::uint32_t x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
    const float fx = x - float(x0), fy = y - float(y0);
    const std::uint32_t C = 3;
    const std::uint8_t* r0 = img.row(y0);
    const std::uint8_t* r1 = img.row(y1);
    for (int c = 0; c < 3; ++c) {
        const float bottom = fx * float(r1[x1 * C + c]) + (1 - fx) * float(r1[x0 * C + c]);
        const float top = fx * float(r0[x1 * C + c]) + (1 - fx) * float(r0[x0 * C + c]);
        out[c] = bottom * fy + (1 - fy) * top;
    }
}

std::vector<float> gaussian_kernel(float sigma, std::uint32_t max_radius) {
    // Three sigmas to either side hold nearly the whole curve: sigma 1.1 gives a reach of 4 and 9
    // taps. Sigma must be above 0, since it ends up in the divisor below. Dividing by the sum
    // keeps flat areas at their brightness even when the radius was cut short.
    const float reach = std::ceil(3 * sigma);
    std::uint32_t r = std::max<std::uint32_t>(saturating_trunc<std::uint32_t>(reach), 1);
    r = std::min(r, std::max<std::uint32_t>(max_radius, 1));
    std::vector<float> k(2 * std::size_t(r) + 1);
    const float denom = 2 * sigma * sigma;
    float sum = 0;
    for (std::size_t j = 0; j < k.size(); ++j) {
        const float i = float(std::int64_t(j) - std::int64_t(r));
        k[j] = std::exp(-(i * i) / denom);
        sum += k[j];
    }
    for (float& v : k) v /= sum;
    return k;
}

// Separable blur of a C-channel float image whose rows come from
// `row_of(y, scratch)` (so 8-bit sources need no float copy), handed out row
// by row to `emit(y, row)`. Every output value is the sum over the taps in
// ascending order, in single precision. Only the rows under the kernel are
// kept after the horizontal pass, not a whole intermediate image.
template <class RowOf, class Emit>
void blur_stream(RowOf row_of, std::uint32_t width, std::uint32_t height, std::uint32_t C, float sigma,
                 Emit emit) {
    const std::size_t w = width, h = height, stride = w * C;
    const auto k = gaussian_kernel(sigma, std::max(width, height));
    const std::size_t r = k.size() / 2;

    // Source row s lives in slot s % ring: the rows under the kernel are
    // consecutive and never more than the ring holds, so they never collide.
    const std::size_t ring = std::min(k.size(), h);
    std::vector<float> rows(ring * stride);
    // SIZE_MAX marks a slot that holds no row yet.
    std::vector<std::size_t> held(ring, SIZE_MAX);
    std::vector<float> scratch(stride), padded((w + 2 * r) * C), acc(stride);
    // Returns source row src after the horizontal pass, computing it only if its slot holds
    // another row. The pointer is good until a later row takes the slot, so it is used up at once
    // in the vertical loop.
    auto horizontal = [&](std::size_t src) -> const float* {
        float* out = rows.data() + (src % ring) * stride;
        if (held[src % ring] == src) return out;
        held[src % ring] = src;
        const float* in = row_of(src, scratch.data());
        // Repeats the border pixel r times on both sides, so the tap loop below needs no edge
        // tests. For w = 4 and r = 1 the source columns are 0, 0, 1, 2, 3, 3.
        for (std::size_t x = 0; x < w + 2 * r; ++x) {
            const auto from = std::clamp<std::int64_t>(std::int64_t(x) - std::int64_t(r), 0, std::int64_t(w) - 1);
            for (std::size_t c = 0; c < C; ++c) padded[x * C + c] = in[std::size_t(from) * C + c];
        }
        std::fill_n(out, stride, 0.0f);
        for (std::size_t t = 0; t < k.size(); ++t) {
            const float kt = k[t];
            const float* p = padded.data() + t * C;
            for (std::size_t j = 0; j < stride; ++j) out[j] += kt * p[j];
        }
        return out;
    };

    for (std::size_t y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t t = 0; t < k.size(); ++t) {
            // Rows beyond the image repeat the border row: at y = 0 with r = 4, the first five
            // taps all read row 0.
            const auto src = std::clamp<std::int64_t>(std::int64_t(y) + std::int64_t(t) - std::int64_t(r), 0,
                                                      std::int64_t(h) - 1);
            const float* p = horizontal(std::size_t(src));
            const float kt = k[t];
            for (std::size_t j = 0; j < stride; ++j) acc[j] += kt * p[j];
        }
        // acc is overwritten for the next row, so emit has to copy or use up the row before it
        // returns.
        emit(y, static_cast<const float*>(acc.data()));
    }
}

template <class RowOf>
std::vector<float> blur_rows(RowOf row_of, std::uint32_t width, std::uint32_t height, std::uint32_t C,
                             float sigma) {
    const std::size_t stride = std::size_t(width) * C;
    std::vector<float> out(stride * height);
    blur_stream(row_of, width, height, C, sigma,
                [&](std::size_t y, const float* row) { std::copy_n(row, stride, out.data() + y * stride); });
    return out;
}

// Rows of an 8-bit RGB image as to_f32 gives them.
auto rgb8_rows(const codec::Image& img) {
    // The closure refers to the image and does not copy it, so the image must outlive the blur.
    return [&img](std::size_t y, float* scratch) {
        const std::uint8_t* row = img.row(std::uint32_t(y));
        for (std::size_t i = 0; i < std::size_t(img.width) * 3; ++i) scratch[i] = float(row[i]) / 255.0f;
        return static_cast<const float*>(scratch);
    };
}

// Blur of an 8-bit RGB image as if it had first gone through to_f32.
std::vector<float> blur_rgb8(const codec::Image& img, float sigma) {
    return blur_rows(rgb8_rows(img), img.width, img.height, 3, sigma);
}

std::vector<float> blur_plane(const std::vector<float>& v, std::uint32_t width, std::uint32_t height,
                              std::uint32_t C, float sigma) {
    // The rows are read straight from v and the scratch buffer is left unused, so v must hold
    // width × height × C values.
    return blur_rows([&](std::size_t y, float*) { return v.data() + y * std::size_t(width) * C; }, width, height,
                     C, sigma);
}

float channel_f32(std::uint8_t v) { return float(v) / 255.0f; }

// The luminance plane of an 8-bit image, in [0, 1].
std::vector<float> luminance_plane(const codec::Image& img) {
    std::vector<float> out(std::size_t(img.width) * img.height);
    for (std::uint32_t y = 0; y < img.height; ++y) {
        const std::uint8_t* row = img.row(y);
        for (std::uint32_t x = 0; x < img.width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * 3;
            out[std::size_t(y) * img.width + x] =
                (0.114f * float(p[2]) + (0.587f * float(p[1]) + 0.299f * float(p[0]))) / 255.0f;
        }
    }
    return out;
}

Result<void> check_rgb(const codec::Image& img) {
    // Every caller hands over decoder output converted to RGB.
    if (img.width == 0 || img.height == 0 || img.channels != 3 ||
        img.pixels.size() != std::size_t(img.width) * img.height * 3)
        return err("not an RGB image");
    // 12 bytes a pixel is three floats, the size of the blurred copies that composite builds.
    return codec::check_allocation(img.width, img.height, 12, kFloatImageLimit);
}

}  // namespace

float sample_bicubic(const codec::Image& img, std::uint32_t c, float x, float y) {
    float out[3];
    bicubic_pixel(img, x, y, out);
    // A channel number above 2 reads channel 2 instead of running past the array.
    return out[std::min<std::uint32_t>(c, 2)];
}

float sample_bilinear_rgb(const codec::Image& img, std::uint32_t c, float x, float y) {
    float out[3];
    bilinear_pixel(img, x, y, out);
    return out[std::min<std::uint32_t>(c, 2)];
}

FloatImage to_f32(const codec::Image& rgb) {
    FloatImage f{rgb.width, rgb.height, {}};
    f.px.resize(std::size_t(rgb.width) * rgb.height * 3);
    for (std::uint32_t y = 0; y < rgb.height; ++y) {
        const std::uint8_t* row = rgb.row(y);
        for (std::size_t x = 0; x < rgb.width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                f.px[(std::size_t(y) * rgb.width + x) * 3 + c] = channel_f32(row[x * rgb.channels + c]);
    }
    return f;
}

FloatImage gaussian_blur(const FloatImage& img, float sigma) {
    // An empty image or a buffer shorter than its stated size comes back unchanged. blur_stream
    // could not handle either: it clamps to w - 1 and h - 1 and reads whole rows.
    if (img.width == 0 || img.height == 0 || img.px.size() < std::size_t(img.width) * img.height * 3) return img;
    return {img.width, img.height, blur_plane(img.px, img.width, img.height, 3, sigma)};
}

AnalysisSize analysis_size(std::uint32_t we, std::uint32_t he) {
    if (we == 0) return {0, 0};
    const std::uint32_t aw = std::min<std::uint32_t>(we, 1536);
    // 3000 × 2000 becomes 1536 × 1024. The product is taken in 64 bits because it can pass the
    // 32-bit range for a very tall image, and a very wide one still gets a height of 1.
    const auto ah = std::uint32_t(std::uint64_t(aw) * he / we);
    return {aw, std::max<std::uint32_t>(ah, 1)};
}

Result<Affine> align_at_analysis_size(const codec::Image& original, const codec::Image& edit, AnalysisSize size) {
    // Both images take the same size, whatever their own sizes are, so the estimated map is in one
    // shared pixel unit.
    VEL_TRY(auto small_o, codec::resize(original, size.width, size.height, codec::Filter::Triangle));
    VEL_TRY(auto small_e, codec::resize(edit, size.width, size.height, codec::Filter::Triangle));
    return estimate_affine(luminance_plane(small_o), luminance_plane(small_e), size.width, size.height);
}

float blend_sigma(std::uint32_t wo, std::uint32_t ho, double blur_frac) {
    const std::uint64_t k = saturating_round<std::uint32_t>(double(std::min(wo, ho)) * blur_frac);
    // For 4000 × 3000 and 0.02, k is 60, the low bit makes n 61, and sigma is 0.3 × 29 + 0.8 =
    // 9.5. The floor of 3 gives 0.8, so sigma stays above 0 as gaussian_kernel needs.
    const std::uint64_t n = std::max<std::uint64_t>(k, 3) | 1;
    return 0.3f * float((n - 1) / 2 - 1) + 0.8f;
}

Result<CompositeOutput> composite_direct(const codec::Image& original, const codec::Image& edit) {
    VEL_CHECK(check_rgb(original));
    VEL_CHECK(check_rgb(edit));
    const AnalysisSize as = analysis_size(edit.width, edit.height);
    VEL_TRY(const Affine A, align_at_analysis_size(original, edit, as));
    CompositeOutput out;
    // Measured in analysis pixels here, whereas composite reports it in the edit's own pixels.
    out.align_shift_px = A.is_identity() ? 0.0f : A.max_corner_shift(as.width, as.height);

    VEL_TRY(auto warped, codec::make_image(edit.width, edit.height, 3));
    const float aw = float(as.width), ah = float(as.height), we = float(edit.width), he = float(edit.height);
    std::vector<float> us(edit.width);
    // Pixel centres sit at half coordinates, hence the 0.5 on both sides. With an edit 3072 wide
    // and an analysis width of 1536, x = 1 maps to u = 0.25; the inverse below turns 0.25 back
    // into 1.
    for (std::uint32_t x = 0; x < edit.width; ++x) us[x] = (float(x) + 0.5f) * aw / we - 0.5f;
    for (std::uint32_t y = 0; y < edit.height; ++y) {
        const float v = (float(y) + 0.5f) * ah / he - 0.5f;
        std::uint8_t* row = warped.row(y);
        for (std::uint32_t x = 0; x < edit.width; ++x) {
            const float u = us[x];
            // The map runs from the original's coordinates to the edit's, so each output pixel
            // looks up where to read. Going the other way would leave holes.
            const float uw = A.a[0] * u + A.a[1] * v + A.a[2];
            const float vw = A.a[3] * u + A.a[4] * v + A.a[5];
            const float X = (uw + 0.5f) * we / aw - 0.5f;
            const float Y = (vw + 0.5f) * he / ah - 0.5f;
            float px[3];
            bicubic_pixel(edit, X, Y, px);
            for (int c = 0; c < 3; ++c) row[std::size_t(x) * 3 + c] = to_channel(px[c]);
        }
    }

    // A light unsharp mask: the warp's interpolation softens the edit a little.
    VEL_TRY(out.image, codec::make_image(edit.width, edit.height, 3));
    // The result goes to a separate image because the blur still has to read later rows of warped;
    // sharpening in place would feed changed pixels back in.
    blur_stream(rgb8_rows(warped), warped.width, warped.height, 3, 1.1f, [&](std::size_t y, const float* b) {
        const std::uint8_t* in = warped.row(std::uint32_t(y));
        std::uint8_t* o = out.image.row(std::uint32_t(y));
        for (std::size_t i = 0; i < std::size_t(warped.width) * 3; ++i) {
            const float s = channel_f32(in[i]);
            // Adds 0.4 of the difference from the blur: s = 0.5 over b = 0.4 gives 0.54, while
            // flat areas stay as they are.
            o[i] = to_channel(std::clamp(s + 0.4f * (s - b[i]), 0.0f, 1.0f) * 255.0f);
        }
    });
    return out;
}

Result<CompositeOutput> composite(const CompositeInputs& in) {
    const codec::Image& O = in.original;
    const codec::Image& E = in.edit;
    VEL_CHECK(check_rgb(O));
    VEL_CHECK(check_rgb(E));
    const AnalysisSize as = analysis_size(E.width, E.height);
    VEL_TRY(const Affine A, align_at_analysis_size(O, E, as));
    CompositeOutput out;

    codec::Image warped;
    if (A.is_identity()) {
        VEL_TRY(warped, codec::resize(E, O.width, O.height, codec::Filter::CatmullRom));
    } else {
        // The fit was made in analysis pixels, so its translation has to grow with the scale: for
        // an edit 3072 wide s is 2 and a shift of 1.5 becomes 3. The other four coefficients are
        // ratios and stay. One factor serves both axes because analysis_size keeps the aspect
        // ratio, up to rounding.
        const float s = float(E.width) / float(as.width);
        Affine Af = A;
        Af.a[2] *= s;
        Af.a[5] *= s;
        out.align_shift_px = Af.max_corner_shift(E.width, E.height);
        VEL_TRY(warped, codec::make_image(O.width, O.height, 3));
        const float we = float(E.width), he = float(E.height), wo = float(O.width), ho = float(O.height);
        for (std::uint32_t y = 0; y < O.height; ++y) {
            const float v = (float(y) + 0.5f) * he / ho - 0.5f;
            std::uint8_t* row = warped.row(y);
            for (std::uint32_t x = 0; x < O.width; ++x) {
                const float u = (float(x) + 0.5f) * we / wo - 0.5f;
                const float X = Af.a[0] * u + Af.a[1] * v + Af.a[2];
                const float Y = Af.a[3] * u + Af.a[4] * v + Af.a[5];
                float px[3];
                bilinear_pixel(E, X, Y, px);
                for (int c = 0; c < 3; ++c) row[std::size_t(x) * 3 + c] = to_channel(px[c]);
            }
        }
    }

    const float sigma = blend_sigma(O.width, O.height, in.blur_frac);
    // One sigma for both blurs, so that their difference reflects the content and not an unequal
    // softness.
    const auto Bo = blur_rgb8(O, sigma);
    const auto Be = blur_rgb8(warped, sigma);

    const std::size_t npx = std::size_t(O.width) * O.height;
    // The index counts channel values, not pixels. The original's detail is put on the edit's
    // tones: 0.6 over a blur of 0.5, with the edit's blur at 0.3 and a gain of 1, gives 0.4. A
    // gain of 0 leaves just the edit's blur.
    auto base_at = [&](std::size_t i) {
        const float of = channel_f32(O.pixels[i]);
        return std::clamp((of - Bo[i]) * in.detail_gain + Be[i], 0.0f, 1.0f);
    };
    VEL_TRY(auto result, codec::make_image(O.width, O.height, 3));

    if (!in.replace_mask) {
        for (std::size_t i = 0; i < npx * 3; ++i) result.pixels[i] = to_channel(base_at(i) * 255.0f);
        out.image = std::move(result);
        return out;
    }

    // Where the blurred luminances differ clearly more than is typical, the
    // edit changed the picture: take it there.
    std::vector<float> diff(npx);
    std::array<std::uint64_t, 256> hist{};
    for (std::size_t p = 0; p < npx; ++p) {
        const float* bo = &Bo[p * 3];
        const float* be = &Be[p * 3];
        diff[p] = std::fabs(luminance(bo[0], bo[1], bo[2]) - luminance(be[0], be[1], be[2]));
        ++hist[std::min<std::uint32_t>(saturating_round<std::uint32_t>(diff[p] * 255.0f), 255)];
    }
    // The median, to one 8-bit level: the first bin where the running count reaches half. With 10
    // pixels, 4 in bin 0 and 3 in bin 2, the count goes 4, then 7, and med is 2/255.
    float med = 0;
    if (npx > 0) {
        std::uint64_t cum = 0;
        for (std::size_t b = 0; b < 256; ++b) {
            cum += hist[b];
            if (2 * cum >= npx) {
                med = float(b) / 255.0f;
                break;
            }
        }
    }
    // A difference up to 1.5 medians counts as no change, so an even shift in tone over the whole
    // picture does not fill the mask. From there it rises to 1 over a span of 0.25: for a median
    // of 0.04, 0.06 gives 0, 0.185 gives 0.5 and 0.31 gives 1.
    for (float& d : diff) d = std::clamp((d - 1.5f * med) * 4.0f, 0.0f, 1.0f);
    // Softens the mask so that the switch between the two sources leaves no hard edge.
    const auto mask = blur_plane(diff, O.width, O.height, 1, sigma);
    diff = {};

    std::uint64_t taken = 0;
    for (std::size_t p = 0; p < npx; ++p) {
        const float m = mask[p];
        if (m > 0.5f) ++taken;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t i = p * 3 + c;
            const float ef = channel_f32(warped.pixels[i]);
            // A mask of 0.25 with the edit at 0.8 and the base at 0.4 gives 0.2 + 0.3 = 0.5.
            // Pixels above one half were counted as taken for mask_frac.
            result.pixels[i] = to_channel(std::clamp(m * ef + (1 - m) * base_at(i), 0.0f, 1.0f) * 255.0f);
        }
    }
    out.mask_frac = npx ? double(taken) / double(npx) : 0.0;
    out.image = std::move(result);
    return out;
}

}  // namespace vel::imaging
