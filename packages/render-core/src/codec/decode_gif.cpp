/*
 * Decodes the first image of an in-memory GIF into an RGBA canvas the size of the logical screen.
 * giflib pulls its input through mem_read, which advances a cursor in MemGif. The record loop
 * collects the transparent index from extensions until it meets an image, then draws that image
 * line by line, clipped to the screen, and returns without reading further records.
 */
#include <gif_lib.h>

#include <cstring>
#include <memory>

#include "codec/decoders.h"

namespace vel::codec::detail {

namespace {

struct MemGif {
    std::span<const uint8_t> in;
    size_t pos = 0;
};

int mem_read(GifFileType* gif, GifByteType* out, int n) {
    auto* m = static_cast<MemGif*>(gif->UserData);
    if (n <= 0) return 0;
    // Cannot wrap: pos grows only by take, which is at most what remains. Near the end the count
    // returned is smaller than n, which is how giflib learns that the data ran out.
    const size_t avail = m->in.size() - m->pos;
    const size_t take = size_t(n) < avail ? size_t(n) : avail;
    std::memcpy(out, m->in.data() + m->pos, take);
    m->pos += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* g) const {
        int e = 0;
        DGifCloseFile(g, &e);
    }
};

Error gif_error(int code) {
    const char* t = GifErrorString(code);
    // GifErrorString returns null for codes it does not know.
    return decoding_error(ImageFormat::Gif, t ? t : "decoding failed");
}

}  // namespace

// The first frame, placed on the logical screen (transparent elsewhere).
Result<DecodedImage> decode_gif(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    // Declared before the gif handle so that it is destroyed after it; giflib keeps a pointer to
    // it as UserData.
    MemGif m{bytes, 0};
    int code = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&m, mem_read, &code));
    if (!gif) return gif_error(code);
    const uint32_t sw = uint32_t(gif->SWidth), sh = uint32_t(gif->SHeight);
    if (sw == 0 || sh == 0) return decoding_error(ImageFormat::Gif, "image has no pixels");
    // Four bytes per pixel of the whole screen, however small the frame is: 1000 x 500 needs
    // 2,000,000 bytes.
    if (!check_allocation(sw, sh, 4, max_alloc).ok()) return err(kMemoryLimitText);

    // -1 equals no pixel index, so without a graphics control block nothing is treated as
    // transparent.
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
        if (type == TERMINATE_RECORD_TYPE) return decoding_error(ImageFormat::Gif, "no image in file");
        if (type == EXTENSION_RECORD_TYPE) {
            int ext_code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &ext_code, &ext) == GIF_ERROR) return gif_error(gif->Error);
            // ext[0] is the block's length and its data starts at ext + 1. The block precedes the
            // image it applies to, so a later one replaces the index from an earlier one.
            if (ext_code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be consumed, until giflib sets ext to null, before the
            // next record type can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return gif_error(gif->Error);
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
        const GifImageDesc& desc = gif->Image;
        // A frame's own colour table takes precedence over the screen's shared one.
        const ColorMapObject* cmap = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!cmap) return decoding_error(ImageFormat::Gif, "no colour table");
        if (desc.Width <= 0 || desc.Height <= 0) return decoding_error(ImageFormat::Gif, "image has no pixels");
        // The frame may be wider than the screen, so its one-line buffer needs its own check.
        if (!check_allocation(uint32_t(desc.Width), 1, 1, max_alloc).ok()) return err(kMemoryLimitText);

        DecodedImage img;
        img.width = sw;
        img.height = sh;
        img.color = ColorType::Rgba8;
        // Zero bytes are transparent black, which is what pixels outside the frame or skipped
        // below keep.
        img.data.assign(size_t(sw) * sh * 4, 0);
        std::vector<GifPixelType> line(size_t(desc.Width));
        // Interlaced frames arrive in four passes.
        std::vector<int> order;
        order.reserve(size_t(desc.Height));
        if (desc.Interlace) {
            // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < desc.Height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < desc.Height; ++y) order.push_back(y);
        }
        for (int fy : order) {
            // Lines outside the screen are decoded too, because the compressed data is sequential
            // and the next line follows from this one.
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) return gif_error(gif->Error);
            const int64_t y = int64_t(desc.Top) + fy;
            if (y < 0 || y >= int64_t(sh)) continue;
            uint8_t* row = img.data.data() + size_t(y) * sw * 4;
            for (int fx = 0; fx < desc.Width; ++fx) {
                const int64_t x = int64_t(desc.Left) + fx;
                if (x < 0 || x >= int64_t(sw)) continue;
                const int idx = line[size_t(fx)];
                // Transparent pixels and indices past the end of the colour table leave the canvas
                // untouched.
                if (idx == transparent || idx >= cmap->ColorCount) continue;
                const GifColorType& c = cmap->Colors[idx];
                uint8_t* p = row + size_t(x) * 4;
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = 255;
            }
        }
        return img;
    }
}

}  // namespace vel::codec::detail
