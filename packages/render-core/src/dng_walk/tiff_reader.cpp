/*
 * Decodes TIFF headers, directories and entry values from a span of bytes, and walks linked
 * directories within set bounds. Reader::open settles the byte order that later number reads
 * depend on; read_ifd then yields entries that remember where their value field lies, and the
 * value readers turn those into numbers or text. Bounds are checked in the public position
 * readers, read_ifd and value_bytes, while get16 and get32 check nothing and rely on their
 * callers. Reads pass through at(), which loads the bytes first when a LazyBytes is in use. walk
 * builds on this with an explicit stack and a set of visited offsets.
 */
#include "dng_walk/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vel::tiff {

// The result 0 for an unknown type is what makes value_bytes refuse the entry, and with it the
// indexed readers.
unsigned type_size(std::uint16_t type) {
    switch (type) {
        case kByte: case kAscii: case kSByte: case kUndefined: return 1;
        case kShort: case kSShort: return 2;
        case kLong: case kSLong: case kFloat: case kIfdType: return 4;
        case kRational: case kSRational: case kDouble: return 8;
        default: return 0;
    }
}

// With duplicate tags the first in file order wins. The pointer leads into `entries`, so it is
// valid only while this Ifd lives and its list is unchanged.
const Entry* Ifd::find(std::uint16_t tag) const {
    for (const auto& e : entries)
        if (e.tag == tag) return &e;
    return nullptr;
}

std::optional<Reader> Reader::open(std::span<const std::uint8_t> data, const LazyBytes* lazy) {
    if (data.size() < 8) return std::nullopt;
    // The size test comes first because ensure() must not be asked for bytes beyond the span.
    // These eight bytes cover the mark, the number 42 and the first directory's offset.
    if (lazy) lazy->ensure(data.data(), 8);
    ByteOrder order;
    if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) {
        order = ByteOrder::Little;
    } else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42) {
        order = ByteOrder::Big;
    } else {
        return std::nullopt;
    }
    // The reader is built with a placeholder offset because get32 needs the byte order to be in
    // place before it can read the real one. The offset is not checked here; read_ifd rejects one
    // outside the stream.
    Reader r(data, order, 0, lazy);
    r.first_ifd_ = r.get32(4);
    return r;
}

// Precondition: both bytes lie inside the stream. at() loads them but tests no bounds.
std::uint16_t Reader::get16(std::size_t pos) const {
    const std::uint8_t* p = at(pos, 2);
    return order_ == ByteOrder::Little ? std::uint16_t(p[0] | p[1] << 8)
                                       : std::uint16_t(p[0] << 8 | p[1]);
}

std::uint32_t Reader::get32(std::size_t pos) const {
    const std::uint8_t* p = at(pos, 4);
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
    // shifted by 24 would overflow the sign bit.
    if (order_ == ByteOrder::Little)
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

std::optional<std::uint16_t> Reader::u16(std::uint64_t pos) const {
    // The position is tested first so that the unsigned subtraction cannot wrap. Comparing the
    // remaining length also avoids a sum that could overflow for a huge position.
    if (pos > data_.size() || data_.size() - pos < 2) return std::nullopt;
    return get16(static_cast<std::size_t>(pos));
}

std::optional<std::uint32_t> Reader::u32(std::uint64_t pos) const {
    if (pos > data_.size() || data_.size() - pos < 4) return std::nullopt;
    return get32(static_cast<std::size_t>(pos));
}

std::optional<std::uint64_t> Reader::u64(std::uint64_t pos) const {
    if (pos > data_.size() || data_.size() - pos < 8) return std::nullopt;
    std::uint64_t a = get32(static_cast<std::size_t>(pos));
    std::uint64_t b = get32(static_cast<std::size_t>(pos + 4));
    // Byte order applies to the halves as well: in a little-endian stream the first four bytes are
    // the low half, in a big-endian one the high half.
    return order_ == ByteOrder::Little ? (b << 32 | a) : (a << 32 | b);
}

// A directory is a two-byte count, 12 bytes per entry and a four-byte link. At offset 8 with two
// entries, the entries start at 10 and 22 and the link is at 34.
std::optional<Ifd> Reader::read_ifd(std::uint32_t offset, std::uint16_t max_entries) const {
    auto n = u16(offset);
    if (!n || *n > max_entries) return std::nullopt;
    Ifd ifd;
    ifd.offset = offset;
    ifd.declared_count = *n;
    ifd.entries.reserve(*n);
    const std::uint64_t base = std::uint64_t(offset) + 2;
    for (std::uint32_t k = 0; k < *n; ++k) {
        const std::uint64_t at = base + 12ull * k;
        // A directory cut off by the end of the stream keeps the entries that fit. Each stored
        // entry therefore has its value field inside the stream, which field_value, field_u32 and
        // field_short depend on, as they check nothing.
        if (at + 12 > data_.size()) break;
        const auto pos = static_cast<std::size_t>(at);
        ifd.entries.push_back(Entry{get16(pos), get16(pos + 2), get32(pos + 4),
                                    static_cast<std::uint32_t>(pos + 8)});
    }
    // The link is located by the declared count, not by the entries kept. When the loop stopped
    // early this position is past the end too, so the link comes out empty.
    ifd.next = u32(base + 12ull * *n);
    return ifd;
}

std::optional<std::span<const std::uint8_t>> Reader::value_bytes(const Entry& e) const {
    const unsigned size = type_size(e.type);
    if (size == 0) return std::nullopt;
    // Computed in 64 bits, since a count near the 32-bit limit times a size of 8 would wrap to a
    // small total and pass the test below.
    const std::uint64_t total = std::uint64_t(size) * e.count;
    std::uint64_t start = e.field_pos;
    // Two SHORTs make 4 bytes and sit in the field itself; three make 6, so the field holds their
    // offset. A count of 0 gives an empty span at the field.
    if (total > 4) start = get32(e.field_pos);
    if (start > data_.size() || data_.size() - start < total) return std::nullopt;
    // Called only to load the values; callers may read the returned span directly.
    at(static_cast<std::size_t>(start), static_cast<std::size_t>(total));
    return data_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(total));
}

std::uint32_t Reader::field_value(const Entry& e) const {
    // The distinction matters in big-endian streams: the bytes 00 05 00 00 hold the SHORT 5, but
    // read as one 32-bit number they give 327680.
    return e.type == kShort ? get16(e.field_pos) : get32(e.field_pos);
}

std::uint16_t Reader::field_short(const Entry& e, int index) const {
    return get16(e.field_pos + (index == 0 ? 0 : 2));
}

namespace {
// Position of value i of an entry, when the entry's values are readable.
std::optional<std::size_t> value_pos(const Reader& r, const Entry& e, std::uint32_t i) {
    if (i >= e.count) return std::nullopt;
    auto bytes = r.value_bytes(e);
    if (!bytes) return std::nullopt;
    return static_cast<std::size_t>(bytes->data() - r.data().data()) +
           std::size_t(i) * type_size(e.type);
}
}  // namespace

// The type is tested before the position, so signed, rational and text entries are refused even
// when their bytes are readable.
std::optional<std::uint32_t> Reader::unsigned_at(const Entry& e, std::uint32_t i) const {
    if (e.type != kByte && e.type != kShort && e.type != kLong && e.type != kIfdType)
        return std::nullopt;
    auto pos = value_pos(*this, e, i);
    if (!pos) return std::nullopt;
    if (e.type == kByte) return *at(*pos, 1);
    if (e.type == kShort) return get16(*pos);
    return get32(*pos);
}

std::optional<Rational> Reader::rational_at(const Entry& e, std::uint32_t i) const {
    if (e.type != kRational) return std::nullopt;
    auto pos = value_pos(*this, e, i);
    if (!pos) return std::nullopt;
    // The pair is returned as stored, without reducing it; a denominator of 0 is left for the
    // caller to handle.
    return Rational{get32(*pos), get32(*pos + 4)};
}

std::optional<SRational> Reader::srational_at(const Entry& e, std::uint32_t i) const {
    if (e.type != kSRational) return std::nullopt;
    auto pos = value_pos(*this, e, i);
    if (!pos) return std::nullopt;
    return SRational{static_cast<std::int32_t>(get32(*pos)),
                     static_cast<std::int32_t>(get32(*pos + 4))};
}

std::optional<double> Reader::number_at(const Entry& e, std::uint32_t i) const {
    auto pos = value_pos(*this, e, i);
    if (!pos) return std::nullopt;
    switch (e.type) {
        case kByte: case kUndefined: return double(*at(*pos, 1));
        // The cast to a signed type of the same width restores the sign: the byte FF gives -1, not
        // 255.
        case kSByte: return double(static_cast<std::int8_t>(*at(*pos, 1)));
        case kShort: return double(get16(*pos));
        case kSShort: return double(static_cast<std::int16_t>(get16(*pos)));
        case kLong: case kIfdType: return double(get32(*pos));
        case kSLong: return double(static_cast<std::int32_t>(get32(*pos)));
        // A denominator of 0 is not refused here: the floating-point division gives infinity or
        // NaN, which callers such as whole_numbers must filter out.
        case kRational: return double(get32(*pos)) / double(get32(*pos + 4));
        case kSRational:
            return double(static_cast<std::int32_t>(get32(*pos))) /
                   double(static_cast<std::int32_t>(get32(*pos + 4)));
        case kFloat: {
            std::uint32_t bits = get32(*pos);
            float f;
            // get32 has already put the bits in the machine's order, so copying them yields the
            // float without breaking the aliasing rules.
            std::memcpy(&f, &bits, 4);
            return double(f);
        }
        case kDouble: {
            // The optional can be dereferenced without a test because value_pos has shown that all
            // eight bytes lie inside the stream.
            std::uint64_t bits = *u64(*pos);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        default: return std::nullopt;
    }
}

// Trims the trailing NULs first, then cuts at those that remain. The bytes AB, NUL, CD, NUL, NUL
// give "AB" and "CD", while two NULs between characters do produce an empty string in the middle.
std::optional<std::vector<std::string>> Reader::ascii_strings(const Entry& e) const {
    if (e.type != kAscii) return std::nullopt;
    auto bytes = value_bytes(e);
    if (!bytes) return std::nullopt;
    // Cameras pad text to a fixed length with NULs: the padding after the
    // last character ends the last string and makes no empty ones.
    std::size_t end = bytes->size();
    while (end > 0 && (*bytes)[end - 1] == 0) --end;
    std::vector<std::string> out;
    if (end == 0) {
        // Separates a value of NULs only, which is one empty string, from an entry with count 0,
        // which yields an empty list.
        if (!bytes->empty()) out.emplace_back();
        return out;
    }
    const char* text = reinterpret_cast<const char*>(bytes->data());
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if ((*bytes)[i] == 0) {
            out.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    // The last string has no NUL left to close it, so it is added after the loop. It is never
    // empty, since trimming stopped at a character.
    out.emplace_back(text + start, end - start);
    return out;
}

std::optional<std::uint32_t> Reader::pointer_at(const Entry& e) const {
    std::optional<std::uint32_t> at;
    // A double holds every 32-bit integer exactly, so going through number_at loses nothing.
    if (e.type == kSLong) {
        // Some editors store the pointer signed; only a positive one can be meant.
        if (auto v = number_at(e, 0); v && *v > 0) at = static_cast<std::uint32_t>(*v);
    } else {
        at = unsigned_at(e, 0);
    }
    if (!at || *at == 0 || *at >= data_.size()) return std::nullopt;
    return at;
}

// Ends on looping links as well, because an offset is read at most once and the number of visits
// is capped. The visitor's reference is valid only during its call.
WalkStats walk(const Reader& reader, std::initializer_list<std::uint16_t> child_tags,
               const WalkLimits& limits, const std::function<void(const Ifd&)>& visit) {
    WalkStats stats;
    const std::uint64_t size = reader.data().size();
    std::vector<std::uint32_t> stack{reader.first_ifd()};
    std::unordered_set<std::uint32_t> visited;
    while (!stack.empty()) {
        const std::uint32_t o = stack.back();
        stack.pop_back();
        // An offset can be on the stack several times, so it is tested again when taken off. This
        // comes before the cap, so repeats and zeros use up no visits and `capped` is set only
        // when a new offset was left over.
        if (o == 0 || visited.count(o)) continue;
        if (stats.visited >= limits.max_ifds) {
            stats.capped = true;
            break;
        }
        // Marked before reading, so a damaged directory named by many entries is tried once and
        // still counts towards the cap.
        visited.insert(o);
        ++stats.visited;
        auto ifd = reader.read_ifd(o, limits.max_entries);
        if (!ifd) continue;
        for (const auto& e : ifd->entries) {
            if (std::find(child_tags.begin(), child_tags.end(), e.tag) == child_tags.end())
                continue;
            if (e.count == 1) {
                // The single child is not compared with the stream size here; read_ifd refuses an
                // offset outside it.
                if (auto child = reader.field_value(e); child != 0) stack.push_back(child);
            } else if (e.count > 1) {
                const std::uint64_t at = reader.field_u32(e);
                const std::uint32_t n = std::min(e.count, limits.max_children);
                for (std::uint32_t i = 0; i < n; ++i) {
                    auto child = reader.u32(at + 4ull * i);
                    if (child && *child != 0 && *child < size) stack.push_back(*child);
                }
            }
        }
        visit(*ifd);
        // Pushed last and therefore taken first. With children at 1000 and 2000 and a link to 500,
        // the order is 500 and whatever it leads to, then 2000, then 1000.
        if (ifd->next && *ifd->next != 0 && !visited.count(*ifd->next)) stack.push_back(*ifd->next);
    }
    return stats;
}

}  // namespace vel::tiff
