// velmorant-rawconv: develops a RAW file to a JPEG, with the argument
// contract of the system image tool it stands in for:
//   velmorant-rawconv -s format jpeg -s formatOptions 95 SRC --out OUT
// Camera white balance, sRGB, 8 bits, pixels not rotated, a DNG cut to its
// default crop. Damaged or missing raw data fails. It runs out of
// process so a crashing or hanging decode cannot take the application down.
// Exit status 0 on success; otherwise 1 with one message on stderr.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <libraw/libraw.h>

#include "codec/encode.h"
#include "codec/image.h"
#include "imaging/raw_develop.h"

namespace {

int fail(const std::string& msg) {
    std::fprintf(stderr, "velmorant-rawconv: %s\n", msg.c_str());
    return 1;
}

struct MemImageFree {
    void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string format, src, out;
    int quality = 95;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-s" && i + 2 < argc) {
            const std::string_view key = argv[i + 1], value = argv[i + 2];
            if (key == "format") {
                format = value;
            } else if (key == "formatOptions") {
                char* end = nullptr;
                const long q = std::strtol(argv[i + 2], &end, 10);
                if (!end || *end || q < 1 || q > 100) return fail("bad formatOptions: " + std::string(value));
                quality = int(q);
            } else {
                return fail("unknown setting: " + std::string(key));
            }
            i += 2;
        } else if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (src.empty() && !a.starts_with("-")) {
            src = a;
        } else {
            return fail("unexpected argument: " + std::string(a));
        }
    }
    if (format != "jpeg") return fail("only -s format jpeg is supported");
    if (src.empty() || out.empty()) return fail("usage: -s format jpeg -s formatOptions Q SRC --out OUT");

    // A file cut short: LibRaw would read its missing raw data as black.
    const vel::imaging::DngLayout layout = vel::imaging::read_dng_layout(src);
    if (layout.missing_data) return fail(src + ": " + *layout.missing_data);
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    vel::imaging::RawDataErrors errors(*raw);
    auto libraw_failure = [&](int rc) {
        return fail(src + ": " + (errors.any() ? errors.first() : std::string(libraw_strerror(rc))));
    };
    if (int rc = raw->open_file(src.c_str()); rc != LIBRAW_SUCCESS) return libraw_failure(rc);
    const auto& s = raw->imgdata.sizes;
    if (!vel::codec::check_allocation(std::max(s.raw_width, s.width), std::max(s.raw_height, s.height), 8))
        return fail(src + ": " + vel::codec::kMemoryLimitText);
    if (int rc = raw->unpack(); rc != LIBRAW_SUCCESS || errors.any()) return libraw_failure(rc);
    auto& p = raw->imgdata.params;
    p.use_camera_wb = 1;
    p.output_color = 1;
    p.output_bps = 8;
    p.user_flip = 0;
    if (int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS || errors.any()) return libraw_failure(rc);
    int rc = 0;
    std::unique_ptr<libraw_processed_image_t, MemImageFree> img(raw->dcraw_make_mem_image(&rc));
    if (!img || img->type != LIBRAW_IMAGE_BITMAP || img->width == 0 || img->height == 0)
        return fail(src + ": development produced an empty image");
    std::uint32_t width = img->width, height = img->height;
    const std::size_t need = std::size_t(width) * height * 3;
    if (img->colors != 3 || img->bits != 8 || img->data_size < need)
        return fail(src + ": unexpected developed layout");
    std::span<const std::uint8_t> pixels{img->data, need};
    // The last development stage: the DNG's default crop.
    std::vector<std::uint8_t> cropped;
    if (layout.area) {
        if (auto r = vel::imaging::picture_in_developed(*layout.area, *raw, width, height)) {
            cropped = vel::imaging::cut_to(pixels, width, 3, *r);
            pixels = cropped;
            width = r->width;
            height = r->height;
        }
    }
    auto jpeg = vel::codec::encode_jpeg(pixels, width, height, std::uint8_t(quality));
    if (!jpeg) return fail("jpeg encode failed: " + jpeg.error());
    if (!write_file(out, *jpeg)) return fail(out + ": " + std::strerror(errno));
    return 0;
}
