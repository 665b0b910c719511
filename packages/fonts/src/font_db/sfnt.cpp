/*
 * Parses a face in two stages: parse stores the directory's records without checking where they
 * point, and each typed read later finds its table again and checks the range then. Thus one bad
 * record costs only its own table, not the face. A face copies no table data: it and the spans it
 * hands out point into the caller's bytes, which must outlive them. Names pass from raw_names,
 * which walks the records, to names, which decodes them. Character lookup passes from glyph_index,
 * which picks subtables, to lookup_subtable, which reads one.
 */
#include "font_db/sfnt.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/utf8.h"

namespace vel::fonts {
namespace {

constexpr uint32_t kTtcf = make_tag('t', 't', 'c', 'f');

// Both face_count and parse ask this, but parse can still refuse 'typ1' through its rules, so a
// count of 1 does not promise a face that parses.
bool known_sfnt_version(uint32_t v) {
    return v == 0x00010000u || v == make_tag('O', 'T', 'T', 'O') || v == make_tag('t', 'r', 'u', 'e') ||
           v == make_tag('t', 'y', 'p', '1');
}

// One bad unit rejects the whole string: an odd byte count or an unpaired surrogate gives nothing,
// while empty input gives an empty string.
std::optional<std::string> decode_utf16be(std::span<const uint8_t> s) {
    if (s.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < s.size(); i += 2) {
        char32_t u = static_cast<char32_t>((s[i] << 8) | s[i + 1]);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= s.size()) return std::nullopt;
            const char32_t lo = static_cast<char32_t>((s[i + 2] << 8) | s[i + 3]);
            if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
            // step of 2 below makes the loop pass over all four bytes of the pair.
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        append_utf8(out, u);
    }
    return out;
}

// Platform 3 with encoding 0 (Windows symbol) is left out here, although names() does decode its
// strings.
bool is_unicode_subtable(uint16_t platform, uint16_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

// Offsets count from the start of the subtable, and r runs to the end of the cmap table, so the
// subtable's own length field plays no part. Glyph 0 means "missing" in every format and becomes
// nothing, which lets glyph_index try the next subtable.
std::optional<uint16_t> lookup_subtable(const ByteReader& r, char32_t c) {
    auto format = r.u16(0);
    if (!format) return std::nullopt;
    switch (*format) {
        case 0: {
            if (c > 255) return std::nullopt;
            auto g = r.u8(6 + c);
            if (!g || *g == 0) return std::nullopt;
            return *g;
        }
        case 4: {
            if (c > 0xFFFF) return std::nullopt;
            auto seg_x2 = r.u16(6);
            if (!seg_x2 || *seg_x2 < 2) return std::nullopt;
            const size_t segs = *seg_x2 / 2;
            // Four parallel arrays of 16-bit values follow the 14-byte header; the extra 2 skips a
            // padding word after the end codes. With two segments: ends at 14, starts at 20,
            // deltas at 24, ranges at 28.
            const size_t ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                         ranges = deltas + 2 * segs;
            // Binary search on the end codes.
            size_t lo = 0, hi = segs;
            // Ends with lo at the first segment whose end code is not below c, or at segs when c
            // lies beyond them all. The segment may still start after c, hence the start check
            // below.
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                auto end = r.u16(ends + 2 * mid);
                if (!end) return std::nullopt;
                if (*end < c) lo = mid + 1;
                else hi = mid;
            }
            if (lo >= segs) return std::nullopt;
            auto start = r.u16(starts + 2 * lo);
            auto delta = r.u16(deltas + 2 * lo);
            auto range = r.u16(ranges + 2 * lo);
            if (!start || !delta || !range || c < *start) return std::nullopt;
            uint16_t g;
            if (*range == 0) {
                // The sum is meant to wrap at 16 bits, which is how a delta goes downwards: c = 65
                // with delta 65472 gives 65537, cut to glyph 1.
                g = static_cast<uint16_t>(c + *delta);
            } else {
                // The range value is a byte distance from its own slot in the ranges array, not
                // from the subtable start. With ranges = 28, lo = 1, range = 4 and c three past
                // the start, the glyph is read at 28 + 2 + 4 + 6 = 40.
                const size_t at = ranges + 2 * lo + *range + 2 * (c - *start);
                auto v = r.u16(at);
                // A stored 0 must be caught before the delta is added, or a missing character
                // would turn into the glyph numbered by the delta.
                if (!v || *v == 0) return std::nullopt;
                g = static_cast<uint16_t>(*v + *delta);
            }
            if (g == 0) return std::nullopt;
            return g;
        }
        case 6: {
            auto first = r.u16(6), count = r.u16(8);
            // The test against first comes before the subtraction, which is unsigned and would
            // wrap for a smaller c.
            if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
            auto g = r.u16(10 + 2 * (c - *first));
            if (!g || *g == 0) return std::nullopt;
            return *g;
        }
        case 10: {
            auto first = r.u32(12), count = r.u32(16);
            if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
            auto g = r.u16(20 + 2 * static_cast<size_t>(c - *first));
            if (!g || *g == 0) return std::nullopt;
            return *g;
        }
        case 12:
        case 13: {
            auto n = r.u32(12);
            if (!n) return std::nullopt;
            // Groups are sorted by start code; the count is bounded by the data.
            const size_t groups = std::min<size_t>(*n, r.size() / 12);
            size_t lo = 0, hi = groups;
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                auto end = r.u32(16 + 12 * mid + 4);
                if (!end) return std::nullopt;
                if (*end < c) lo = mid + 1;
                else hi = mid;
            }
            if (lo >= groups) return std::nullopt;
            auto start = r.u32(16 + 12 * lo), end = r.u32(16 + 12 * lo + 4), gid = r.u32(16 + 12 * lo + 8);
            if (!start || !end || !gid || c < *start || c > *end) return std::nullopt;
            // Format 12 numbers glyphs onwards through the group, format 13 gives the whole group
            // one glyph. For a group from 0x4E00 with glyph 100, 0x4E05 gives 105 in format 12 and
            // 100 in format 13. The 64-bit sum cannot wrap before the range check.
            const uint64_t g = *format == 12 ? uint64_t{*gid} + (c - *start) : uint64_t{*gid};
            if (g == 0 || g > 0xFFFF) return std::nullopt;
            return static_cast<uint16_t>(g);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

uint32_t face_count(std::span<const uint8_t> data) {
    ByteReader r(data);
    auto tag = r.u32(0);
    if (!tag) return 0;
    if (*tag == kTtcf) {
        auto n = r.u32(8);
        // A readable count at offset 8 proves there are at least 12 bytes, so the subtraction
        // below cannot go under zero. Data of 20 bytes that claims 1000 faces yields 2.
        if (!n) return 0;
        // Each face needs a 4-byte offset in the header.
        return static_cast<uint32_t>(std::min<uint64_t>(*n, (data.size() - 12) / 4));
    }
    return known_sfnt_version(*tag) ? 1 : 0;
}

Result<SfntFace> SfntFace::parse(std::span<const uint8_t> data, uint32_t index, SfntReadRules rules) {
    ByteReader r(data);
    auto tag = r.u32(0);
    if (!tag) return err("font data is too short");
    size_t dir = 0;
    if (*tag == kTtcf) {
        auto n = r.u32(8);
        if (!n || index >= *n) return err("no face at index " + std::to_string(index));
        auto off = r.u32(12 + 4 * static_cast<size_t>(index));
        if (!off) return err("truncated collection header");
        dir = *off;
        // From here on the tag is the face's own version instead of 'ttcf', so a collection nested
        // in a collection fails the version check.
        tag = r.u32(dir);
        if (!tag) return err("face offset outside the data");
    } else if (index != 0) {
        return err("no face at index " + std::to_string(index));
    }
    if (!known_sfnt_version(*tag) || (!rules.typ1 && *tag == make_tag('t', 'y', 'p', '1')))
        return err("unknown font format");
    auto num = r.u16(dir + 4);
    if (!num) return err("truncated table directory");
    SfntFace face;
    face.data_ = data;
    face.version_ = *tag;
    for (size_t i = 0; i < *num; ++i) {
        // Records of 16 bytes follow a 12-byte header; the checksum at rec + 4 is not read. Table
        // offsets count from the start of the whole data, in collections too, so they are stored
        // without adding dir.
        const size_t rec = dir + 12 + 16 * i;
        auto t = r.u32(rec), off = r.u32(rec + 8), len = r.u32(rec + 12);
        if (!t || !off || !len) {
            if (rules.keep_records_that_fit) break;
            return err("truncated table directory");
        }
        face.tables_.push_back({*t, *off, *len});
    }
    return face;
}

std::optional<std::span<const uint8_t>> SfntFace::table(Tag tag) const {
    for (const auto& t : tables_)
        if (t.tag == tag)
            if (auto bytes = ByteReader(data_).sub(t.offset, t.length)) return bytes;
    return std::nullopt;
}

std::optional<std::span<const uint8_t>> SfntFace::first_record_table(Tag tag) const {
    for (const auto& t : tables_)
        if (t.tag == tag) return ByteReader(data_).sub(t.offset, t.length);
    return std::nullopt;
}

std::vector<Tag> SfntFace::tables_past_end() const {
    std::vector<Tag> out;
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32
    // bits and seem to lie inside.
    for (const auto& t : tables_)
        if (uint64_t(t.offset) + t.length > data_.size()) out.push_back(t.tag);
    return out;
}

std::optional<std::string> cut_short_text(std::span<const uint8_t> data) {
    // Only the outlines count: a table that only shapes or names text fails
    // on its own terms (a character without a glyph is reported as missing).
    static const Tag glyph_tables[] = {make_tag('g', 'l', 'y', 'f'), make_tag('l', 'o', 'c', 'a'),
                                       make_tag('C', 'F', 'F', ' '), make_tag('C', 'F', 'F', '2')};
    for (uint32_t i = 0, n = face_count(data); i < n; ++i) {
        auto face = SfntFace::parse(data, i);
        // A face that does not parse is passed over, so a result of nothing does not mean that the
        // faces read.
        if (!face) continue;
        for (Tag t : face->tables_past_end())
            if (std::find(std::begin(glyph_tables), std::end(glyph_tables), t) != std::end(glyph_tables))
                return "the font file is cut short: its glyph tables reach past its end";
    }
    return std::nullopt;
}

std::vector<RawNameRecord> SfntFace::raw_names(NameWalk walk) const {
    std::vector<RawNameRecord> out;
    auto tbl = table(make_tag('n', 'a', 'm', 'e'));
    if (!tbl) return out;
    ByteReader r(*tbl);
    auto format = r.u16(0), count = r.u16(2), storage = r.u16(4);
    if (!count || !storage) return out;
    // Where strings may start (FreeType: after the records and language tags).
    size_t strings_at = 0;
    if (walk == NameWalk::FreeType) {
        if (!format) return out;
        // The header takes 6 bytes and each record 12. With 10 records strings may start at 126;
        // in format 1 with 2 language tags, at 126 + 2 + 8 = 136.
        strings_at = 6 + 12 * static_cast<size_t>(*count);
        if (strings_at > r.size()) return out;
        if (*format == 1) {
            auto tags = r.u16(strings_at);
            if (!tags) return out;
            strings_at += 2 + 4 * static_cast<size_t>(*tags);
            if (strings_at > r.size()) return out;
        }
    }
    for (size_t i = 0; i < *count; ++i) {
        const size_t rec = 6 + 12 * i;
        auto platform = r.u16(rec), encoding = r.u16(rec + 2), language = r.u16(rec + 4), id = r.u16(rec + 6),
             len = r.u16(rec + 8), off = r.u16(rec + 10);
        // A record that does not read ends the walk, since later ones lie further out still; a
        // string outside the table costs only its own record.
        if (!platform || !encoding || !language || !id || !len || !off) break;
        const size_t at = static_cast<size_t>(*storage) + *off;
        if (walk == NameWalk::FreeType && (*len == 0 || at < strings_at)) continue;
        auto bytes = r.sub(at, *len);
        if (!bytes) continue;
        out.push_back({*platform, *encoding, *language, *id, *bytes});
    }
    return out;
}

std::vector<NameRecord> SfntFace::names() const {
    std::vector<NameRecord> out;
    for (const auto& n : raw_names(NameWalk::Lenient)) {
        std::optional<std::string> text;
        if (n.platform == 0 || (n.platform == 3 && (n.encoding == 0 || n.encoding == 1 || n.encoding == 10))) {
            text = decode_utf16be(n.bytes);
        } else if (n.platform == 1 && n.encoding == 0) {
            // Macintosh Roman: only its ASCII part is taken as is.
            if (std::all_of(n.bytes.begin(), n.bytes.end(), [](uint8_t b) { return b < 0x80; }))
                text = std::string(n.bytes.begin(), n.bytes.end());
        }
        if (!text) continue;
        out.push_back({n.platform, n.encoding, n.language, n.name_id, std::move(*text)});
    }
    return out;
}

// The value is passed on as stored, zero included, so callers must check it before dividing by it.
std::optional<uint16_t> SfntFace::units_per_em() const {
    auto head = table(make_tag('h', 'e', 'a', 'd'));
    if (!head) return std::nullopt;
    return ByteReader(*head).u16(18);
}

std::optional<uint16_t> SfntFace::mac_style() const {
    auto head = table(make_tag('h', 'e', 'a', 'd'));
    if (!head) return std::nullopt;
    return ByteReader(*head).u16(44);
}

std::vector<FvarAxis> SfntFace::fvar_axes() const {
    std::vector<FvarAxis> out;
    auto fvar = table(make_tag('f', 'v', 'a', 'r'));
    if (!fvar) return out;
    ByteReader r(*fvar);
    auto array = r.u16(4), count = r.u16(8);
    if (!array || !count) return out;
    // Reads signed 16.16 fixed point: 0x01900000 is 400.0, and 0xFFF40000 is -12.0 thanks to the
    // cast through int32_t.
    auto fixed = [&](size_t at) -> std::optional<float> {
        auto v = r.u32(at);
        if (!v) return std::nullopt;
        return static_cast<float>(static_cast<int32_t>(*v)) / 65536.0f;
    };
    for (size_t i = 0; i < *count; ++i) {
        const size_t at = *array + 20 * i;
        // This check covers the whole record, which is what allows the reads below to be
        // dereferenced untested.
        if (!r.sub(at, 20)) break;
        out.push_back({*r.u32(at), *fixed(at + 4), *fixed(at + 8), *fixed(at + 12)});
    }
    return out;
}

std::optional<uint16_t> SfntFace::glyph_index(char32_t c) const {
    auto cmap = table(make_tag('c', 'm', 'a', 'p'));
    if (!cmap) return std::nullopt;
    ByteReader r(*cmap);
    auto count = r.u16(2);
    if (!count) return std::nullopt;
    for (size_t i = 0; i < *count; ++i) {
        auto platform = r.u16(4 + 8 * i), encoding = r.u16(6 + 8 * i);
        auto off = r.u32(8 + 8 * i);
        if (!platform || !encoding || !off) break;
        // The offset test must come before subspan, whose behaviour is undefined for an offset
        // past the end.
        if (!is_unicode_subtable(*platform, *encoding) || *off >= cmap->size()) continue;
        if (auto g = lookup_subtable(ByteReader(cmap->subspan(*off)), c)) return g;
    }
    return std::nullopt;
}

}  // namespace vel::fonts
