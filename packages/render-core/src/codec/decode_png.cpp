#include <png.h>

#include <csetjmp>
#include <cstring>

#include "codec/decoders.h"

namespace vel::codec::detail {

namespace {

struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const uint8_t> in;
    size_t pos = 0;
    std::string message;
    DecodedImage img;
    std::vector<png_bytep> rows;
    ~PngRead() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void on_error(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    r->message = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Pixel data comes in IDAT chunks, which libpng streams; no chunk the decoder
// keeps (palette, transparency) comes near this.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(1) << 20;

void on_read(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (n > r->in.size() - r->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, r->in.data() + r->pos, n);
    r->pos += n;
}

}  // namespace

Result<DecodedImage> decode_png(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    PngRead r;
    r.in = bytes;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, on_error, on_warning);
    if (!r.png) return decoding_error(ImageFormat::Png, "out of memory");
    r.info = png_create_info_struct(r.png);
    if (!r.info) return decoding_error(ImageFormat::Png, "out of memory");
    if (setjmp(png_jmpbuf(r.png))) return decoding_error(ImageFormat::Png, r.message);

    png_set_read_fn(r.png, &r, on_read);
    // No width or height limit of our own; memory is what is capped, and that
    // is checked on the header below before libpng sizes any row buffer.
    png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);
    // Only the pixels are used: every chunk but the header, palette,
    // transparency, image data and end is skipped as it streams past, so a
    // chunk whose length claims gigabytes is never buffered.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(r.png, 32);
    png_set_chunk_malloc_max(r.png, kMaxChunkBytes);
    png_read_info(r.png, r.info);

    // The decoded size after the transforms below, checked before
    // png_read_update_info allocates rows from the header's width.
    const uint32_t w = png_get_image_width(r.png, r.info);
    const uint32_t h = png_get_image_height(r.png, r.info);
    const int color_type = png_get_color_type(r.png, r.info);
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    int out_ch = png_get_channels(r.png, r.info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) out_ch = trns ? 4 : 3;
    else if (trns && (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_RGB)) ++out_ch;
    const int out_bps = png_get_bit_depth(r.png, r.info) == 16 ? 2 : 1;
    if (!check_allocation(w, h, uint64_t(out_ch) * out_bps, max_alloc).ok()) return err(kMemoryLimitText);

    png_set_expand(r.png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (png_get_bit_depth(r.png, r.info) == 16) png_set_swap(r.png);
#endif
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);

    const int ch = png_get_channels(r.png, r.info);
    const int depth = png_get_bit_depth(r.png, r.info);
    const int bps = depth == 16 ? 2 : 1;
    if (ch != out_ch || bps != out_bps) return decoding_error(ImageFormat::Png, "unexpected pixel layout");
    static const ColorType k8[] = {ColorType::L8, ColorType::La8, ColorType::Rgb8, ColorType::Rgba8};
    static const ColorType k16[] = {ColorType::L16, ColorType::La16, ColorType::Rgb16, ColorType::Rgba16};
    if (ch < 1 || ch > 4) return decoding_error(ImageFormat::Png, "unsupported channel count");
    r.img.width = w;
    r.img.height = h;
    r.img.color = bps == 2 ? k16[ch - 1] : k8[ch - 1];
    const size_t stride = size_t(w) * ch * bps;
    if (png_get_rowbytes(r.png, r.info) != stride) return decoding_error(ImageFormat::Png, "unexpected row size");
    allocate_pixels(r.img.data, stride * h);
    r.rows.resize(h);
    for (uint32_t y = 0; y < h; ++y) r.rows[y] = r.img.data.data() + y * stride;
    png_read_image(r.png, r.rows.data());
    // Chunks after the image data are not needed, so a missing IEND is tolerated.
    return std::move(r.img);
}

}  // namespace vel::codec::detail
