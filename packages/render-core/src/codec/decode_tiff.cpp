/*
 * Decodes an in-memory TIFF through libtiff's RGBA interface and converts the result to
 * straight-alpha RGBA or packed RGB. The client callbacks present the input span as a read-only
 * file whose position lives in MemTiff, and the error handler stores its text in the same object.
 * The pixels are fetched as four bytes each and then rewritten in place, depending on whether the
 * image has alpha. An error recorded at any point before the end makes the whole decode fail.
 */
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "codec/decoders.h"

namespace vel::codec::detail {

namespace {

struct MemTiff {
    std::span<const uint8_t> in;
    uint64_t pos = 0;
    std::string message;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemTiff*>(h);
    // A seek may have moved pos past the end. Returning 0 here also keeps the subtraction below
    // from wrapping.
    if (n <= 0 || m->pos >= m->in.size()) return 0;
    const uint64_t avail = m->in.size() - m->pos;
    const uint64_t take = uint64_t(n) < avail ? uint64_t(n) : avail;
    std::memcpy(buf, m->in.data() + m->pos, take);
    m->pos += take;
    return static_cast<tmsize_t>(take);
}

tmsize_t mem_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemTiff*>(h);
    uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->in.size() : 0;
    // off is unsigned, so a backward seek arrives as a huge value and the sum wraps to the right
    // place: SEEK_END with 2^64 - 8 lands 8 bytes before the end. The result is not range-checked
    // here; mem_read deals with positions past the end.
    m->pos = base + off;
    return m->pos;
}

// The caller owns the bytes, so there is nothing to release.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemTiff*>(h)->in.size(); }
// Returning 0 reports that mapping is unavailable, so libtiff reads through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<MemTiff*>(user);
    // Keeps the first error only, since later ones are often consequences of it. Text beyond 511
    // characters is cut off by the buffer.
    if (m->message.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        m->message = module ? std::string(module) + ": " + buf : std::string(buf);
    }
    return 1;  // handled: nothing reaches libtiff's global handler
}

// A nonzero return marks the warning as handled, so it is dropped and does not fail the decode.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

}  // namespace

Result<DecodedImage> decode_tiff(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    // Must outlive the TIFF handle, which uses it for reading and error reports; declaring it
    // first ensures that.
    MemTiff m;
    m.in = bytes;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return decoding_error(ImageFormat::Tiff, "out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), on_error, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), on_warning, &m);
    // Bounds each single allocation inside libtiff, not their sum.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(max_alloc));
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("tiff", "rm", &m, mem_read, mem_write, mem_seek,
                                                            mem_close, mem_size, mem_map, mem_unmap, opts.get()));
    // Prefers libtiff's recorded message and uses the fallback when none was captured.
    auto fail = [&](const char* fallback) {
        return decoding_error(ImageFormat::Tiff, m.message.empty() ? std::string(fallback) : m.message);
    };
    if (!tif) return fail("not a TIFF file");

    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif.get(), emsg)) return decoding_error(ImageFormat::Tiff, emsg);
    TIFFRGBAImage rgba;
    // The argument 1 asks libtiff to stop at the first read error instead of carrying on with a
    // damaged picture.
    if (!TIFFRGBAImageBegin(&rgba, tif.get(), 1, emsg)) return decoding_error(ImageFormat::Tiff, emsg);
    // Declared after tif, so the RGBA state is released before the TIFF is closed, on early
    // returns as well.
    struct End {
        TIFFRGBAImage* r;
        ~End() { TIFFRGBAImageEnd(r); }
    } end{&rgba};
    const uint32_t w = rgba.width, h = rgba.height;
    if (w == 0 || h == 0) return decoding_error(ImageFormat::Tiff, "image has no pixels");
    // Counted at four bytes per pixel even for images without alpha, because libtiff fills full
    // RGBA words first.
    if (!check_allocation(w, h, 4, max_alloc).ok()) return err(kMemoryLimitText);
    // Ask for the orientation the file stores, so rows come out in storage
    // order: orientation tags are not applied to sources.
    rgba.req_orientation = rgba.orientation;

    DecodedImage img;
    img.width = w;
    img.height = h;
    allocate_pixels(img.data, size_t(w) * h * 4);
    if (!TIFFRGBAImageGet(&rgba, reinterpret_cast<uint32_t*>(img.data.data()), w, h))
        return fail("could not read the image data");
    const bool has_alpha = rgba.alpha != 0;
    // The packed words are ABGR with red in the low byte: on a little-endian
    // machine that is R, G, B, A in memory.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "TIFF word order assumes little-endian");
    if (has_alpha) {
        img.color = ColorType::Rgba8;
        // libtiff hands alpha premultiplied; the pipeline works with straight alpha.
        uint8_t* p = img.data.data();
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i, p += 4) {
            const uint32_t a = p[3];
            // Alpha 0 would divide by zero, and at 255 the colours are already straight.
            if (a == 0 || a == 255) continue;
            for (int c = 0; c < 3; ++c) {
                // Rounded division: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
                // colour larger than its alpha would exceed 255, hence the clamp below.
                uint32_t v = (uint32_t(p[c]) * 255 + a / 2) / a;
                p[c] = uint8_t(v > 255 ? 255 : v);
            }
        }
    } else {
        img.color = ColorType::Rgb8;
        uint8_t* d = img.data.data();
        // Packing in place works front to back because the write position never passes the read
        // position: pixel 2 is read from bytes 8 to 10 and written to 6 to 8.
        const uint8_t* s = img.data.data();
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i, s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        img.data.resize(size_t(w) * h * 3);
        img.data.shrink_to_fit();
    }
    // Catches errors that libtiff reported while still returning success. The message is not empty
    // here, so the blank fallback is not used.
    if (!m.message.empty()) return fail("");
    return img;
}

}  // namespace vel::codec::detail
