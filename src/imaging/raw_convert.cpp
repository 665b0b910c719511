/*
 * Produces a JPEG for a RAW photo by working down a chain of ever weaker sources and keeps the
 * outcome on disk. dng_to_temp_jpeg drives the chain: a cache hit ends it at once, and otherwise a
 * stage that fails returns its error as a value, which selects the next stage. The LibRaw stage
 * runs from dng_decode_raw through develop_and_finish to finish_linear_rgb16, each handing on
 * either bytes or the error that stopped it. Whichever stage delivers, its bytes pass through one
 * metadata step and one store, which renames a fully written file into place.
 */
#include "imaging/raw_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <libraw/libraw.h>

#include "codec/encode.h"
#include "codec/image.h"
#include "common/diagnostics.h"
#include "geometry/metadata/file_bytes.h"
#include "imaging/cache_paths.h"
#include "imaging/converter_process.h"
#include "imaging/dng_enrichment.h"
#include "imaging/raw_develop.h"
#include "io/read_capped_file.h"

namespace vel::imaging {

// The table is indexed by the enum value, so its order must follow Kind; a kind added without a
// name here would shift the labels or read past the end.
std::string DngDecodeError::display() const {
    static const char* const names[] = {"FileOpen", "Decode", "Develop", "Convert", "JpegEncode"};
    return fmt::format("{}: {}", names[kind], message);
}

namespace {

template <class T>
bool failed(const RawResult<T>& r) {
    return std::holds_alternative<DngDecodeError>(r);
}

// The pattern of the visible image's top-left 2×2 block, read through
// LibRaw's own colour lookup (its description string alone reads "RGBG").
std::string cfa_text(LibRaw& raw) {
    const auto& idata = raw.imgdata.idata;
    // A zero filter word means there is no mosaic to describe. The empty text then fails the RGGB
    // test in dng_decode_raw.
    if (idata.filters == 0) return {};
    std::string out;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            const int idx = raw.COLOR(r, c);
            // With the description "RGBG", the indices 0, 1, 3, 2 of a block read as "RGGB". An
            // index outside the four colours, or one without a letter, becomes '?', so the text
            // keeps its four characters.
            out += (idx >= 0 && idx < 4 && idata.cdesc[idx]) ? idata.cdesc[idx] : '?';
        }
    return out;
}

// Tells the layout from which of LibRaw's raw buffers is set, so it is meaningful only after
// unpack; with none of the multi-component ones set, the data counts as one sample per pixel. The
// result is only logged.
int components_per_pixel(const LibRaw& raw) {
    const auto& rd = raw.imgdata.rawdata;
    if (rd.color4_image) return 4;
    if (rd.color3_image) return 3;
    if (rd.float4_image) return 4;
    if (rd.float3_image) return 3;
    return 1;
}

// LibRaw allocates the processed image itself, so it has to go back through LibRaw's own release
// function and not through delete.
struct MemImageFree {
    void operator()(libraw_processed_image_t* p) const { LibRaw::dcraw_clear_mem(p); }
};

// Needs a LibRaw object that has been opened and unpacked, and leaves it recycled once the develop
// succeeds. The layout supplies the crop, and the tone curve is left entirely to
// finish_linear_rgb16.
RawResult<std::vector<std::uint8_t>> develop_and_finish(LibRaw& raw, const RawDataErrors& errors,
                                                        const DngLayout& layout) {
    const char* name = kRawDecoderName;
    diag("DNG", "{}: decoded Bayer {}x{}",
         name, unsigned(raw.imgdata.sizes.raw_width), unsigned(raw.imgdata.sizes.raw_height));
    auto& p = raw.imgdata.params;
    p.output_bps = 16;
    p.gamm[0] = 1.0;
    p.gamm[1] = 1.0;
    // LibRaw would otherwise brighten the image from its own histogram; here the white point is
    // chosen later, from the linear samples.
    p.no_auto_bright = 1;
    p.use_camera_wb = 1;
    p.output_color = 1;  // sRGB primaries, linear (gamma 1 above)
    // Keeps the sensor's orientation. A quarter turn would swap width and height, and the crop
    // below could no longer be mapped.
    p.user_flip = 0;
    if (const int rc = raw.dcraw_process(); rc != LIBRAW_SUCCESS)
        return DngDecodeError{DngDecodeError::Develop, errors.any() ? errors.first() : libraw_strerror(rc)};
    // The develop can return success on data that the callback has reported as damaged, so the
    // handler is asked again before the pixels are used.
    if (errors.any()) return DngDecodeError{DngDecodeError::Decode, errors.first()};
    int rc = 0;
    std::unique_ptr<libraw_processed_image_t, MemImageFree> img(raw.dcraw_make_mem_image(&rc));
    if (!img || img->type != LIBRAW_IMAGE_BITMAP || img->width == 0 || img->height == 0)
        return DngDecodeError{DngDecodeError::Convert, "development produced an empty image"};
    const std::uint64_t pixels = std::uint64_t(img->width) * img->height;
    // Three 16-bit samples take 6 bytes a pixel: 6000x4000 needs 144,000,000 bytes. The copy below
    // relies on this check for its length.
    if (img->colors != 3 || img->bits != 16 || img->data_size < pixels * 6)
        return DngDecodeError{DngDecodeError::Convert, "the 8-bit image could not be built"};
    std::uint32_t width = img->width, height = img->height;
    std::vector<std::uint16_t> rgb(pixels * 3);
    std::memcpy(rgb.data(), img->data, rgb.size() * 2);
    // Frees LibRaw's copy early, so that it does not add to the memory needed by the crop and the
    // encoder.
    img.reset();
    // The last development stage: the DNG's default crop.
    if (layout.area) {
        // Nothing returned here means that there is no crop to apply or none that can be mapped,
        // and the whole image is kept. cut_to needs the old width as its row stride, so width and
        // height change only after it.
        if (auto r = picture_in_developed(*layout.area, raw, width, height)) {
            rgb = cut_to<std::uint16_t>(rgb, width, 3, *r);
            diag("DNG", "{}: default crop {}x{} at ({}, {}) of {}x{}",
                 name, r->width, r->height, r->x, r->y, width, height);
            width = r->width;
            height = r->height;
        }
    }
    // Gives up LibRaw's buffers before the 8-bit copy and the JPEG are built. It has to follow the
    // crop, which reads the sizes and margins from raw.
    raw.recycle();
    diag("DNG", "{}: developed {}x{} (linear, pre-gamma)", name, unsigned(width), unsigned(height));
    return finish_linear_rgb16(rgb, width, height);
}

}  // namespace

float white_point_98(std::span<const std::uint16_t> rgb) {
    std::vector<std::uint16_t> samples;
    const std::size_t pixels = rgb.size() / 3;
    // Rounds up because pixel 0 is always taken: 100 pixels give pixels 0 and 64, so 2 x 3 = 6
    // samples.
    samples.reserve((pixels + 63) / 64 * 3);
    for (std::size_t i = 0; i < pixels; i += 64) samples.insert(samples.end(), &rgb[i * 3], &rgb[i * 3] + 3);
    if (samples.empty()) return 1.0f;
    std::sort(samples.begin(), samples.end());
    // The index stays below the size for any non-empty list: 300 samples give index 294, and a
    // list of 3 gives 2.
    const std::uint16_t v = samples[samples.size() * 98 / 100];
    // A black image would give 0, by which finish_sample would then divide.
    return v == 0 ? 1.0f : float(v);
}

// Scales by the white point, clips, applies the sRGB curve and rounds to the nearest step. For v =
// 10000 and w = 40000, x is 0.25, y about 0.537 and the result 137; samples at or above w become
// 255.
std::uint8_t finish_sample(std::uint16_t v, float w) {
    float x = float(v) / w;
    x = std::clamp(x, 0.0f, 1.0f);
    float y = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    y = std::clamp(y, 0.0f, 1.0f);
    const float q = std::floor(255.0f * y + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(q, 0.0f, 255.0f));
}

RawResult<std::vector<std::uint8_t>> finish_linear_rgb16(std::span<const std::uint16_t> rgb, std::uint32_t width,
                                                          std::uint32_t height) {
    // Widened to 64 bits before multiplying, so large dimensions cannot wrap and slip past the
    // size test below.
    const std::uint64_t n = std::uint64_t(width) * height * 3;
    if (width == 0 || height == 0 || rgb.size() < n)
        return DngDecodeError{DngDecodeError::Convert, "development produced an empty image"};
    if (!codec::check_allocation(width, height, 3))
        return DngDecodeError{DngDecodeError::Convert, "the 8-bit image could not be built"};
    // Limited to the n samples of the image, so surplus samples at the end of the span cannot
    // shift the white point.
    const float w = white_point_98(rgb.first(n));
    diag("DNG", "white point (98th pct, sampled): {:.0f}  ({:.3f} of 65535)", double(w), double(w / 65535.0f));
    // Every sample maps through the same function of its value: one table.
    std::vector<std::uint8_t> lut(65536);
    // The counter is wider than a sample because a 16-bit one would never reach 65536. The table
    // costs 65536 curve evaluations, however many pixels there are.
    for (std::uint32_t v = 0; v < 65536; ++v) lut[v] = finish_sample(std::uint16_t(v), w);
    std::vector<std::uint8_t> out(n);
    for (std::uint64_t i = 0; i < n; ++i) out[i] = lut[rgb[i]];
    auto jpeg = codec::encode_jpeg(out, width, height, 95);
    if (!jpeg) return DngDecodeError{DngDecodeError::JpegEncode, jpeg.error()};
    diag("DNG", "{}: JPEG encoded {} bytes at 95%", kRawDecoderName, jpeg->size());
    return std::move(*jpeg);
}

// Checks run from cheap to costly: the file's structure, the header, the memory limit, and only
// then the unpacking of the raw data.
RawResult<std::vector<std::uint8_t>> dng_decode_raw(const std::string& source) {
    // A file cut short: LibRaw would read its missing raw data as black.
    const DngLayout layout = read_dng_layout(source);
    if (layout.missing_data) return DngDecodeError{DngDecodeError::Decode, *layout.missing_data};
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // Registers itself with LibRaw, which keeps a pointer to it, so it must exist before open_file
    // and stay in place while raw is in use.
    RawDataErrors errors(*raw);
    // Prefers the callback's report, which says where the data broke, to LibRaw's general text for
    // the code.
    auto decode_error = [&](int rc) {
        return DngDecodeError{DngDecodeError::Decode, errors.any() ? errors.first() : libraw_strerror(rc)};
    };
    if (const int rc = raw->open_file(source.c_str()); rc != LIBRAW_SUCCESS) return decode_error(rc);
    // The develop works on four 16-bit samples per pixel.
    const auto& s = raw->imgdata.sizes;
    // open_file has read only the sizes so far, so an oversized image is refused before unpack
    // allocates for it.
    if (!codec::check_allocation(std::max(s.raw_width, s.width), std::max(s.raw_height, s.height), 8))
        return DngDecodeError{DngDecodeError::Decode, codec::kMemoryLimitText};
    if (const int rc = raw->unpack(); rc != LIBRAW_SUCCESS) return decode_error(rc);
    // unpack may succeed despite reported damage. any() is true here, so the message comes from
    // the report and the success code passed in is not used.
    if (errors.any()) return decode_error(LIBRAW_SUCCESS);
    diag("DNG", "make: {} model: {}", raw->imgdata.idata.make, raw->imgdata.idata.model);
    diag("DNG", "cpp: {}", components_per_pixel(*raw));
    const std::string cfa = cfa_text(*raw);
    diag("DNG", "cfa: {}", cfa.c_str());
    if (cfa.find("RGGB") != std::string::npos) return develop_and_finish(*raw, errors, layout);
    // Releases the unpacked raw data before the external converter runs. Patterns such as "BGGR"
    // arrive here as well as images without a mosaic.
    raw.reset();
    diag("DNG", "Non-RGGB CFA ({}) \u2014 trying sips for full-res decode", cfa.c_str());
    return dng_decode_via_sips(source);
}

std::optional<std::vector<std::uint8_t>> extract_dng_jpeg_pick(const std::string& path, std::uint8_t pick) {
    const auto file = metadata::read_file_bytes(path);
    if (!file) return std::nullopt;
    // Only 1 selects the smallest preview; any other value behaves like 0.
    return dng::dng_embedded_jpeg(file->bytes(), pick == 1);
}

namespace {

// Writes through a temporary name of this writer's own and renames it into
// place, so two conversions of one photo never write into the same file.
bool store_cache_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    std::string templ = (target.parent_path() / (target.stem().string() + ".XXXXXX.part")).string();
    // The 5 is the length of ".part", which tells mkstemps where the six X's end. The file starts
    // out readable by its owner only, hence the mode change that follows.
    const int fd = ::mkstemps(templ.data(), 5);
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is no failure, so the same range is tried again; a
        // short write advances done and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // A delayed write error may surface only at close, so its result is checked before the rename
    // publishes the file.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(templ.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) ::unlink(templ.c_str());
    return ok;
}

}  // namespace

// The fallback order decides the quality: each later stage runs only after the one before it has
// failed. A cached file is returned without any decoding.
std::optional<std::string> dng_to_temp_jpeg(const std::string& source) {
    // The converters open the file themselves and would wait on a FIFO.
    if (struct stat st {}; ::stat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        diag("DNG", "Not a regular file: {}", source.c_str());
        return std::nullopt;
    }
    const auto cache = cache_path_for(source);
    const std::string cache_text = path_text(cache);
    if (status_readable(cache)) {
        diag("DNG", "Cache hit: {}", cache_text.c_str());
        return cache_text;
    }
    std::vector<std::uint8_t> jpeg;
    auto via_tool = dng_decode_via_sips(source);
    if (!failed(via_tool)) {
        jpeg = std::move(std::get<0>(via_tool));
    } else {
        diag("DNG", "sips failed: {} \u2014 trying {}",
             std::get<DngDecodeError>(via_tool).display().c_str(), kRawDecoderName);
        auto developed = dng_decode_raw(source);
        if (!failed(developed)) {
            jpeg = std::move(std::get<0>(developed));
        } else {
            diag("DNG", "{} failed: {} \u2014 using 960px fallback",
                 kRawDecoderName, std::get<DngDecodeError>(developed).display().c_str());
            auto preview = extract_dng_jpeg_pick(source, 0);
            if (!preview) return std::nullopt;
            jpeg = std::move(*preview);
        }
    }
    // Metadata is optional: if the source cannot be read here, the JPEG is stored as the decoder
    // made it.
    if (auto dng = io::read_regular_file(source, metadata::kMaxPhotoFileBytes)) {
        auto enriched = enrich_for_cache(std::move(*dng), std::move(jpeg));
        jpeg = std::move(enriched.jpeg);
        if (enriched.exif_added)
            diag("DNG", "temp JPEG enriched with EXIF from {}", source.c_str());
        if (enriched.xmp_added)
            diag("DNG", "temp JPEG carries the XMP packet from {}", source.c_str());
    }
    // Callers get a path and not bytes, so an image that cannot be stored counts as no image.
    if (!store_cache_file(cache, jpeg)) return std::nullopt;
    diag("DNG", "Cache written: {}", cache_text.c_str());
    return cache_text;
}

}  // namespace vel::imaging
