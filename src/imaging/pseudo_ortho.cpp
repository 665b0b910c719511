/*
 * Warps a photo onto a canvas through a 3x3 matrix and returns the result as a base64 JPEG with
 * the fraction of canvas pixels that were filled. The canvas size is checked first, then the photo
 * is decoded and compared with the expected size, and only then is it sampled. The matrix maps
 * canvas positions to photo positions, so each canvas pixel looks up its own colour and the warp
 * leaves no gaps between neighbouring samples.
 */
#include "imaging/pseudo_ortho.h"

#include <cmath>

#include <fmt/format.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "common/numeric.h"
#include "common/base64.h"

namespace vel::imaging {

const json::RecordSpec<PseudoOrthoParams>& PseudoOrthoParams::record_spec() {
    using P = PseudoOrthoParams;
    static const json::RecordSpec<P> spec("PseudoOrthoParams", {
        json::required("image_path", &P::image_path),
        json::required("h_canvas_to_image", &P::h_canvas_to_image),
        json::required("canvas_width", &P::canvas_width),
        json::required("canvas_height", &P::canvas_height),
        json::optional("expected_width", &P::expected_width),
        json::optional("expected_height", &P::expected_height),
    }, json::RecordOptions{.reject_duplicates = true});
    return spec;
}

json::Ordered PseudoOrthoResult::to_json() const {
    json::Ordered o = json::Ordered::object();
    o["jpeg_base64"] = jpeg_base64;
    o["width"] = width;
    o["height"] = height;
    o["valid_fraction"] = valid_fraction;
    return o;
}

namespace {

// A number as the interface shows a size: no exponent, no ".0" on integers.
std::string plain_number(double v) {
    // Zero decimals print 4000.0 as 4000; the 1e15 limit leaves larger values to the general
    // format.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return fmt::format("{:.0f}", v);
    return fmt::format("{}", v);
}

}  // namespace

// `photo` must be 8-bit RGB, because the sampling below steps three bytes per pixel.
WarpedCanvas warp_to_canvas(const codec::Image& photo, const std::array<double, 9>& h, std::uint32_t width,
                            std::uint32_t height) {
    WarpedCanvas out;
    out.canvas.width = width;
    out.canvas.height = height;
    out.canvas.channels = 3;
    // Pixels that are skipped below stay black from this fill.
    out.canvas.pixels.assign(std::size_t(width) * height * 3, 0);
    const double W = photo.width, H = photo.height;
    const std::size_t stride = photo.stride();
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = out.canvas.row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const double fx = x, fy = y;
            const double w = h[6] * fx + h[7] * fy + h[8];
            // Skips points where the perspective divisor is zero, tiny or negative, since dividing
            // by it would give a meaningless position.
            if (std::fabs(w) < 1e-12 || w <= 0) continue;
            const double u = (h[0] * fx + h[1] * fy + h[2]) / w;
            const double v = (h[3] * fx + h[4] * fy + h[5]) / w;
            // Written as a negation so that NaN is skipped too. The upper bounds keep the right
            // and lower neighbours inside the photo: at width 100, u stays below 99, so x0 is at
            // most 98 and its neighbour 99.
            if (!(u >= 0 && u < W - 1 && v >= 0 && v < H - 1)) continue;
            const double x0 = std::floor(u), y0 = std::floor(v);
            const double ax = u - x0, ay = v - y0;
            const std::uint8_t* p00 = photo.pixels.data() + std::size_t(y0) * stride + std::size_t(x0) * 3;
            const std::uint8_t* p10 = p00 + 3;
            const std::uint8_t* p01 = p00 + stride;
            const std::uint8_t* p11 = p01 + 3;
            for (int c = 0; c < 3; ++c) {
                // Blends the four neighbours by distance. With ax 0.25, ay 0.5, upper pixels 100
                // and 200 and lower pixels 0 and 100, the rows give 125 and 25, and the result is
                // 75.
                const double val = (p11[c] * ax + p01[c] * (1 - ax)) * ay + (1 - ay) * (p10[c] * ax + p00[c] * (1 - ax));
                row[std::size_t(x) * 3 + c] = std::uint8_t(std::clamp(saturating_round<int>(val), 0, 255));
            }
            ++out.valid;
        }
    }
    return out;
}

Result<PseudoOrthoResult> build_pseudo_ortho(const PseudoOrthoParams& p) {
    // The limit also bounds the canvas buffer to 4096 * 4096 * 3 bytes, and is tested before the
    // costly decode.
    if (p.canvas_width < 1 || p.canvas_width > 4096 || p.canvas_height < 1 || p.canvas_height > 4096)
        return err(fmt::format("bad canvas size {}x{}", p.canvas_width, p.canvas_height));
    auto decoded = codec::decode_file(p.image_path);
    if (!decoded) return err(fmt::format("open failed: {}", decoded.error()));
    auto photo = codec::to_rgb8(*decoded);
    if (!photo) return err(fmt::format("open failed: {}", photo.error()));
    decoded = codec::DecodedImage{};
    // The matrix addresses photo pixels, so a file of another size would be sampled in the wrong
    // places. The check runs only when both sizes are given; a difference of 2 passes and 3 fails.
    if (p.expected_width && p.expected_height) {
        const double dw = std::fabs(double(photo->width) - *p.expected_width);
        const double dh = std::fabs(double(photo->height) - *p.expected_height);
        // NaN differences fail too: a size that cannot be compared is no match.
        if (!(dw <= 2) || !(dh <= 2))
            return err(fmt::format("dims mismatch: file {}x{} vs camera {}x{}", photo->width, photo->height,
                                   plain_number(*p.expected_width), plain_number(*p.expected_height)));
    }
    const auto warped = warp_to_canvas(*photo, p.h_canvas_to_image, p.canvas_width, p.canvas_height);
    auto jpeg = codec::encode_jpeg(warped.canvas.pixels, p.canvas_width, p.canvas_height, 88);
    if (!jpeg) return err(fmt::format("jpeg encode failed: {}", jpeg.error()));
    PseudoOrthoResult r;
    r.jpeg_base64 = base64_encode(*jpeg);
    r.width = p.canvas_width;
    r.height = p.canvas_height;
    // On a 1000x500 canvas, 125000 filled pixels give 0.25. The size check above rules out
    // division by zero.
    r.valid_fraction = double(warped.valid) / (double(p.canvas_width) * double(p.canvas_height));
    return r;
}

}  // namespace vel::imaging
