/*
 * Builds a repeatable synthetic JPEG, runs libjpeg decode and encode directly as baselines, and
 * reads the process's resident memory from /proc/self. A memory measurement is a pair of calls:
 * reset_peak lowers the kernel's high-water mark and returns the resident size, and peak_mb_since
 * later subtracts that base from the new mark. The mark belongs to the whole process, so work on
 * other threads between the two calls counts too. The codec functions share no state; each sets up
 * and destroys its own libjpeg object.
 */
#include "bench_support.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include <jpeglib.h>

#include "codec/encode.h"
#include "codec/image.h"

namespace vel::bench {

std::vector<uint8_t> photo_like_jpeg(uint32_t width, uint32_t height) {
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        std::mt19937 rng(42);
        // The engine's sequence is fixed by the C++ standard, but the distribution's mapping is
        // not, so another standard library can give other bytes for the same seed.
        std::uniform_int_distribution<int> noise(-12, 12);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
                const double a = std::sin(x * 0.004) * std::cos(y * 0.003);
                // A checkerboard of 97 × 61 cells gives the hard edges: (100, 10) has 1 ^ 0 = 1
                // and gets 40, (100, 70) has 1 ^ 1 = 0 and gets none.
                const int block = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
                const int n = noise(rng);
                p[0] = uint8_t(std::clamp(int(120 + 80 * a) + block + n, 0, 255));
                p[1] = uint8_t(std::clamp(int(110 + 60 * a) + n, 0, 255));
                p[2] = uint8_t(std::clamp(int(90 + 50 * std::cos(x * 0.001)) - block / 2 + n, 0, 255));
            }
    return *codec::encode_jpeg(rgb, width, height, 92);
}

long status_kb(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    // The key must include its colon. atol skips the padding and stops at the unit; a key that is
    // not found gives 0.
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

long reset_peak() {
    // Freed heap the allocator kept would otherwise count as resident before
    // the benchmark and hide what it takes.
    malloc_trim(0);
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 sets the high-water mark back to the current resident size.
        std::fputs("5", f);
        std::fclose(f);
    }
    return status_kb("VmRSS:");
}

double peak_mb_since(long base_kb) { return double(status_kb("VmHWM:") - base_kb) / 1024.0; }

std::vector<uint8_t> bare_decode(const std::vector<uint8_t>& jpeg, bool huge_pages, uint32_t* width,
                                 uint32_t* height) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    // The stock handler ends the process on a fatal libjpeg error, so no failure is returned to
    // the caller.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between reading the header, which sets a default here, and the start of
    // decompression, which fixes the output format.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<uint8_t> out;
    const size_t n = size_t(cinfo.output_width) * cinfo.output_height * 3;
    if (huge_pages) codec::allocate_pixels(out, n);
    else out.resize(n);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (width) *width = cinfo.output_width;
    if (height) *height = cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

std::vector<uint8_t> bare_encode(const uint8_t* rgb, uint32_t width, uint32_t height, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself, and freeing it falls to
    // the caller. Both variables are final only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space set above and overwrite quality and sampling,
    // so those two come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

}  // namespace vel::bench
