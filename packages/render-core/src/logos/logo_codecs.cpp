/*
 * Decodes PNG, JPEG, GIF, WebP and TIFF from memory into straight-alpha RGBA, with one entry
 * function per format. Each opens its library on the byte span, learns the dimensions, refuses
 * sizes over max_bytes and only then allocates the pixels. An orientation found in the metadata is
 * returned beside the image, not applied. Library failures become error texts: PNG and JPEG errors
 * leave the library by longjmp into a helper function, while the other formats report through
 * return values.
 */
#include "logos/logo_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <fmt/format.h>

#include "logos/orientation.h"

namespace vel::logos {

namespace {

constexpr const char* kMemoryLimit = "Memory limit exceeded";

// A size equal to the limit passes: 16384 x 8192 takes 536870912 bytes, exactly 512 MiB.
bool over_limit(std::uint64_t w, std::uint64_t h, std::uint64_t max_bytes) { return w * h * 4 > max_bytes; }

// ---- PNG ------------------------------------------------------------------------

struct PngState {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::string error;
    std::jmp_buf jump;
};

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
    auto* st = static_cast<PngState*>(png_get_io_ptr(png));
    // pos never passes the end, so the subtraction cannot wrap. png_error does not return, so the
    // copy runs only when n bytes are left.
    if (st->bytes.size() - st->pos < n) png_error(png, "unexpected end of file");
    std::memcpy(out, st->bytes.data() + st->pos, n);
    st->pos += n;
}

// libpng requires that its error handler does not return. The message is stored in the caller's
// state first, then the jump lands in the setjmp branch of png_decode_into, which frees the libpng
// structs.
void png_on_error(png_structp png, png_const_charp msg) {
    auto* st = static_cast<PngState*>(png_get_error_ptr(png));
    st->error = msg ? msg : "PNG decoding failed";
    std::longjmp(st->jump, 1);
}
void png_on_warning(png_structp, png_const_charp) {}

// The frame that calls setjmp changes none of its own locals afterwards; all
// state that outlives a jump lives in the caller's frame.
bool png_decode_into(PngState& st, DecodedLogo& out, std::vector<png_bytep>& rows, bool& limit,
                     std::uint64_t max_bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, png_on_error, png_on_warning);
    if (!png) {
        st.error = "PNG decoder could not be created";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        st.error = "PNG decoder could not be created";
        return false;
    }
    // From here on a libpng error resumes in this branch. The rows vector and the image belong to
    // the caller because a longjmp past their owner would skip their destructors.
    if (setjmp(st.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &st, png_read_mem);
    // Lifts libpng's own default limits on width and height to the largest values PNG allows, so
    // that max_bytes decides.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (over_limit(w, h, max_bytes)) {
        limit = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These transforms bring every colour type to four 8-bit channels, the layout of the output
    // rows. A 2-bit grey value of 1 becomes 85, then 85, 85, 85, 255. The filler adds opaque alpha
    // only where the file supplies none. All of them must be requested before
    // png_read_update_info, which settles the row layout.
    if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.image = raster::RgbaImage::blank(w, h);
    rows.resize(h);
    // The rows point straight into the output image, so its pixel buffer must not be reallocated
    // until reading ends.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.image.at(0, y);
    png_read_image(png, rows.data());
    png_read_end(png, info);  // an eXIf chunk may follow the pixels
    png_uint_32 exif_len = 0;
    png_bytep exif = nullptr;
    // The EXIF bytes belong to info, so they are parsed before the structs are destroyed. Unlike
    // in JPEG, the chunk has no Exif prefix to skip.
    if (png_get_eXIf_1(png, info, &exif_len, &exif) && exif && exif_len)
        out.orientation = exif_orientation(std::span<const std::uint8_t>(exif, exif_len));
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

Result<DecodedLogo> decode_png_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // The size in the first chunk decides before libpng reads any further.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        // Eight signature bytes and a four-byte chunk length put the chunk type at 12, the width
        // at 16 and the height at 20, hence the minimum of 24 bytes. Bytes 00 00 01 00 read as
        // 256. Shorter input goes on to libpng, which reports the error.
        auto be32 = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                   std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
        };
        if (over_limit(be32(16), be32(20), max_bytes)) return err(kMemoryLimit);
    }
    PngState st;
    st.bytes = bytes;
    DecodedLogo out;
    std::vector<png_bytep> rows;
    bool limit = false;
    if (png_decode_into(st, out, rows, limit, max_bytes)) return out;
    // A refusal for size sets no error text, so the flag is tested before the message.
    if (limit) return err(kMemoryLimit);
    return err(st.error.empty() ? std::string("PNG decoding failed") : st.error);
}

// ---- JPEG -----------------------------------------------------------------------

namespace {

// mgr must stay the first member: libjpeg only knows the address of mgr, and jpeg_on_error casts
// it back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default handler, which would end the process. The text is formatted before
// the jump, while cinfo still holds the error's details.
void jpeg_on_error(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    e->mgr.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}
// Drops warnings and trace messages. libjpeg carries on after a warning, so a file with damaged
// pixel data can still yield an image.
void jpeg_on_message(j_common_ptr, int) {}

}  // namespace

namespace {

bool jpeg_decode_into(std::span<const std::uint8_t> bytes, jpeg_decompress_struct& cinfo, JpegError& jerr,
                      DecodedLogo& out, std::vector<std::uint8_t>& line, bool& limit, std::uint64_t max_bytes) {
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpeg_on_error;
    jerr.mgr.emit_message = jpeg_on_message;
    jerr.message[0] = 0;
    // Set before jpeg_create_decompress because that call can already report an error. As with
    // PNG, everything needed after a jump lives in the caller's frame.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // libjpeg discards APP1 markers unless told to keep them before the header is read. 0xFFFF
    // covers the longest marker there can be.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        // APP1 also carries other metadata such as XMP, so the six-byte prefix decides. The parser
        // gets what follows it, and the first EXIF marker wins.
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            out.orientation = exif_orientation(std::span<const std::uint8_t>(m->data + 6, m->data_length - 6));
            break;
        }
    }
    if (over_limit(cinfo.image_width, cinfo.image_height, max_bytes)) {
        limit = true;
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are fetched as CMYK and
    // converted below. Either output space has four bytes per pixel, which is why one line size
    // serves both.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.image = raster::RgbaImage::blank(cinfo.output_width, cinfo.output_height);
    line.resize(std::size_t(cinfo.output_width) * 4);
    // Adobe writes CMYK inverted; libjpeg hands it through as stored.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        // Read before jpeg_read_scanlines, which advances output_scanline.
        const std::uint32_t y = cinfo.output_scanline;
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        std::uint8_t* d = out.image.at(0, y);
        if (!cmyk) {
            std::memcpy(d, line.data(), line.size());
            continue;
        }
        for (std::uint32_t x = 0; x < cinfo.output_width; ++x) {
            std::uint32_t c = line[x * 4], m = line[x * 4 + 1], yy = line[x * 4 + 2], k = line[x * 4 + 3];
            // After this step the values mean the light left over, not the ink, so a channel is
            // simply colour times black. Uninverted ink c = 0 and k = 51 become 255 and 204, and
            // the result is 204. Adding 127 rounds the division to the nearest value.
            if (!inverted) {
                c = 255 - c; m = 255 - m; yy = 255 - yy; k = 255 - k;
            }
            d[x * 4] = std::uint8_t((c * k + 127) / 255);
            d[x * 4 + 1] = std::uint8_t((m * k + 127) / 255);
            d[x * 4 + 2] = std::uint8_t((yy * k + 127) / 255);
            d[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

Result<DecodedLogo> decode_jpeg_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    DecodedLogo out;
    std::vector<std::uint8_t> line;
    bool limit = false;
    if (jpeg_decode_into(bytes, cinfo, jerr, out, line, limit, max_bytes)) return out;
    if (limit) return err(kMemoryLimit);
    return err(jerr.message[0] ? std::string(jerr.message) : std::string("JPEG decoding failed"));
}

// ---- GIF ------------------------------------------------------------------------

namespace {

struct GifSource {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// Returns fewer bytes than asked for at the end of the data, which giflib reports as a read error.
// pos stays within the span, so the subtraction cannot wrap.
int gif_read_mem(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t take = std::min<std::size_t>(std::size_t(std::max(n, 0)), src->bytes.size() - src->pos);
    std::memcpy(out, src->bytes.data() + src->pos, take);
    src->pos += take;
    return int(take);
}

// giflib returns null for a code it does not know, hence the fallback text.
std::string gif_error_text(int code) {
    const char* s = GifErrorString(code);
    return s ? std::string(s) : fmt::format("GIF decoding failed (error {})", code);
}

// Closes the file on each return path. The colour tables belong to gif, so they stay valid until
// the function is left.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        if (gif) DGifCloseFile(gif, nullptr);
    }
};

}  // namespace

// The first frame, placed on the logical screen; what it does not cover stays transparent.
Result<DecodedLogo> decode_gif_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    GifSource src{bytes};
    int code = 0;
    GifFileType* gif = DGifOpen(&src, gif_read_mem, &code);
    if (!gif) return err(gif_error_text(code));
    GifCloser closer{gif};
    // -1 matches no pixel index, so without a graphics control block nothing is transparent.
    // giflib uses the same value when a block names no transparent colour.
    int transparent = -1;
    while (true) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return err(gif_error_text(gif->Error));
        if (type == TERMINATE_RECORD_TYPE) return err("GIF has no image");
        if (type == EXTENSION_RECORD_TYPE) {
            int ext_code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &ext_code, &ext) == GIF_ERROR) return err(gif_error_text(gif->Error));
            // The first byte of an extension block is its length, and the data starts after it. A
            // control block needs four bytes.
            if (ext_code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be read to the end, where ext becomes null, before
            // the next record can be fetched.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return err(gif_error_text(gif->Error));
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return err(gif_error_text(gif->Error));
        const GifImageDesc& desc = gif->Image;
        const std::uint64_t sw = std::uint64_t(std::max(gif->SWidth, 0)), sh = std::uint64_t(std::max(gif->SHeight, 0));
        if (desc.Width <= 0 || desc.Height <= 0) return err("GIF frame has no pixels");
        // Both sizes count: the screen sets the output image and the frame sets the line buffer
        // and row list, and a frame may be larger than its screen.
        if (over_limit(sw, sh, max_bytes) || over_limit(std::uint64_t(desc.Width), std::uint64_t(desc.Height), max_bytes))
            return err(kMemoryLimit);
        // A frame's own colour table takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) return err("GIF has no colour table");
        std::vector<GifPixelType> line(std::size_t(desc.Width));
        DecodedLogo out;
        out.image = raster::RgbaImage::blank(std::uint32_t(sw), std::uint32_t(sh));
        // Interlaced frames arrive in four passes of rows.
        std::vector<std::uint32_t> order;
        if (desc.Interlace) {
            // For a height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < desc.Height; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(std::uint32_t(y));
        } else {
            for (int y = 0; y < desc.Height; ++y) order.push_back(std::uint32_t(y));
        }
        for (std::uint32_t fy : order) {
            // Lines outside the screen are read as well, because the compressed data must be
            // consumed in sequence.
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return err(gif_error_text(gif->Error));
            const std::int64_t y = std::int64_t(desc.Top) + fy;
            if (y < 0 || std::uint64_t(y) >= sh) continue;
            for (int fx = 0; fx < desc.Width; ++fx) {
                const std::int64_t x = std::int64_t(desc.Left) + fx;
                if (x < 0 || std::uint64_t(x) >= sw) continue;
                const int index = line[std::size_t(fx)];
                // Transparent pixels and indices beyond the colour table leave the output pixel as
                // it was.
                if (index == transparent || index >= map->ColorCount) continue;
                std::uint8_t* d = out.image.at(std::uint32_t(x), std::uint32_t(y));
                d[0] = map->Colors[index].Red;
                d[1] = map->Colors[index].Green;
                d[2] = map->Colors[index].Blue;
                d[3] = 255;
            }
        }
        return out;
    }
}

// ---- WebP -----------------------------------------------------------------------

Result<DecodedLogo> decode_webp_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // Reads only the header, so the size is known before anything is allocated.
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (status != VP8_STATUS_OK) return err(fmt::format("WebP decoding failed (status {})", int(status)));
    if (features.has_animation) return err("Animated WebP images are not supported");
    if (over_limit(std::uint64_t(features.width), std::uint64_t(features.height), max_bytes)) return err(kMemoryLimit);
    DecodedLogo out;
    out.image = raster::RgbaImage::blank(std::uint32_t(features.width), std::uint32_t(features.height));
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.image.pixels.data(), out.image.pixels.size(),
                            int(out.image.width) * 4))
        return err("WebP decoding failed");

    // The EXIF chunk of an extended file.
    WebPData data{bytes.data(), bytes.size()};
    // By now the pixels are decoded, so a file that cannot be demuxed, or has no EXIF, just keeps
    // the default orientation.
    if (WebPDemuxer* demux = WebPDemux(&data)) {
        WebPChunkIterator it;
        if (WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
            std::span<const std::uint8_t> exif(it.chunk.bytes, it.chunk.size);
            // The chunk may start with the prefix used in JPEG or directly with the TIFF header;
            // both are accepted.
            if (exif.size() > 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
            out.orientation = exif_orientation(exif);
            WebPDemuxReleaseChunkIterator(&it);
        }
        WebPDemuxDelete(demux);
    }
    return out;
}

// ---- TIFF -----------------------------------------------------------------------

namespace {

struct TiffSource {
    std::span<const std::uint8_t> bytes;
    toff_t pos = 0;
    std::string error;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
    auto* s = static_cast<TiffSource*>(h);
    // tiff_seek lets pos move past the end, so this test must come before the subtraction below.
    if (n < 0 || s->pos >= s->bytes.size()) return 0;
    const std::size_t take = std::min<std::size_t>(std::size_t(n), s->bytes.size() - std::size_t(s->pos));
    std::memcpy(buf, s->bytes.data() + s->pos, take);
    s->pos += take;
    return tmsize_t(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->bytes.size() : 0;
    s->pos = base + off;
    return s->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->bytes.size(); }
// Returning 0 declines memory mapping, so libtiff uses the read and seek callbacks.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// Keeps the first message only, since later ones are often consequences of it. Text longer than
// the buffer is cut off.
int tiff_on_error(TIFF*, void* user, const char* module, const char* fmt_, va_list ap) {
    auto* s = static_cast<TiffSource*>(user);
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt_, ap);
    if (s->error.empty()) s->error = module ? fmt::format("{}: {}", module, buf) : std::string(buf);
    return 1;  // handled: nothing goes to standard error
}
int tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Result<DecodedLogo> decode_tiff_logo(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // libtiff holds the address of src for its callbacks and error handler, so src must outlive
    // tif.
    TiffSource src;
    src.bytes = bytes;
    // The options attach the handlers to this one file instead of the whole process. libtiff
    // copies them on opening, so they can be freed right after.
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_on_error, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_on_warning, &src);
    // Limits each single allocation inside libtiff, including those made while the directory is
    // read, before the dimensions are known here.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(max_bytes));
    TIFF* tif = TIFFClientOpenExt("logo", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                  tiff_map, tiff_unmap, opts);
    TIFFOpenOptionsFree(opts);
    auto fail = [&](const char* fallback) {
        return err(src.error.empty() ? std::string(fallback) : src.error);
    };
    if (!tif) return fail("TIFF could not be opened");
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    DecodedLogo out;
    std::uint16_t orientation = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
        out.orientation = orientation;
    if (over_limit(w, h, max_bytes)) {
        TIFFClose(tif);
        return err(kMemoryLimit);
    }
    // A missing size tag also leaves a zero here. The sizes are returned without pixels, so a
    // caller can report an empty image instead of a decoding failure.
    if (w == 0 || h == 0) {
        TIFFClose(tif);
        out.image.width = w;
        out.image.height = h;
        return out;
    }
    // Plain 8-bit RGB(A) strips are read as stored: the RGBA interface would
    // premultiply unassociated alpha and lose precision at low alpha.
    std::uint16_t photometric = 0, bits = 0, spp = 0, planar = PLANARCONFIG_CONTIG, extra_count = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // extra points into memory owned by tif and is valid only until TIFFClose.
    const bool straight_alpha = spp == 4 && extra_count == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA;
    // The scanline size must equal w * spp because TIFFReadScanline writes that many bytes into
    // line: 300 for a 100-pixel RGB row. Any other layout, including tiles, separate planes and
    // associated alpha, takes the route further down.
    if (photometric == PHOTOMETRIC_RGB && bits == 8 && (spp == 3 || straight_alpha) &&
        planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tif) && TIFFScanlineSize64(tif) == std::uint64_t(w) * spp) {
        out.image = raster::RgbaImage::blank(w, h);
        std::vector<std::uint8_t> line(std::size_t(w) * spp);
        for (std::uint32_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0) {
                TIFFClose(tif);
                return fail("TIFF decoding failed");
            }
            std::uint8_t* d = out.image.at(0, y);
            for (std::uint32_t x = 0; x < w; ++x) {
                d[x * 4] = line[x * spp];
                d[x * 4 + 1] = line[x * spp + 1];
                d[x * 4 + 2] = line[x * spp + 2];
                d[x * 4 + 3] = spp == 4 ? line[x * spp + 3] : 255;
            }
        }
        TIFFClose(tif);
        return out;
    }
    // The remaining layouts, such as palettes or 16-bit samples, go through libtiff's RGBA
    // interface. emsg receives the reason when it cannot handle the file, and is preferred to the
    // handler's text.
    char emsg[1024] = "";
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(tif, emsg) || !TIFFRGBAImageBegin(&img, tif, 0, emsg)) {
        TIFFClose(tif);
        return err(emsg[0] ? std::string(emsg) : (src.error.empty() ? std::string("TIFF decoding failed") : src.error));
    }
    // Rows top to bottom as stored; the orientation is applied by the caller
    // like every other format's, so libtiff must not flip on its own.
    img.req_orientation = ORIENTATION_TOPLEFT;
    img.orientation = ORIENTATION_TOPLEFT;
    std::vector<std::uint32_t> raster(std::size_t(w) * h);
    const int ok = TIFFRGBAImageGet(&img, raster.data(), w, h);
    const bool associated = img.alpha == EXTRASAMPLE_ASSOCALPHA || img.alpha == EXTRASAMPLE_UNASSALPHA;
    TIFFRGBAImageEnd(&img);
    TIFFClose(tif);
    if (!ok) return fail("TIFF decoding failed");
    // libtiff hands out premultiplied pixels whenever the file has alpha.
    out.image = raster::RgbaImage::blank(w, h);
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint32_t p = raster[i];
        std::uint8_t* d = out.image.pixels.data() + i * 4;
        const std::uint32_t a = TIFFGetA(p);
        std::uint32_t rgb[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        for (int c = 0; c < 3; ++c) {
            // Undoes the premultiplication with rounding: 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. Alpha 255 needs no change, and alpha 0 is kept out because it would divide by
            // zero. The cap handles a colour larger than its alpha: 200 at alpha 100 would give
            // 510.
            if (associated && a > 0 && a < 255) rgb[c] = std::min<std::uint32_t>((rgb[c] * 255 + a / 2) / a, 255);
            else if (associated && a == 0) rgb[c] = 0;
            d[c] = std::uint8_t(rgb[c]);
        }
        d[3] = std::uint8_t(a);
    }
    return out;
}

}  // namespace vel::logos
