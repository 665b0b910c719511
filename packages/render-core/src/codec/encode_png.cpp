/*
 * Writes 8-bit images as non-interlaced PNG through libpng, collecting the output in memory. One
 * struct holds the library handles, the output, the error text and the row pointers; libpng hands
 * it back to the callbacks as their context pointer. It is set up before the setjmp point, so an
 * error jump lands where its destructor still runs.
 */
#include <png.h>

#include <csetjmp>
#include <string>

#include "codec/encode.h"

namespace vel::codec {

namespace {

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> out;
    std::string message;
    std::vector<png_const_bytep> rows;
    ~PngWrite() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// libpng requires that an error handler not return. The message is saved in the PngWrite first,
// because encode_png reads it there after the jump.
void on_error(png_structp png, png_const_charp msg) {
    auto* w = static_cast<PngWrite*>(png_get_error_ptr(png));
    w->message = msg ? msg : "unknown error";
    png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}
// libpng delivers the file in pieces, and each is appended in order. There is no further buffer
// behind the vector, so on_flush has nothing to do.
void on_write(png_structp png, png_bytep data, size_t n) {
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    w->out.insert(w->out.end(), data, data + n);
}
void on_flush(png_structp) {}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const Image& img) {
    static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                 PNG_COLOR_TYPE_RGB_ALPHA};
    if (img.channels < 1 || img.channels > 4) return err("unsupported channel count");
    if (img.width == 0 || img.height == 0 || img.width > 0x7fffffff || img.height > 0x7fffffff)
        return err("The Image's dimensions are either too small or too large");
    // An exact match guarantees that every row pointer built below covers a full row inside the
    // buffer.
    if (img.pixels.size() != size_t(img.width) * img.height * img.channels)
        return err("pixel buffer does not match the image size");
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, on_error, on_warning);
    if (!w.png) return err("Encoding error: out of memory");
    w.info = png_create_info_struct(w.png);
    if (!w.info) return err("Encoding error: out of memory");
    if (setjmp(png_jmpbuf(w.png))) return err("Encoding error: " + w.message);
    png_set_write_fn(w.png, &w, on_write, on_flush);
    // Raises libpng's own default cap on width and height, which is lower than the range accepted
    // above; png_set_IHDR would otherwise reject very large sides.
    png_set_user_limits(w.png, 0x7fffffff, 0x7fffffff);
    // kTypes is indexed by channels - 1, so 3 channels select entry 2, RGB.
    png_set_IHDR(w.png, w.info, img.width, img.height, 8, kTypes[img.channels - 1], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(w.png, 6);
    png_write_info(w.png, w.info);
    w.rows.resize(img.height);
    for (uint32_t y = 0; y < img.height; ++y) w.rows[y] = img.row(y);
    png_write_image(w.png, const_cast<png_bytepp>(w.rows.data()));
    png_write_end(w.png, nullptr);
    // w.out is a member rather than a local variable, so without std::move the whole file would be
    // copied.
    return std::move(w.out);
}

// Only the format is tested here; encode_png does the checks on size and channel count.
Result<std::vector<uint8_t>> encode_rgba(const Image& rgba, ImageFormat format) {
    if (format == ImageFormat::Png) return encode_png(rgba);
    return err(std::string("The encoder or decoder for ") + format_name(format) +
               " does not support the color type `Rgba8`");
}

}  // namespace vel::codec
