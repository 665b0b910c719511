#include <cstring>

#include "codec/decoders.h"
#include "codec/jpeg_error.h"

namespace vel::codec::detail {

namespace {

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    bool created = false;
    // Kept here, beside the state libjpeg sees, so nothing the longjmp skips
    // over lives in registers.
    DecodedImage img;
    std::vector<uint8_t> cmyk_row;
    ~JpegDecode() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// Adobe-style CMYK (stored inverted, as Photoshop writes it) or plain CMYK to RGB.
void cmyk_to_rgb(const uint8_t* in, uint8_t* out, size_t pixels, bool inverted) {
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = uint8_t((c * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((y * k + 127) / 255);
    }
}

}  // namespace

Result<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    if (bytes.empty()) return decoding_error(ImageFormat::Jpeg, "empty input");
    JpegDecode d;
    DecodedImage& img = d.img;
    std::vector<uint8_t>& cmyk_row = d.cmyk_row;
    install_jpeg_error_manager(reinterpret_cast<j_common_ptr>(&d.cinfo), &d.err);
    if (setjmp(d.err.jump)) return decoding_error(ImageFormat::Jpeg, d.err.message);

    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_mem_src(&d.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.cinfo, TRUE);

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk) {
        d.cinfo.out_color_space = JCS_CMYK;
    } else if (d.cinfo.num_components == 1) {
        d.cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        d.cinfo.out_color_space = JCS_RGB;
    }
    jpeg_calc_output_dimensions(&d.cinfo);
    const uint32_t w = d.cinfo.output_width, h = d.cinfo.output_height;
    const int out_ch = d.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    const uint64_t out_bytes = uint64_t(w) * h * out_ch;
    if (!check_allocation(w, h, out_ch, max_alloc).ok()) return err(kMemoryLimitText);
    // libjpeg's own buffers (whole-image coefficients of progressive files)
    // share what is left of the limit; past it the library fails cleanly.
    d.cinfo.mem->max_memory_to_use = static_cast<long>(max_alloc - out_bytes);

    img.width = w;
    img.height = h;
    img.color = out_ch == 1 ? ColorType::L8 : ColorType::Rgb8;
    allocate_pixels(img.data, out_bytes);
    if (cmyk) cmyk_row.resize(size_t(w) * 4);
    jpeg_start_decompress(&d.cinfo);
    const bool inverted = d.cinfo.saw_Adobe_marker;
    while (d.cinfo.output_scanline < h) {
        uint8_t* dest = img.data.data() + size_t(d.cinfo.output_scanline) * w * out_ch;
        JSAMPROW row = cmyk ? cmyk_row.data() : dest;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
        if (cmyk) cmyk_to_rgb(cmyk_row.data(), dest, w, inverted);
    }
    jpeg_finish_decompress(&d.cinfo);
    return std::move(img);
}

}  // namespace vel::codec::detail
