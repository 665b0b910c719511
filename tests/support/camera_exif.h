// A camera's EXIF block (the TIFF structure of its APP1 segment) with a
// thumbnail in IFD1, laid out as cameras write it: the thumbnail at the end
// of the block, or between the other directories.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace vel::test {

enum class ThumbnailAt { End, Middle };

namespace detail {

// A little-endian TIFF writer: values first, directories where asked.
struct LeTiff {
    std::vector<std::uint8_t> b{'I', 'I', 42, 0, 0, 0, 0, 0};
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;  // value: inline (LE) or offset
    };
    void u16(std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) { u16(std::uint16_t(v)), u16(std::uint16_t(v >> 16)); }
    void set32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
    }
    std::uint32_t blob(std::span<const std::uint8_t> data) {
        if (b.size() % 2) b.push_back(0);
        const auto at = std::uint32_t(b.size());
        b.insert(b.end(), data.begin(), data.end());
        return at;
    }
    std::uint32_t text(const std::string& s) {
        std::vector<std::uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return blob(v);
    }
    std::uint32_t rationals(std::vector<std::uint32_t> parts) {
        std::vector<std::uint8_t> v;
        for (auto p : parts)
            for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(p >> (8 * i)));
        return blob(v);
    }
    std::uint32_t ifd(const std::vector<Entry>& entries, std::size_t* link = nullptr) {
        if (b.size() % 2) b.push_back(0);
        const auto at = std::uint32_t(b.size());
        u16(std::uint16_t(entries.size()));
        for (const auto& e : entries) {
            u16(e.tag), u16(e.type), u32(e.count);
            u32(e.value);
        }
        if (link) *link = b.size();
        u32(0);
        return at;
    }
};

}  // namespace detail

// IFD0 (Make, Model, Orientation, Exif and GPS pointers), an Exif IFD with a
// MakerNote, a GPS IFD, and IFD1 with XResolution and the thumbnail JPEG.
inline std::vector<std::uint8_t> camera_exif_block(const std::vector<std::uint8_t>& thumbnail, ThumbnailAt where) {
    constexpr std::uint16_t BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, UNDEFINED = 7;
    detail::LeTiff t;
    const auto make = t.text("Velmotest"), model = t.text("VT-1 Pro"), date = t.text("2024:05:17 14:03:27");
    std::vector<std::uint8_t> note(40);
    for (std::size_t i = 0; i < note.size(); ++i) note[i] = std::uint8_t(0x31 + i * 7);
    const auto maker_note = t.blob(note);
    const auto focal = t.rationals({88, 10});
    const auto lat = t.rationals({47, 1, 22, 1, 3627, 100}), lon = t.rationals({8, 1, 32, 1, 3012, 100});
    std::uint32_t ifd1 = 0;
    auto thumbnail_ifd = [&] {
        const auto xres = t.rationals({72, 1});
        const auto at = t.blob(thumbnail);
        ifd1 = t.ifd({{259, SHORT, 1, 6}, {282, RATIONAL, 1, xres}, {513, LONG, 1, at},
                      {514, LONG, 1, std::uint32_t(thumbnail.size())}});
    };
    if (where == ThumbnailAt::Middle) thumbnail_ifd();
    const auto exif = t.ifd({{0x9003, ASCII, 20, date}, {0x920A, RATIONAL, 1, focal}, {0x927C, UNDEFINED, 40, maker_note}});
    const auto gps = t.ifd({{0, BYTE, 4, 0x0302}, {1, ASCII, 2, 'N'}, {2, RATIONAL, 3, lat}, {3, ASCII, 2, 'E'},
                            {4, RATIONAL, 3, lon}});
    std::size_t link = 0;
    const auto ifd0 = t.ifd({{0x010F, ASCII, 10, make}, {0x0110, ASCII, 9, model}, {0x0112, SHORT, 1, 1},
                             {0x8769, LONG, 1, exif}, {0x8825, LONG, 1, gps}},
                            &link);
    if (where == ThumbnailAt::End) thumbnail_ifd();
    t.set32(4, ifd0);
    t.set32(link, ifd1);
    return t.b;
}

// `jpeg` with `exif` as an APP1 EXIF segment right after its SOI marker.
inline std::vector<std::uint8_t> with_exif_segment(const std::vector<std::uint8_t>& jpeg,
                                                   const std::vector<std::uint8_t>& exif) {
    const std::size_t len = exif.size() + 8;
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const std::uint8_t head[] = {0xFF, 0xE1, std::uint8_t(len >> 8), std::uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace vel::test
