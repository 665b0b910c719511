/*
 * Finds the EXIF orientation an image file records and redraws pixels to match one.
 * container_orientation chooses a walk by format, and the JPEG, PNG and WebP walks step from block
 * to block until they meet the EXIF block, which they return as a view into the caller's bytes.
 * exif_orientation then parses that view as a TIFF structure. Data that cannot be followed ends in
 * an empty result, not an error. apply_orientation is a separate step that takes the number and
 * builds a new image.
 */
#include "logos/orientation.h"

#include <cstddef>
#include <cstring>

#include "dng_walk/tiff_reader.h"

namespace vel::logos {

std::optional<std::uint16_t> exif_orientation(std::span<const std::uint8_t> bytes) {
    const auto reader = tiff::Reader::open(bytes);
    if (!reader) return std::nullopt;
    const auto ifd0 = reader->read_ifd(reader->first_ifd());
    if (!ifd0) return std::nullopt;
    const tiff::Entry* e = ifd0->find(0x0112);
    // An entry with count 0 has no element 0 for the read below.
    if (!e || e->count < 1) return std::nullopt;
    const auto v = reader->unsigned_at(*e, 0);
    if (!v || *v < 1 || *v > 8) return std::nullopt;
    return std::uint16_t(*v);
}

namespace {

// The callers must have checked with has() that four bytes exist at this position; the indexing
// does not.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
// Comparing with the remainder avoids computing at + n, which could wrap. With 10 bytes, at 8 and
// n 4, the remainder 2 is too small.
bool has(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) { return at <= b.size() && b.size() - at >= n; }
bool tag_at(std::span<const std::uint8_t> b, std::size_t at, const char* tag, std::size_t n) {
    return has(b, at, n) && std::memcmp(b.data() + at, tag, n) == 0;
}

// The prefix may or may not be there, and TIFF offsets count from the byte order mark, so the view
// has to start exactly on it.
std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> block) {
    if (tag_at(block, 0, "Exif\0\0", 6)) return block.subspan(6);
    return block;
}

// APP1 "Exif" segments before the first scan.
std::optional<std::span<const std::uint8_t>> jpeg_exif(std::span<const std::uint8_t> b) {
    // Starts behind the two-byte start-of-image marker.
    std::size_t p = 2;
    while (has(b, p, 4)) {
        if (b[p] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[p + 1];
        if (marker == 0xFF) {  // fill byte
            // Moves one byte only, so the next 0xFF can itself open the marker.
            ++p;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan or end: no more metadata
        // These markers stand alone without a length field; reading one would take the following
        // marker for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            p += 2;
            continue;
        }
        const std::size_t len = std::size_t(b[p + 2]) << 8 | b[p + 3];
        // The length counts its own two bytes, so less than 2 is malformed. A segment at 2 with
        // length 16 ends at 20, where the next marker is expected.
        if (len < 2 || !has(b, p + 2, len)) return std::nullopt;
        if (marker == 0xE1 && tag_at(b, p + 4, "Exif\0\0", 6)) return b.subspan(p + 10, len - 8);
        p += 2 + len;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> png_exif(std::span<const std::uint8_t> b) {
    // Chunks follow the 8-byte signature, each with 12 bytes around its data: length, type and
    // checksum. A first chunk with 13 data bytes puts the next one at 33.
    std::size_t p = 8;
    while (has(b, p, 12)) {
        const std::uint32_t len = be32(b, p);
        if (!has(b, p + 8, std::size_t(len) + 4)) return std::nullopt;
        if (tag_at(b, p + 4, "eXIf", 4)) return strip_exif_prefix(b.subspan(p + 8, len));
        if (tag_at(b, p + 4, "IEND", 4)) return std::nullopt;
        p += 12 + std::size_t(len);
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> webp_exif(std::span<const std::uint8_t> b) {
    std::size_t p = 12;
    while (has(b, p, 8)) {
        const std::uint32_t len = le32(b, p + 4);
        if (!has(b, p + 8, len)) return std::nullopt;
        if (tag_at(b, p, "EXIF", 4)) return strip_exif_prefix(b.subspan(p + 8, len));
        // RIFF pads odd chunks to an even size without counting the pad byte: length 5 advances 8
        // + 5 + 1 = 14.
        p += 8 + std::size_t(len) + (len & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> container_orientation(codec::ImageFormat format, std::span<const std::uint8_t> bytes) {
    std::optional<std::span<const std::uint8_t>> block;
    switch (format) {
        case codec::ImageFormat::Jpeg: block = jpeg_exif(bytes); break;
        case codec::ImageFormat::Png: block = png_exif(bytes); break;
        case codec::ImageFormat::WebP: block = webp_exif(bytes); break;
        // A TIFF file is itself the structure exif_orientation parses, so it passes whole.
        case codec::ImageFormat::Tiff: block = bytes; break;
        default: break;
    }
    if (!block) return std::nullopt;
    return exif_orientation(*block);
}

codec::Image apply_orientation(codec::Image img, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8 || img.empty()) return img;
    const std::uint32_t w = img.width, h = img.height;
    const bool swaps = orientation >= 5;
    // Orientations 5 to 8 exchange rows and columns, so the output takes the source's height as
    // its width.
    codec::Image out = codec::Image::blank(swaps ? h : w, swaps ? w : h);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            // Each output pixel looks up its source pixel, so the output fills without gaps. For a
            // 3x2 source and orientation 6 the output is 2x3, and its (0,0) reads source (0,1),
            // the bottom left corner.
            std::uint32_t sx = 0, sy = 0;
            switch (orientation) {
                case 2: sx = w - 1 - x; sy = y; break;          // mirror left-right
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;  // half turn
                case 4: sx = x; sy = h - 1 - y; break;          // mirror top-bottom
                case 5: sx = y; sy = x; break;                  // transpose
                case 6: sx = y; sy = h - 1 - x; break;          // quarter turn clockwise
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;  // transverse
                case 8: sx = w - 1 - y; sy = x; break;          // quarter turn anticlockwise
            }
            const std::uint8_t* s = img.at(sx, sy);
            std::uint8_t* d = out.at(x, y);
            d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; d[3] = s[3];
        }
    return out;
}

}  // namespace vel::logos
