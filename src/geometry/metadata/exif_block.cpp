/*
 * Locates the TIFF stream that carries a photo's EXIF and answers its tags as entries or as text.
 * The container is told by its leading bytes, and JPEG segments or PNG chunks are walked until the
 * block turns up; from_file then opens a reader on that stream, reads the first IFD and follows
 * its pointers to the Exif and GPS IFDs. The spans cover the full file even when its contents
 * arrive lazily, so the container walks must request bytes through Need before looking at them.
 * The reader is handed the same lazy source.
 */
#include "geometry/metadata/exif_block.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/number_format.h"

namespace vel::metadata {
namespace {

constexpr std::uint16_t kExifIfdPointer = 0x8769;
constexpr std::uint16_t kGpsIfdPointer = 0x8825;
constexpr std::uint16_t kCopyright = 0x8298;

// Each byte is widened before shifting, since a promoted int could not hold a top byte of 0x80 or
// more shifted by 24.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Makes d[pos, pos + len) readable when the bytes come in lazily.
struct Need {
    std::span<const std::uint8_t> d;
    const tiff::LazyBytes* lazy;
    void operator()(std::size_t pos, std::size_t len) const {
        // Clamped to the end of the data, so callers may ask for a fixed length near it. This only
        // loads; bounds checks stay with the caller.
        if (lazy && pos < d.size()) lazy->ensure(d.data() + pos, std::min(len, d.size() - pos));
    }
};

// Walks the marker segments that follow the two-byte start marker. Each round requests just the
// marker and length, so bodies of skipped segments are not asked for.
std::optional<std::span<const std::uint8_t>> exif_in_jpeg(std::span<const std::uint8_t> d,
                                                          const Need& need) {
    std::size_t i = 2;
    const std::size_t n = d.size();
    while (i + 1 < n) {
        need(i, 4);
        if (d[i] != 0xFF) return std::nullopt;  // not a marker: damaged stream
        const std::uint8_t m = d[i + 1];
        if (m == 0xFF) {  // fill byte
            // One byte only: the second 0xFF may itself begin the marker.
            ++i;
            continue;
        }
        if (m == 0xDA || m == 0xD9) return std::nullopt;  // image data: no EXIF before it
        // TEM and the restart markers stand alone, with no length field to skip by.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        if (i + 3 >= n) return std::nullopt;
        // The length counts its own two bytes but not the marker: 8 means 6 body bytes from i + 4
        // and the next marker at i + 10.
        const std::size_t len = std::size_t(d[i + 2]) << 8 | d[i + 3];
        // A length below 2 would make len - 2 wrap round to a huge size.
        if (len < 2 || i + 2 + len > n) return std::nullopt;
        const auto body = d.subspan(i + 4, len - 2);
        // XMP also travels in APP1 segments, so the signature decides, not the marker.
        if (m == 0xE1) need(i + 4, 6);
        if (m == 0xE1 && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0)
            return body.subspan(6);
        i += 2 + len;
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> exif_in_png(std::span<const std::uint8_t> d,
                                                         const Need& need) {
    std::size_t i = 8;
    while (i + 8 <= d.size()) {
        need(i, 8);
        const std::uint64_t len = be32(&d[i]);
        const std::uint8_t* type = &d[i + 4];
        // The loop condition guarantees 8 bytes from i, so this subtraction cannot wrap, whereas
        // the chunk length is untested until here.
        if (len > d.size() - i - 8) return std::nullopt;
        if (std::memcmp(type, "eXIf", 4) == 0) return d.subspan(i + 8, static_cast<std::size_t>(len));
        if (std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
        // A 13-byte chunk at offset 8 puts the next one at 8 + 8 + 13 + 4 = 33. If the CRC is cut
        // off, i passes the end and the loop stops.
        i += 8 + static_cast<std::size_t>(len) + 4;  // data and CRC
    }
    return std::nullopt;
}

void append_quoted(std::string& out, const std::string& s) {
    out.push_back('"');
    // Where plain char is signed, bytes from 0x80 up would compare below 0x20 and UTF-8 text would
    // be escaped; unsigned char lets them through.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\x{:02x}", c);
        else out.push_back(static_cast<char>(c));
    }
    out.push_back('"');
}

// "YYYY:MM:DD HH:MM:SS" (anything after the 19th character ignored).
std::optional<std::string> exif_date_time(const std::string& s) {
    if (s.size() < 19) return std::nullopt;
    if (s[4] != ':' || s[7] != ':' || s[10] != ' ' || s[13] != ':' || s[16] != ':')
        return std::nullopt;
    // Only the shape is tested: a month of 13 passes, while a date blanked with spaces fails.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    return s.substr(0, 4) + "-" + s.substr(5, 2) + "-" + s.substr(8, 2) + " " + s.substr(11, 8);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> find_exif_stream(std::span<const std::uint8_t> file,
                                                              const tiff::LazyBytes* lazy) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const Need need{file, lazy};
    need(0, 8);
    if (file.size() >= 2 && file[0] == 0xFF && file[1] == 0xD8) return exif_in_jpeg(file, need);
    if (file.size() >= 8 && std::memcmp(file.data(), kPng, 8) == 0) return exif_in_png(file, need);
    // A TIFF-based file is its own stream, with offsets counted from the start of the file.
    if (tiff::Reader::open(file, lazy)) return file;
    return std::nullopt;
}

std::optional<ExifBlock> ExifBlock::from_file(std::span<const std::uint8_t> file,
                                              const tiff::LazyBytes* lazy) {
    auto stream = find_exif_stream(file, lazy);
    if (!stream) return std::nullopt;
    auto reader = tiff::Reader::open(*stream, lazy);
    if (!reader) return std::nullopt;
    auto primary = reader->read_ifd(reader->first_ifd());
    // A first IFD that yields fewer entries than it declares is refused whole, not answered with
    // tags silently missing.
    if (!primary || primary->entries.size() != primary->declared_count) return std::nullopt;
    ExifBlock block(*reader);
    block.primary_ = std::move(*primary);
    // Follows one pointer tag of the primary IFD, so primary_ must be set before it runs. An
    // absent tag, an unusable pointer and an unreadable IFD all give nothing.
    auto child = [&](std::uint16_t tag) -> std::optional<tiff::Ifd> {
        const auto* e = block.primary_.find(tag);
        if (!e) return std::nullopt;
        auto at = block.reader_.pointer_at(*e);
        if (!at) return std::nullopt;
        return block.reader_.read_ifd(*at);
    };
    block.exif_ = child(kExifIfdPointer);
    block.gps_ = child(kGpsIfdPointer);
    return block;
}

const tiff::Entry* ExifBlock::find(ExifDir dir, std::uint16_t tag) const {
    // The directory is part of the key because a tag number has its meaning only within its own
    // kind of IFD. An absent Exif or GPS IFD answers like an absent tag.
    switch (dir) {
        case ExifDir::Primary: return primary_.find(tag);
        case ExifDir::Exif: return exif_ ? exif_->find(tag) : nullptr;
        case ExifDir::Gps: return gps_ ? gps_->find(tag) : nullptr;
    }
    return nullptr;
}

std::string ExifBlock::text(const tiff::Entry& e, bool as_date_time) const {
    std::string out;
    if (e.type == tiff::kAscii) {
        auto strings = reader_.ascii_strings(e);
        // Unreadable text comes out as an empty string without quotes, unlike an empty string
        // value, which gives a pair of quotes.
        if (!strings) return out;
        if (as_date_time && !strings->empty())
            if (auto dt = exif_date_time(strings->front())) return *dt;
        // Only Copyright holds several strings (photographer, editor); any
        // other text ends at its first NUL.
        if (e.tag != kCopyright && strings->size() > 1) strings->resize(1);
        for (std::size_t i = 0; i < strings->size(); ++i) {
            if (i) out += ", ";
            append_quoted(out, (*strings)[i]);
        }
        return out;
    }
    for (std::uint32_t i = 0; i < e.count; ++i) {
        std::string item;
        // Rationals are tried first so that they keep numerator and denominator.
        if (auto r = reader_.rational_at(e, i)) {
            item = fmt::format("{}/{}", r->num, r->den);
        } else if (auto s = reader_.srational_at(e, i)) {
            item = fmt::format("{}/{}", s->num, s->den);
        } else if (auto v = reader_.number_at(e, i)) {
            const bool whole = e.type != tiff::kFloat && e.type != tiff::kDouble;
            // Integer types print without a decimal point, 8 as "8", while a floating 8 becomes
            // "8.0".
            item = whole ? fmt::format("{}", static_cast<long long>(*v)) : format_shortest(*v);
        } else {
            // The first unreadable item ends the list; earlier ones are kept, with no trailing
            // separator because that is added only once an item has been read.
            break;
        }
        if (i) out += ", ";
        out += item;
        // Tested after appending, so the text can run past 4096 by part of an item.
        if (out.size() > 4096) break;  // text form of a huge array: enough
    }
    return out;
}

}  // namespace vel::metadata
