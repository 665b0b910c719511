// A small, strict reader for TIFF-structured bytes: TIFF and DNG files and the
// EXIF block of JPEG/PNG files (which is a TIFF stream of its own).
//
// Everything is read from one span the caller owns; no read ever leaves it.
// Offsets inside the stream are relative to the start of the span (the TIFF
// header), as TIFF defines them. Nothing here allocates beyond the entry list
// of an IFD, and nothing throws.
//
// Typical use:
//   auto r = tiff::Reader::open(bytes);          // checks the 8-byte header
//   auto ifd0 = r->read_ifd(r->first_ifd());      // entries + next-IFD link
//   if (auto* e = ifd0->find(0x0110)) r->ascii_strings(*e);
//   tiff::walk(*r, {330}, {}, [&](const tiff::Ifd& ifd) { ... });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vel::tiff {

enum class ByteOrder : std::uint8_t { Little, Big };

// TIFF 6.0 field types (13 = IFD, from the TIFF technical notes).
enum FieldType : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSByte = 6,
    kUndefined = 7,
    kSShort = 8,
    kSLong = 9,
    kSRational = 10,
    kFloat = 11,
    kDouble = 12,
    kIfdType = 13,
};

// Bytes of one value of `type`; 0 for a type this reader does not know.
unsigned type_size(std::uint16_t type);

// An IFD holds at most this many entries unless the caller says otherwise;
// a larger count marks a damaged or hostile directory.
inline constexpr std::uint16_t kDefaultMaxEntries = 512;

// Bytes brought into memory on first use: a large file read in pieces, only
// where its structure points. ensure() makes [p, p + len) valid; the span the
// reader works on covers the whole stream from the start.
class LazyBytes {
public:
    virtual void ensure(const std::uint8_t* p, std::size_t len) const = 0;

protected:
    ~LazyBytes() = default;
};

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint32_t field_pos = 0;  // position of the 4-byte value field in the stream
};

struct Rational {
    std::uint32_t num = 0;
    std::uint32_t den = 0;
};
struct SRational {
    std::int32_t num = 0;
    std::int32_t den = 0;
};

struct Ifd {
    std::uint32_t offset = 0;
    std::uint16_t declared_count = 0;
    // In file order; ends at the first entry whose 12 bytes leave the stream.
    std::vector<Entry> entries;
    // The next-IFD link, when its four bytes lie inside the stream (0 = none).
    std::optional<std::uint32_t> next;

    const Entry* find(std::uint16_t tag) const;
};

class Reader {
public:
    // Nothing unless the stream starts with "II" 42 or "MM" 42 and holds the
    // first-IFD offset.
    // With `lazy`, every byte is made valid through it before it is read.
    static std::optional<Reader> open(std::span<const std::uint8_t> data,
                                      const LazyBytes* lazy = nullptr);

    ByteOrder order() const { return order_; }
    std::uint32_t first_ifd() const { return first_ifd_; }
    std::span<const std::uint8_t> data() const { return data_; }

    // Numbers at a position, in the stream's byte order; nothing when they
    // would leave the stream.
    std::optional<std::uint16_t> u16(std::uint64_t pos) const;
    std::optional<std::uint32_t> u32(std::uint64_t pos) const;
    std::optional<std::uint64_t> u64(std::uint64_t pos) const;

    // The IFD at `offset`. Nothing when its entry count lies outside the
    // stream or exceeds `max_entries` (then neither its entries nor its link
    // are read).
    std::optional<Ifd> read_ifd(std::uint32_t offset,
                                std::uint16_t max_entries = kDefaultMaxEntries) const;

    // The bytes of all values of an entry: the value field itself when they
    // fit in four bytes, else the span at the offset the field holds. Nothing
    // for an unknown type or values not wholly inside the stream.
    std::optional<std::span<const std::uint8_t>> value_bytes(const Entry& e) const;

    // The value field read by the entry's type the way TIFF stores small
    // values: a SHORT from the field's first two bytes, anything else as the
    // 32-bit number the four bytes form.
    std::uint32_t field_value(const Entry& e) const;
    // The value field as one 32-bit number (the values' offset when they do
    // not fit in it).
    std::uint32_t field_u32(const Entry& e) const { return get32(e.field_pos); }
    // The index-th SHORT (0 or 1) packed in the value field.
    std::uint16_t field_short(const Entry& e, int index) const;

    // Value `i` of an entry of an unsigned integer type (BYTE, SHORT, LONG,
    // IFD), widened. Nothing for other types or out-of-range values.
    std::optional<std::uint32_t> unsigned_at(const Entry& e, std::uint32_t i) const;
    std::optional<Rational> rational_at(const Entry& e, std::uint32_t i) const;
    std::optional<SRational> srational_at(const Entry& e, std::uint32_t i) const;
    // Value `i` of any numeric type as a double (rationals divided).
    std::optional<double> number_at(const Entry& e, std::uint32_t i) const;
    // An ASCII entry split at its NUL bytes. NULs after the last character
    // are padding: they end the last string and add no empty ones (a value
    // of NULs only is one empty string). Nothing for other types or
    // unreadable values.
    std::optional<std::vector<std::string>> ascii_strings(const Entry& e) const;
    // The offset a sub-IFD pointer entry holds: its first value of an
    // unsigned integer type, or of SLONG when positive. Nothing for other
    // types, 0, or an offset outside the stream.
    std::optional<std::uint32_t> pointer_at(const Entry& e) const;

private:
    Reader(std::span<const std::uint8_t> d, ByteOrder o, std::uint32_t first,
           const LazyBytes* lazy)
        : data_(d), order_(o), first_ifd_(first), lazy_(lazy) {}
    const std::uint8_t* at(std::size_t pos, std::size_t len) const {
        if (lazy_) lazy_->ensure(data_.data() + pos, len);
        return data_.data() + pos;
    }
    std::uint16_t get16(std::size_t pos) const;
    std::uint32_t get32(std::size_t pos) const;

    std::span<const std::uint8_t> data_;
    ByteOrder order_;
    std::uint32_t first_ifd_;
    const LazyBytes* lazy_ = nullptr;
};

// Bounds of a walk over linked IFDs.
struct WalkLimits {
    // Each visit may read up to max_entries * 12 bytes; capping the visits
    // keeps crafted files (thousands of overlapping directories) cheap.
    std::size_t max_ifds = 256;
    std::uint16_t max_entries = kDefaultMaxEntries;
    // Offsets taken from one child-pointer entry with several values.
    std::uint32_t max_children = 8;
};

struct WalkStats {
    std::size_t visited = 0;   // offsets marked visited (read or found unreadable)
    bool capped = false;       // the walk stopped at max_ifds
};

// Depth-first walk from the header's first IFD, never visiting an offset
// twice. Offsets named by entries whose tag is in `child_tags` are pushed
// while the IFD is read (one value: the value field; several: 32-bit numbers
// at the value offset, the first max_children of them, each inside the
// stream); the next-IFD link is pushed after the visitor ran, so the main
// chain is visited before the children, the most recently found first.
// An IFD over max_entries is skipped along with its link.
WalkStats walk(const Reader& reader, std::initializer_list<std::uint16_t> child_tags,
               const WalkLimits& limits, const std::function<void(const Ifd&)>& visit);

}  // namespace vel::tiff
