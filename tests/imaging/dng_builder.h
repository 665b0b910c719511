// Builds small DNG files for the RAW tests: a Bayer raw image in a SubIFD,
// JPEG previews, camera colour tags, a GPS IFD and an XMP packet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/encode.h"

namespace vel::testing {

// A little-endian TIFF writer whose entries own their values; blobs (image
// data) come first, then each IFD followed by its out-of-line values.
class TiffWriter {
public:
    // One directory entry. count is the number of values, not of bytes. For links and blob, data
    // holds zeros of the final size until build() fills in the offsets.
    struct Field {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> data;  // little-endian values
        std::vector<int> links;          // the values are offsets of these IFDs
        int blob = -1;                   // the value is the offset of this blob
    };

    // Returns the index by which the other calls name this directory. build() needs at least one,
    // as the header points to directory 0.
    int add_dir() {
        dirs_.emplace_back();
        return int(dirs_.size()) - 1;
    }
    int add_blob(std::vector<std::uint8_t> b) {
        blobs_.push_back(std::move(b));
        return int(blobs_.size()) - 1;
    }
    // A blob written after the directories, as the raw data of many DNGs is.
    int add_tail_blob(std::vector<std::uint8_t> b) {
        // Notes the index that add_blob is about to hand out, so it must come before the call.
        tail_.push_back(int(blobs_.size()));
        return add_blob(std::move(b));
    }
    // Where a blob starts in what build() writes.
    std::uint32_t blob_offset(int blob) const { return layout().blob_at[blob]; }
    void shorts(int d, std::uint16_t tag, std::vector<std::uint16_t> v) {
        // Type 3 is a 16-bit value. {8, 8, 8} has count 3 and 6 bytes, too many for the entry
        // itself, so it is stored behind the directory.
        Field f{tag, 3, std::uint32_t(v.size()), {}, {}};
        for (auto x : v) put16(f.data, x);
        add(d, std::move(f));
    }
    void longs(int d, std::uint16_t tag, std::vector<std::uint32_t> v) {
        Field f{tag, 4, std::uint32_t(v.size()), {}, {}};
        for (auto x : v) put32(f.data, x);
        add(d, std::move(f));
    }
    void bytes(int d, std::uint16_t tag, std::uint16_t type, std::vector<std::uint8_t> v) {
        // The count is taken before v is moved from. It equals the byte count, so type must be one
        // whose values are one byte wide.
        const auto n = std::uint32_t(v.size());
        add(d, Field{tag, type, n, std::move(v), {}});
    }
    void ascii(int d, std::uint16_t tag, const std::string& s) {
        std::vector<std::uint8_t> v(s.begin(), s.end());
        // ASCII values end in a NUL that belongs to the count: "N" has count 2.
        v.push_back(0);
        bytes(d, tag, 2, std::move(v));
    }
    void rationals(int d, std::uint16_t tag, bool is_signed, std::vector<std::pair<std::int32_t, std::int32_t>> v) {
        // Types 10 and 5 are signed and unsigned fractions of 8 bytes, numerator first. Negative
        // numbers keep their bit pattern through the cast.
        Field f{tag, std::uint16_t(is_signed ? 10 : 5), std::uint32_t(v.size()), {}, {}};
        for (auto [n, den] : v) put32(f.data, std::uint32_t(n)), put32(f.data, std::uint32_t(den));
        add(d, std::move(f));
    }
    void links(int d, std::uint16_t tag, std::vector<int> targets) {
        // The zero bytes already have the final size, so layout() can place the entry before the
        // offsets are known.
        Field f{tag, 4, std::uint32_t(targets.size()), std::vector<std::uint8_t>(4 * targets.size()), {}};
        f.links = std::move(targets);
        add(d, std::move(f));
    }
    // One strip holding a blob.
    void strip(int d, int blob) {
        Field f{273, 4, 1, {0, 0, 0, 0}, {}};
        f.blob = blob;
        add(d, std::move(f));
        // Reads the blob's size now, so the blob must have been added before.
        longs(d, 279, {std::uint32_t(blobs_[blob].size())});
    }

    // Directory 0 is the first IFD.
    std::vector<std::uint8_t> build() const {
        // The writing below must follow the order and padding of layout() exactly; a byte more or
        // less would make the later offsets wrong.
        const Layout l = layout();
        const auto& blob_at = l.blob_at;
        const auto& dir_at = l.dir_at;
        const auto& value_at = l.value_at;
        std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
        auto put_blob = [&](std::size_t b) {
            // Fills the gap up to the planned, even offset with a zero byte where needed.
            out.resize(blob_at[b], 0);
            out.insert(out.end(), blobs_[b].begin(), blobs_[b].end());
        };
        for (std::size_t b = 0; b < blobs_.size(); ++b)
            if (!is_tail(b)) put_blob(b);
        if (out.size() % 2) out.push_back(0);
        for (std::size_t d = 0; d < dirs_.size(); ++d) {
            // Works on a copy, so the offsets filled in never reach dirs_ and build() can be
            // called again.
            auto fields = dirs_[d];
            for (auto& f : fields) {
                for (std::size_t k = 0; k < f.links.size(); ++k) set32(f.data, 4 * k, dir_at[f.links[k]]);
                if (f.blob >= 0) set32(f.data, 0, blob_at[f.blob]);
            }
            put16(out, std::uint16_t(fields.size()));
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const auto& f = fields[i];
                put16(out, f.tag), put16(out, f.type), put32(out, f.count);
                // TIFF keeps values of up to 4 bytes in the entry, padded at the end; longer ones
                // are replaced by their offset.
                if (f.data.size() > 4) {
                    put32(out, value_at[d][i]);
                } else {
                    auto v = f.data;
                    v.resize(4, 0);
                    out.insert(out.end(), v.begin(), v.end());
                }
            }
            // No next directory: the others are reached through links, not through the chain.
            put32(out, 0);
            for (const auto& f : fields) {
                if (f.data.size() <= 4) continue;
                out.insert(out.end(), f.data.begin(), f.data.end());
                if (f.data.size() % 2) out.push_back(0);
            }
        }
        for (std::size_t b = 0; b < blobs_.size(); ++b)
            if (is_tail(b)) put_blob(b);
        // The first directory comes after the leading blobs, so the header's offset is filled in
        // once everything is written.
        set32(out, 4, dir_at[0]);
        return out;
    }

    static void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
        v.push_back(std::uint8_t(x)), v.push_back(std::uint8_t(x >> 8));
    }
    static void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
        put16(v, std::uint16_t(x)), put16(v, std::uint16_t(x >> 16));
    }
    // Overwrites four bytes in place; v must already reach at + 4.
    static void set32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = std::uint8_t(x >> (8 * i));
    }

private:
    // Sizes are known up front, so every offset is fixed before writing.
    struct Layout {
        // blob_at and dir_at go by index. value_at[d][i] belongs to entry i of directory d and is
        // 0 when the value fits in the entry.
        std::vector<std::uint32_t> blob_at, dir_at;
        std::vector<std::vector<std::uint32_t>> value_at;
    };
    bool is_tail(std::size_t b) const { return std::find(tail_.begin(), tail_.end(), int(b)) != tail_.end(); }
    Layout layout() const {
        Layout l;
        l.blob_at.resize(blobs_.size());
        // The 8 header bytes come first.
        std::uint32_t pos = 8;
        // Blobs start at even offsets: after 5 bytes at 8, the next one starts at 14, not 13.
        auto place_blob = [&](std::size_t b) {
            pos += pos % 2;
            l.blob_at[b] = pos;
            pos += std::uint32_t(blobs_[b].size());
        };
        for (std::size_t b = 0; b < blobs_.size(); ++b)
            if (!is_tail(b)) place_blob(b);
        pos += pos % 2;
        l.dir_at.resize(dirs_.size());
        l.value_at.resize(dirs_.size());
        for (std::size_t d = 0; d < dirs_.size(); ++d) {
            l.dir_at[d] = pos;
            // A directory takes 2 bytes for its count, 12 for each entry and 4 for the next
            // offset: 30 bytes with two entries. Its long values follow directly.
            pos += 2 + 12 * std::uint32_t(dirs_[d].size()) + 4;
            for (const auto& f : dirs_[d]) {
                l.value_at[d].push_back(f.data.size() > 4 ? pos : 0);
                if (f.data.size() > 4) pos += std::uint32_t(f.data.size() + f.data.size() % 2);
            }
        }
        for (std::size_t b = 0; b < blobs_.size(); ++b)
            if (is_tail(b)) place_blob(b);
        return l;
    }
    // Keeps the entries in ascending tag order, as TIFF demands, so callers may add them in any
    // order. A repeated tag does not replace the earlier entry; it goes in front of it.
    void add(int d, Field f) {
        auto& fs = dirs_[d];
        auto it = fs.begin();
        while (it != fs.end() && it->tag < f.tag) ++it;
        fs.insert(it, std::move(f));
    }
    std::vector<std::vector<Field>> dirs_;
    std::vector<std::vector<std::uint8_t>> blobs_;
    // Indices of the blobs that are written after the directories.
    std::vector<int> tail_;
};

// A JPEG of a smooth colour ramp.
inline std::vector<std::uint8_t> ramp_jpeg(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = &rgb[(std::size_t(y) * w + x) * 3];
            // Runs from 0 at the left edge to 255 at the right; the max avoids a division by zero
            // when the picture is one pixel wide.
            p[0] = std::uint8_t(255 * x / std::max(1u, w - 1));
            p[1] = std::uint8_t(255 * y / std::max(1u, h - 1));
            p[2] = 128;
        }
    return codec::encode_jpeg(rgb, w, h, 90).value();
}

// Lossless JPEG (SOF3) of 16-bit samples as DNG stores raw data:
// one component, predictor 1, one Huffman table over the 17 categories.
inline std::vector<std::uint8_t> lossless_jpeg(const std::vector<std::uint16_t>& v, std::uint32_t w,
                                               std::uint32_t h) {
    // Code lengths 3 (x5), 4 (x4), 5 (x3), 8 (x5): a complete-enough prefix code.
    const std::uint8_t counts[16] = {0, 0, 5, 4, 3, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    std::uint32_t code[17], len[17];
    {
        // Codes count upwards within a length and double when the length grows: categories 0 to 4
        // get 000 to 100, category 5 gets 1010, category 9 gets 11100. The last one is 11111100,
        // so no code is all ones, which JPEG forbids.
        std::uint32_t c = 0, k = 0;
        for (std::uint32_t l = 1; l <= 16; ++l, c <<= 1)
            for (int i = 0; i < counts[l - 1]; ++i) code[k] = c++, len[k++] = l;
    }
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    auto segment = [&](std::uint8_t marker, const std::vector<std::uint8_t>& body) {
        // The big-endian length counts its own two bytes but not the marker.
        out.insert(out.end(), {0xFF, marker, std::uint8_t((body.size() + 2) >> 8), std::uint8_t(body.size() + 2)});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<std::uint8_t> dht = {0x00};
    dht.insert(dht.end(), counts, counts + 16);
    // Symbols are listed in code order, so code[k] and len[k] belong to category k.
    for (std::uint8_t k = 0; k < 17; ++k) dht.push_back(k);
    segment(0xC4, dht);
    segment(0xC3, {16, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w), 1, 1, 0x11, 0});
    // One component using table 0, with predictor 1, the left neighbour.
    segment(0xDA, {1, 1, 0x00, 1, 0, 0});
    std::uint32_t acc = 0;
    int bits = 0;
    auto put = [&](std::uint32_t value, std::uint32_t n) {
        for (int i = int(n) - 1; i >= 0; --i) {
            acc = acc << 1 | (value >> i & 1);
            if (++bits == 8) {
                out.push_back(std::uint8_t(acc));
                // A 0xFF in the data is followed by a zero byte, or a decoder would take it for a
                // marker.
                if (acc == 0xFF) out.push_back(0);
                acc = 0, bits = 0;
            }
        }
    };
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The first column is predicted from the sample above and the very first sample from
            // 32768, half the 16-bit range.
            const int pred = x > 0 ? v[y * w + x - 1] : y > 0 ? v[(y - 1) * w] : 1 << 15;
            int d = int(v[y * w + x]) - pred;
            // Differences count modulo 65536: from 0 to 65535 is stored as -1. This keeps d
            // between -32768 and 32767.
            if (d >= 32768) d -= 65536;
            if (d < -32768) d += 65536;
            std::uint32_t cat = 0;
            // The category is the number of bits in the absolute difference: 3 for 5 and for -5.
            for (int a = d < 0 ? -d : d; a; a >>= 1) ++cat;
            put(code[cat], len[cat]);
            // Negative differences are stored as d + 2^cat - 1: with cat 3, -5 becomes 2, bits
            // 010, while 5 stays 101. Category 16 arises only for -32768 and needs no extra bits.
            if (cat > 0 && cat < 16) put(std::uint32_t(d > 0 ? d : d + (1 << cat) - 1), cat);
        }
    // Fills the last byte with ones: with 3 bits pending, five more follow.
    if (bits) put((1u << (8 - bits)) - 1, std::uint32_t(8 - bits));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Describes the file make_dng is to build. The defaults give a plain raw image with preview,
// thumbnail, GPS data and XMP; tests change only the fields they care about.
struct DngSpec {
    std::uint32_t width = 96, height = 64;
    // 1 plain; 7 lossless JPEG, as most DNGs; 8 deflate (LibRaw 0.20 refuses it)
    std::uint16_t compression = 1;
    // Colour of each cell in the repeating 2 x 2 pattern, row by row. bayer_scene reads all four
    // entries.
    std::vector<std::uint8_t> cfa = {0, 1, 1, 2};  // RGGB
    bool with_preview = true;                      // a larger JPEG in IFD0
    bool with_thumb = true;                        // a smaller JPEG in a second SubIFD
    std::uint32_t preview_w = 80, preview_h = 60;
    bool with_gps = true;
    // ActiveArea (top, left, bottom, right) and the default crop (origin x,
    // y and size w, h, counted from the active area), when set.
    std::vector<std::uint32_t> active_area;
    std::vector<std::uint32_t> default_crop;
    // The raw data after the directories, where a file cut short loses it.
    bool raw_last = false;
    // A bright square of 4 x 4 raw pixels with its top-left corner here.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> spot;
    std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:drone-dji=\"http://www.dji.com/drone-dji/1.0/\" "
        "drone-dji:GimbalYawDegree=\"+12.30\" drone-dji:RelativeAltitude=\"+85.20\"/>"
        "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
};

// Raw samples of a smooth coloured scene, 12-bit above black 64.
inline std::vector<std::uint16_t> bayer_scene(const DngSpec& s) {
    std::vector<std::uint16_t> v(std::size_t(s.width) * s.height);
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x) {
            const double fx = double(x) / s.width, fy = double(y) / s.height;
            // Each sample carries only its own cell's colour: x = 1, y = 1 gives index 3, which is
            // blue by default.
            const int colour = s.cfa[(y % 2) * 2 + (x % 2)];
            double level = colour == 0 ? 0.2 + 0.7 * fx : colour == 1 ? 0.15 + 0.6 * fy : 0.1 + 0.4 * (1 - fx);
            level *= 0.8 + 0.2 * std::sin(fx * 9.0 + fy * 5.0);
            // level stays below 0.9, so the scene stays under about 3692 and only the spot reaches
            // 4095.
            v[std::size_t(y) * s.width + x] = std::uint16_t(64 + level * (4095 - 64));
        }
    // The square is not clipped, so it must lie wholly inside the image.
    if (s.spot)
        for (std::uint32_t y = s.spot->second; y < s.spot->second + 4; ++y)
            for (std::uint32_t x = s.spot->first; x < s.spot->first + 4; ++x) v[std::size_t(y) * s.width + x] = 4095;
    return v;
}

// Builds the directories in memory and leaves all offsets to TiffWriter::build(), so a directory
// can be linked whenever its index is known.
inline std::vector<std::uint8_t> make_dng(const DngSpec& s) {
    TiffWriter t;
    const int ifd0 = t.add_dir();
    const int raw = t.add_dir();
    std::vector<std::uint8_t> raw_bytes;
    if (s.compression == 7) {
        raw_bytes = lossless_jpeg(bayer_scene(s), s.width, s.height);
    } else {
        // Compression 8 comes here too: only the tag says deflate, while the bytes stay plain
        // samples.
        for (auto v : bayer_scene(s)) TiffWriter::put16(raw_bytes, v);
    }
    // Kept for later: blobs are numbered in the order they are added.
    std::vector<std::uint8_t> raw_data = std::move(raw_bytes);

    // IFD0: the preview and the camera description.
    if (s.with_preview) {
        t.longs(ifd0, 254, {1});
        t.longs(ifd0, 256, {s.preview_w});
        t.longs(ifd0, 257, {s.preview_h});
        t.shorts(ifd0, 258, {8, 8, 8});
        t.shorts(ifd0, 259, {7});
        t.shorts(ifd0, 262, {6});
        t.shorts(ifd0, 277, {3});
        t.longs(ifd0, 278, {s.preview_h});
        // The blob is added while the argument is evaluated, so its size is known when strip()
        // runs.
        t.strip(ifd0, t.add_blob(ramp_jpeg(s.preview_w, s.preview_h)));
    }
    t.ascii(ifd0, 271, "Velmotest");
    t.ascii(ifd0, 272, "Bayer One");
    t.shorts(ifd0, 274, {1});
    t.ascii(ifd0, 305, "dng builder");
    t.bytes(ifd0, 50706, 1, {1, 4, 0, 0});
    t.ascii(ifd0, 50708, "Velmotest Bayer One");
    // Signed, since some of the nine values are negative.
    t.rationals(ifd0, 50721, true,
                {{10000, 10000}, {-3000, 10000}, {-1000, 10000}, {-4000, 10000}, {12000, 10000}, {2000, 10000},
                 {-500, 10000}, {1500, 10000}, {6000, 10000}});
    t.rationals(ifd0, 50728, false, {{500, 1000}, {1000, 1000}, {700, 1000}});
    t.shorts(ifd0, 50778, {21});
    if (!s.xmp.empty()) t.bytes(ifd0, 700, 1, std::vector<std::uint8_t>(s.xmp.begin(), s.xmp.end()));

    // The raw image.
    t.longs(raw, 254, {0});
    t.longs(raw, 256, {s.width});
    t.longs(raw, 257, {s.height});
    t.shorts(raw, 258, {16});
    t.shorts(raw, 259, {s.compression});
    t.shorts(raw, 262, {32803});
    t.shorts(raw, 277, {1});
    t.longs(raw, 278, {s.height});
    t.shorts(raw, 284, {1});
    const int raw_blob = s.raw_last ? t.add_tail_blob(std::move(raw_data)) : t.add_blob(std::move(raw_data));
    t.strip(raw, raw_blob);
    if (!s.active_area.empty()) t.longs(raw, 50829, s.active_area);
    if (!s.default_crop.empty()) {
        // default_crop needs all four values: the origin goes into one tag, the size into the
        // other.
        t.longs(raw, 50719, {s.default_crop[0], s.default_crop[1]});
        t.longs(raw, 50720, {s.default_crop[2], s.default_crop[3]});
    }
    t.shorts(raw, 33421, {2, 2});
    t.bytes(raw, 33422, 1, s.cfa);
    t.bytes(raw, 50710, 1, {0, 1, 2});
    // 64 and the 4095 below are the ends of the range bayer_scene writes; change them together.
    t.longs(raw, 50714, {64});
    t.longs(raw, 50717, {4095});

    // The raw image is the first link and the thumbnail, if present, the second.
    std::vector<int> subs = {raw};
    if (s.with_thumb) {
        const int thumb = t.add_dir();
        t.longs(thumb, 254, {1});
        t.longs(thumb, 256, {32});
        t.longs(thumb, 257, {24});
        t.shorts(thumb, 258, {8, 8, 8});
        t.shorts(thumb, 259, {7});
        t.shorts(thumb, 262, {6});
        t.shorts(thumb, 277, {3});
        t.longs(thumb, 278, {24});
        t.strip(thumb, t.add_blob(ramp_jpeg(32, 24)));
        subs.push_back(thumb);
    }
    t.links(ifd0, 330, subs);
    if (s.with_gps) {
        const int gps = t.add_dir();
        t.bytes(gps, 0, 1, {2, 3, 0, 0});
        t.ascii(gps, 1, "N");
        // Degrees, minutes and seconds: 1234/100 makes 47° 30' 12.34" north.
        t.rationals(gps, 2, false, {{47, 1}, {30, 1}, {1234, 100}});
        t.ascii(gps, 3, "E");
        t.rationals(gps, 4, false, {{8, 1}, {15, 1}, {4321, 100}});
        t.links(ifd0, 34853, {gps});
    }
    return t.build();
}

}  // namespace vel::testing

namespace vel::testing {

// The DNG of `spec` with its raw data last, cut short: only `keep` of the
// raw data's bytes (0 to 1) are left, as in a copy that was interrupted.
inline std::vector<std::uint8_t> make_cut_dng(DngSpec spec, double keep) {
    // With the raw data at the very end, shortening the file takes nothing else away.
    spec.raw_last = true;
    // Finds the raw data's size by encoding the same scene again, or as two bytes per sample: 96 x
    // 64 x 2 = 12288 by default.
    const std::size_t raw = spec.compression == 7 ? lossless_jpeg(bayer_scene(spec), spec.width, spec.height).size()
                                                  : std::size_t(spec.width) * spec.height * 2;
    auto dng = make_dng(spec);
    // With keep 0.25, 3072 of 12288 raw bytes remain. The directories are untouched, so the strip
    // still claims its full length.
    dng.resize(dng.size() - raw + std::size_t(double(raw) * keep));
    return dng;
}

}  // namespace vel::testing
