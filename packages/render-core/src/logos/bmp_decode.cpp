/*
 * Decodes a BMP file held in memory into an image of four bytes per pixel: red, green, blue,
 * alpha. decode_bmp first reads the header into common variables, whichever header size is used,
 * and rejects combinations it does not support. It then checks the memory limit, prepares channel
 * masks or a palette, and finally takes one of two paths: a run-length loop that checks its input
 * as it goes, or a plain row loop whose input size was checked beforehand. Reader and Channel are
 * small helpers without shared state, and failures come back as errors made by bad().
 */
#include "logos/bmp_decode.h"

#include <array>
#include <bit>
#include <cstddef>
#include <vector>

namespace vel::logos {

namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

struct Reader {
    std::span<const std::uint8_t> b;
    // Written as a subtraction after the first comparison, because at + n could overflow. It also
    // answers correctly when `at` is already past the end.
    bool has(std::size_t at, std::size_t n) const { return at <= b.size() && b.size() - at >= n; }
    // The little-endian reads do not check their range, so the caller must have covered the bytes
    // with has() or an equivalent size check.
    std::uint32_t u16(std::size_t at) const { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    std::int32_t i32(std::size_t at) const { return std::int32_t(u32(at)); }
};

// One channel described by a bit mask, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    static Channel of(std::uint32_t mask) {
        Channel c;
        c.mask = mask;
        if (mask) {
            // For 0x7C00 the shift is 10 and the width 5 bits. A zero mask skips this, since
            // countr_zero would return 32 and shifting by that is undefined.
            c.shift = std::countr_zero(mask);
            c.bits = std::popcount(mask >> c.shift);
        }
        return c;
    }
    // A shifted mask made of one block of ones shares no bit with its successor: 0x1F & 0x20 is 0,
    // while 0x5 & 0x6 is 4. An all-ones mask passes too, because adding 1 wraps to 0.
    bool contiguous() const { return mask == 0 || ((mask >> shift) & ((mask >> shift) + 1)) == 0; }
    std::uint8_t get(std::uint32_t v) const {
        if (!mask) return 0;
        const std::uint32_t x = (v & mask) >> shift;
        // A shift by 32 would be undefined, hence the separate case for a full-width mask.
        const std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        // Scales with rounding to the nearest value: 16 of a maximum of 31 gives (4080 + 15) / 31
        // = 132. The 64-bit product is needed for wide masks.
        return std::uint8_t((std::uint64_t(x) * 255 + max / 2) / max);
    }
};

Error bad(const char* what) { return err(std::string("Invalid BMP: ") + what); }

}  // namespace

Result<codec::Image> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    const Reader r{bytes};
    // The 18 bytes cover the file header and the size field of the info header, so both reads
    // below are in range.
    if (!r.has(0, 18) || bytes[0] != 'B' || bytes[1] != 'M') return bad("the header is truncated");
    const std::uint32_t data_offset = r.u32(10);
    const std::uint32_t header_size = r.u32(14);
    const std::size_t h0 = 14;

    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = kRgb, colours_used = 0;
    bool core = false;
    if (header_size == 12) {
        if (!r.has(h0, 12)) return bad("the header is truncated");
        core = true;
        width = r.u16(h0 + 4);
        // The cast keeps the sign, so 0xFFFF reads as -1 and is treated as one top-down row.
        height = std::int16_t(r.u16(h0 + 6));
        bpp = r.u16(h0 + 10);
    } else if (header_size == 16 || header_size == 40 || header_size == 52 || header_size == 56 ||
               header_size == 64 || header_size == 108 || header_size == 124) {
        if (!r.has(h0, header_size)) return bad("the header is truncated");
        width = r.i32(h0 + 4);
        height = r.i32(h0 + 8);
        bpp = r.u16(h0 + 14);
        // A 16-byte header ends before these fields, so such a file stays uncompressed with a
        // palette of full size.
        if (header_size >= 40) {
            compression = r.u32(h0 + 16);
            colours_used = r.u32(h0 + 32);
        }
    } else {
        return bad("unknown header size");
    }
    if (width < 0) return bad("negative width");
    const bool top_down = height < 0;
    if (top_down) height = -height;
    // Negating the smallest 32-bit height gives 2147483648. The 64-bit variable holds it, and this
    // test then rejects it.
    if (height > INT32_MAX) return bad("height out of range");

    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    if (!(paletted || bpp == 16 || bpp == 24 || bpp == 32)) return bad("unsupported bit depth");
    if (compression == kRle8 && bpp != 8) return bad("RLE8 needs 8 bits per pixel");
    if (compression == kRle4 && bpp != 4) return bad("RLE4 needs 4 bits per pixel");
    if ((compression == kBitFields || compression == kAlphaBitFields) && bpp != 16 && bpp != 32)
        return bad("bit fields need 16 or 32 bits per pixel");
    if (compression != kRgb && compression != kRle8 && compression != kRle4 && compression != kBitFields &&
        compression != kAlphaBitFields)
        return bad("unsupported compression");
    if (top_down && (compression == kRle8 || compression == kRle4)) return bad("top-down RLE image");

    const std::uint64_t w = std::uint64_t(width), h = std::uint64_t(height);
    // Both sides are below 2^31, so the product fits in 64 bits. The test must come before the
    // image is allocated, because the dimensions come straight from the file.
    if (w * h * 4 > max_bytes) return err("Memory limit exceeded");
    // An empty image returns before the palette and pixel data are examined. Later code needs at
    // least one row, as h - 1 would wrap at 0.
    if (w == 0 || h == 0) {
        return codec::Image::blank(std::uint32_t(w), std::uint32_t(h));
    }

    // Channel masks.
    Channel red, green, blue, alpha;
    if (compression == kBitFields || compression == kAlphaBitFields) {
        std::size_t at = h0 + 40;
        std::uint32_t rm, gm, bm, am = 0;
        // From 52 bytes on, the masks are part of the header, whose range has been checked. With a
        // 40-byte header they follow it and need a check of their own.
        if (header_size >= 52) {
            rm = r.u32(h0 + 40); gm = r.u32(h0 + 44); bm = r.u32(h0 + 48);
            if (header_size >= 56) am = r.u32(h0 + 52);
        } else {
            const std::size_t n = compression == kAlphaBitFields ? 16 : 12;
            if (!r.has(at, n)) return bad("the bit fields are truncated");
            rm = r.u32(at); gm = r.u32(at + 4); bm = r.u32(at + 8);
            if (compression == kAlphaBitFields) am = r.u32(at + 12);
        }
        red = Channel::of(rm); green = Channel::of(gm); blue = Channel::of(bm); alpha = Channel::of(am);
        if (!red.contiguous() || !green.contiguous() || !blue.contiguous() || !alpha.contiguous())
            return bad("bit field masks are not contiguous");
        // A 16-bit pixel has no bits above 15, so a mask reaching there would select nothing but
        // zeros.
        if (bpp == 16 && ((rm | gm | bm | am) >> 16) != 0) return bad("bit field masks exceed 16 bits");
    } else if (bpp == 16) {
        red = Channel::of(0x7C00); green = Channel::of(0x03E0); blue = Channel::of(0x001F);
    } else if (bpp == 32) {
        red = Channel::of(0x00FF0000); green = Channel::of(0x0000FF00); blue = Channel::of(0x000000FF);
    }

    // Palette, right after the info header (and the bit fields of a plain v3 header).
    std::vector<std::array<std::uint8_t, 3>> palette;
    if (paletted) {
        const std::uint32_t max_entries = 1u << bpp;
        // A count of 0 stands for the full palette, and a larger count than the depth can index is
        // cut to it: at most 16 entries for 4 bits.
        const std::uint32_t entries = colours_used == 0 || colours_used > max_entries ? max_entries : colours_used;
        const std::size_t entry_size = core ? 3 : 4;
        const std::size_t at = h0 + header_size;
        for (std::uint32_t i = 0; i < entries; ++i) {
            const std::size_t e = at + i * entry_size;
            if (!r.has(e, 3)) break;  // a short palette: the rest stays black
            // The file stores blue, green, red; the palette is kept as red, green, blue.
            palette.push_back({bytes[e + 2], bytes[e + 1], bytes[e]});
        }
        if (palette.empty()) return bad("the palette is missing");
    }
    // An index beyond the stored entries gives opaque black, so pixel values need no check before
    // the call.
    auto palette_colour = [&](std::uint32_t index, std::uint8_t* d) {
        if (index < palette.size()) {
            d[0] = palette[index][0]; d[1] = palette[index][1]; d[2] = palette[index][2];
        } else {
            d[0] = d[1] = d[2] = 0;
        }
        d[3] = 255;
    };

    // Must precede the subtractions below, which are unsigned and would wrap if the offset lay
    // past the end.
    if (data_offset > bytes.size()) return bad("the pixel data is missing");
    const bool rle = compression == kRle8 || compression == kRle4;
    // Rows are padded to four bytes: 3 pixels of 24 bits use 9 bytes and take 12. For the last row
    // alone, 9 bytes are enough.
    const std::uint64_t stride = ((w * bpp + 31) / 32) * 4;
    if (!rle && stride * h > bytes.size() - data_offset) {
        // Some writers omit the padding of the very last row.
        const std::uint64_t last = (w * bpp + 7) / 8;
        if (stride * (h - 1) + last > bytes.size() - data_offset) return bad("the pixel data is truncated");
    }

    codec::Image img = codec::Image::blank(std::uint32_t(w), std::uint32_t(h));
    auto row_ptr = [&](std::uint64_t file_row) {
        // Without top-down order the first row in the file is the bottom one: with h = 3, file row
        // 0 goes to y = 2.
        const std::uint64_t y = top_down ? file_row : h - 1 - file_row;
        return img.at(0, std::uint32_t(y));
    };
    if (rle) {
        // Pixels the stream skips stay transparent.
        std::size_t p = data_offset;
        std::uint64_t x = 0, row = 0;
        auto put = [&](std::uint32_t index) {
            // Pixels past the right edge are dropped but still counted in x; they do not wrap into
            // the next row.
            if (x < w && row < h) palette_colour(index, row_ptr(row) + x * 4);
            ++x;
        };
        // Ends at the end marker or once the row count is reached, so the marker may be missing
        // after a completed last row. Data that runs out earlier is an error.
        while (row < h) {
            if (!r.has(p, 2)) return bad("the RLE data is truncated");
            const std::uint32_t n = bytes[p], v = bytes[p + 1];
            p += 2;
            // A repeated run. With 4 bits per pixel the two halves of the byte alternate: n = 5
            // and v = 0x12 give 1, 2, 1, 2, 1.
            if (n > 0) {
                for (std::uint32_t i = 0; i < n; ++i)
                    put(compression == kRle8 ? v : (i % 2 == 0 ? v >> 4 : v & 15));
            } else if (v == 0) {
                x = 0; ++row;
            } else if (v == 1) {
                break;
            } else if (v == 2) {
                if (!r.has(p, 2)) return bad("the RLE data is truncated");
                // A jump moves right and onward in file row order. It may leave the image, which
                // put() and the loop condition both tolerate.
                x += bytes[p]; row += bytes[p + 1];
                p += 2;
            } else {
                // Here v, 3 or more, counts literal pixels, not bytes. With 4 bits per pixel, v =
                // 5 takes 3 bytes, and p then advances by 4.
                const std::size_t len = compression == kRle8 ? v : (v + 1) / 2;
                if (!r.has(p, len)) return bad("the RLE data is truncated");
                for (std::uint32_t i = 0; i < v; ++i)
                    put(compression == kRle8 ? bytes[p + i] : (i % 2 == 0 ? bytes[p + i / 2] >> 4 : bytes[p + i / 2] & 15));
                p += (len + 1) & ~std::size_t(1);  // runs are padded to 16 bits
            }
        }
        return img;
    }

    // The size test above covers the reads in this loop. Only the bytes of the w pixels are
    // touched, so absent padding in the last row does no harm.
    for (std::uint64_t fr = 0; fr < h; ++fr) {
        const std::uint8_t* s = bytes.data() + data_offset + fr * stride;
        std::uint8_t* d = row_ptr(fr);
        for (std::uint64_t x = 0; x < w; ++x, d += 4) {
            switch (bpp) {
                // The leftmost pixel is in the highest bit, and for 4 bits in the upper half of
                // the byte.
                case 1: palette_colour((s[x / 8] >> (7 - x % 8)) & 1, d); break;
                case 4: palette_colour(x % 2 == 0 ? s[x / 2] >> 4 : s[x / 2] & 15, d); break;
                case 8: palette_colour(s[x], d); break;
                case 24: d[0] = s[x * 3 + 2]; d[1] = s[x * 3 + 1]; d[2] = s[x * 3]; d[3] = 255; break;
                case 16:
                case 32: {
                    const std::uint32_t v = bpp == 16 ? r.u16(data_offset + fr * stride + x * 2)
                                                      : r.u32(data_offset + fr * stride + x * 4);
                    d[0] = red.get(v); d[1] = green.get(v); d[2] = blue.get(v);
                    // Without an alpha mask the pixel is opaque; get() alone would return 0 and
                    // make it invisible.
                    d[3] = alpha.mask ? alpha.get(v) : 255;
                    break;
                }
            }
        }
    }
    return img;
}

}  // namespace vel::logos
