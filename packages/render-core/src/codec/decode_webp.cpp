/*
 * Decodes WebP bytes into 8-bit RGB or RGBA pixels through libwebp. The header is parsed first and
 * picks one of two paths: a still image is decoded straight into the result's own buffer, while an
 * animation goes through the demux library's animation decoder, whose first composited canvas is
 * copied out. Both paths test the header's dimensions against the caller's byte limit before they
 * ask for pixel memory, and library failures come back as error results.
 */
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "codec/decoders.h"

namespace vel::codec::detail {

namespace {

// Callers pass a status only after finding that it is not OK, so the default branch serves codes
// that have no wording of their own here.
const char* status_text(VP8StatusCode s) {
    switch (s) {
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "invalid bitstream";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
        case VP8_STATUS_SUSPENDED: return "decoding suspended";
        case VP8_STATUS_USER_ABORT: return "decoding aborted";
        case VP8_STATUS_NOT_ENOUGH_DATA: return "unexpected end of file";
        default: return "decoding failed";
    }
}

struct AnimDecoderFree {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// First frame of an animation, composited on its canvas.
Result<DecodedImage> first_frame(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    // WebPData only borrows the bytes, so the caller's buffer has to stay alive until the decoder
    // is destroyed at the end of this function.
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions opts;
    if (!WebPAnimDecoderOptionsInit(&opts)) return decoding_error(ImageFormat::WebP, "decoder version mismatch");
    opts.color_mode = MODE_RGBA;
    opts.use_threads = 0;
    // Check the canvas size before the decoder allocates it.
    {
        WebPBitstreamFeatures f;
        if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK)
            return decoding_error(ImageFormat::WebP, "invalid header");
        // The canvas is charged at 8 bytes per pixel, twice the size of one RGBA pixel. A 4000 ×
        // 3000 animation therefore needs a limit of at least 96,000,000 bytes, although the
        // returned image takes 48,000,000.
        if (!check_allocation(uint32_t(f.width), uint32_t(f.height), 8, max_alloc).ok()) return err(kMemoryLimitText);
    }
    std::unique_ptr<WebPAnimDecoder, AnimDecoderFree> dec(WebPAnimDecoderNew(&data, &opts));
    if (!dec) return decoding_error(ImageFormat::WebP, "invalid animation");
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(dec.get(), &info)) return decoding_error(ImageFormat::WebP, "invalid animation");
    uint8_t* buf = nullptr;
    int ts = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &buf, &ts)) return decoding_error(ImageFormat::WebP, "invalid frame");
    DecodedImage img;
    img.width = info.canvas_width;
    img.height = info.canvas_height;
    img.color = ColorType::Rgba8;
    // The frame buffer belongs to the decoder and goes away with it, so the pixels are copied
    // before `dec` leaves scope. Rows are packed without padding, hence width × height × 4 bytes.
    img.data.assign(buf, buf + size_t(img.width) * img.height * 4);
    return img;
}

}  // namespace

Result<DecodedImage> decode_webp(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    WebPBitstreamFeatures f;
    const VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &f);
    if (s != VP8_STATUS_OK) return decoding_error(ImageFormat::WebP, status_text(s));
    if (f.width <= 0 || f.height <= 0) return decoding_error(ImageFormat::WebP, "image has no pixels");
    if (f.has_animation) return first_frame(bytes, max_alloc);
    const int ch = f.has_alpha ? 4 : 3;
    if (!check_allocation(uint32_t(f.width), uint32_t(f.height), ch, max_alloc).ok()) return err(kMemoryLimitText);
    DecodedImage img;
    img.width = uint32_t(f.width);
    img.height = uint32_t(f.height);
    img.color = ch == 4 ? ColorType::Rgba8 : ColorType::Rgb8;
    const size_t stride = size_t(img.width) * ch;
    allocate_pixels(img.data, stride * img.height);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return decoding_error(ImageFormat::WebP, "decoder version mismatch");
    // With external memory the library writes directly into img.data, bounded by the stride and
    // size given here. The vector must not be resized until WebPDecode has returned.
    config.output.colorspace = ch == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.data.data();
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = img.data.size();
    const VP8StatusCode ds = WebPDecode(bytes.data(), bytes.size(), &config);
    // Runs before the status is examined so that success and failure both pass through it. It
    // leaves external memory alone, so img.data stays valid.
    WebPFreeDecBuffer(&config.output);
    if (ds != VP8_STATUS_OK) return decoding_error(ImageFormat::WebP, status_text(ds));
    return img;
}

}  // namespace vel::codec::detail
