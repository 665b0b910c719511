/*
 * Compresses packed RGB rows to an in-memory JPEG with libjpeg, then rebuilds the segment order of
 * the result. Size and quality are settled first, the library writes into a buffer it allocates
 * itself, and the finished stream is copied segment by segment into the returned vector. Fatal
 * library errors jump back to the setjmp point in encode_jpeg and become an error result.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/encode.h"
#include "codec/jpeg_error.h"

namespace vel::codec {

namespace {

// `created` keeps the destructor from handing libjpeg a struct that was never initialised. `out`
// receives malloc memory from jpeg_mem_dest, which is why it is released with free; the returned
// vector is a separate copy.
struct JpegEncode {
    jpeg_compress_struct cinfo;
    detail::JpegErrorManager err;
    bool created = false;
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    ~JpegEncode() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(out);
    }
};

// libjpeg writes the quantisation tables ahead of the frame header; move the
// SOF0 segment up to directly follow APP0 so the layout is SOI, APP0, SOF0,
// DQT, DQT, DHT..., SOS. Later metadata insertion counts on that order.
Result<std::vector<uint8_t>> move_frame_header_up(const uint8_t* p, size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return err("encoder produced no JPEG");
    struct Seg {
        size_t begin, end;
        uint8_t marker;
    };
    std::vector<Seg> segs;
    size_t pos = 2;
    while (pos + 4 <= n) {
        if (p[pos] != 0xFF) return err("encoder produced an unexpected segment layout");
        const uint8_t marker = p[pos + 1];
        // The big-endian length counts its own two bytes but not the two marker bytes. For an APP0
        // at offset 2 with length bytes 00 10, len is 16 and the segment ends at 2 + 2 + 16 = 20.
        const size_t len = (size_t(p[pos + 2]) << 8) | p[pos + 3];
        if (len < 2 || pos + 2 + len > n) return err("encoder produced a truncated segment");
        segs.push_back({pos, pos + 2 + len, marker});
        pos += 2 + len;
        if (marker == 0xDA) break;  // SOS: entropy-coded data follows
    }
    if (segs.empty() || segs.back().marker != 0xDA) return err("encoder produced no scan");
    std::vector<uint8_t> out;
    out.reserve(n);
    out.insert(out.end(), p, p + 2);
    auto put = [&](const Seg& s) { out.insert(out.end(), p + s.begin, p + s.end); };
    // Three passes keep the original order within each group: APP0, DQT, DQT, SOF0, DHT, SOS
    // becomes APP0, SOF0, DQT, DQT, DHT, SOS. SOS was the last segment collected, so it still sits
    // directly before the scan data appended below.
    for (const Seg& s : segs)
        if (s.marker == 0xE0) put(s);
    for (const Seg& s : segs)
        if (s.marker == 0xC0) put(s);
    for (const Seg& s : segs)
        if (s.marker != 0xE0 && s.marker != 0xC0) put(s);
    out.insert(out.end(), p + pos, p + n);
    return out;
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(std::span<const uint8_t> rgb, uint32_t width, uint32_t height,
                                         uint8_t quality) {
    if (width == 0 || height == 0 || width > 65535 || height > 65535)
        return err("The Image's dimensions are either too small or too large");
    if (rgb.size() != size_t(width) * height * 3) return err("pixel buffer does not match the image size");
    const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;

    JpegEncode e;
    // The error manager has to be in place before jpeg_create_compress, which can already raise an
    // error, and setjmp must come before any call that may jump.
    detail::install_jpeg_error_manager(reinterpret_cast<j_common_ptr>(&e.cinfo), &e.err);
    if (setjmp(e.err.jump)) return err(std::string("Encoding error: ") + e.err.message);
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.out, &e.out_size);
    e.cinfo.image_width = width;
    e.cinfo.image_height = height;
    e.cinfo.input_components = 3;
    e.cinfo.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already. It also resets the sampling factors and coding
    // options, so the overrides below have to follow it.
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, q, TRUE);
    for (int c = 0; c < e.cinfo.num_components; ++c) {
        e.cinfo.comp_info[c].h_samp_factor = 1;
        e.cinfo.comp_info[c].v_samp_factor = 1;
    }
    e.cinfo.optimize_coding = FALSE;
    e.cinfo.write_JFIF_header = TRUE;
    jpeg_start_compress(&e.cinfo, TRUE);
    const size_t stride = size_t(width) * 3;
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (e.cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(e.cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return move_frame_header_up(e.out, e.out_size);
}

}  // namespace vel::codec
