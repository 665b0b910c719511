/*
 * Serialises EXIF fields into one big-endian TIFF block. write_exif_big_endian validates and sorts
 * the three field lists, adds placeholder pointers to IFD0, appends IFD0 and then the sub-IFDs,
 * and patches each pointer once its target's offset is known. Sorting must come before writing,
 * because the patch finds an entry by its index in the sorted list. value_to_big_endian prepares
 * values read from files of either byte order.
 */
#include "metadata/exif_writer.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vel::metadata {

namespace {

// Overwrites bytes that already exist; the buffer must have been resized to cover them. The same
// holds for put32.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

Result<void> check_fields(std::vector<TiffFieldBE>& fields, const char* ifd) {
    // TIFF wants entries in ascending tag order. Sorting changes the caller's list and also brings
    // equal tags together, so the duplicate test below need only look at the neighbour.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& f = fields[i];
        const std::uint32_t size = tiff_type_size(f.type);
        if (size == 0) return err(fmt::format("{} tag {} has unknown type {}", ifd, f.tag, f.type));
        // The product is taken in 64 bits: size 8 with count 0x20000000 would wrap to 0 in 32 bits
        // and match an empty value.
        if (std::uint64_t{size} * f.count != f.value.size())
            return err(fmt::format("{} tag {} holds {} bytes for {} values", ifd, f.tag, f.value.size(), f.count));
        if (i > 0 && fields[i - 1].tag == f.tag) return err(fmt::format("{} tag {} stands twice", ifd, f.tag));
    }
    // The entry count is stored in 16 bits.
    if (fields.size() > std::numeric_limits<std::uint16_t>::max())
        return err(fmt::format("{} has too many fields", ifd));
    return {};
}

// Appends one IFD at the end of `out` (word aligned), its out-of-line values
// right behind it. Returns the IFD's offset.
Result<std::uint32_t> append_ifd(Bytes& out, const std::vector<TiffFieldBE>& fields) {
    if (out.size() % 2) out.push_back(0);
    const std::size_t start = out.size();
    // A 2-byte count, 12 bytes per field and a 4-byte next-IFD offset. Two fields at start 8 take
    // 30 bytes, so their out-of-line values begin at 38.
    const std::size_t table = 2 + 12 * fields.size() + 4;
    std::size_t values = start + table;
    std::size_t extra = 0;
    // Values of up to 4 bytes sit inside their entry. Longer ones are rounded up to even, which
    // keeps each value offset even; the loop below must advance by the same amount.
    for (const auto& f : fields)
        if (f.value.size() > 4) extra += f.value.size() + (f.value.size() % 2);
    if (values + extra > std::numeric_limits<std::uint32_t>::max()) return err("EXIF data exceeds 4 GiB");
    // Zero filling supplies the pad bytes and the unused tail of short inline values.
    out.resize(values + extra, 0);
    put16(out, start, static_cast<std::uint32_t>(fields.size()));
    std::size_t entry = start + 2;
    for (const auto& f : fields) {
        put16(out, entry, f.tag);
        put16(out, entry + 2, f.type);
        put32(out, entry + 4, f.count);
        if (f.value.size() <= 4) {
            // Short values are left-justified in the 4-byte slot: a SHORT of 6 becomes 00 06 00
            // 00.
            std::copy(f.value.begin(), f.value.end(), out.begin() + static_cast<std::ptrdiff_t>(entry + 8));
        } else {
            put32(out, entry + 8, static_cast<std::uint32_t>(values));
            std::copy(f.value.begin(), f.value.end(), out.begin() + static_cast<std::ptrdiff_t>(values));
            values += f.value.size() + (f.value.size() % 2);
        }
        entry += 12;
    }
    put32(out, entry, 0);  // no next IFD
    return static_cast<std::uint32_t>(start);
}

TiffFieldBE pointer_field(std::uint16_t tag) {
    // Type 4 is LONG. The four zero bytes fit inside the entry, so the offset can be patched in
    // place later.
    return TiffFieldBE{tag, 4, 1, Bytes(4, 0)};
}

}  // namespace

std::uint32_t tiff_type_size(std::uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;   // BYTE ASCII SBYTE UNDEFINED
        case 3: case 8: return 2;                   // SHORT SSHORT
        case 4: case 9: case 11: case 13: return 4; // LONG SLONG FLOAT IFD
        case 5: case 10: case 12: return 8;         // RATIONAL SRATIONAL DOUBLE
        default: return 0;
    }
}

Result<Bytes> value_to_big_endian(std::uint16_t type, std::uint32_t count, Bytes value, bool little_endian) {
    std::uint32_t size = tiff_type_size(type);
    if (size == 0) return err(fmt::format("unknown TIFF type {}", type));
    if (std::uint64_t{size} * count != value.size()) return err("TIFF value size does not match its count");
    // Single-byte types have no byte order, and big-endian input is already in the wanted form.
    if (!little_endian || size == 1) return value;
    // Rationals are two 32-bit numbers, each swapped on its own.
    const std::uint32_t unit = (type == 5 || type == 10) ? 4 : size;
    for (std::size_t i = 0; i + unit <= value.size(); i += unit)
        std::reverse(value.begin() + static_cast<std::ptrdiff_t>(i),
                     value.begin() + static_cast<std::ptrdiff_t>(i + unit));
    return value;
}

Result<Bytes> write_exif_big_endian(std::vector<TiffFieldBE> ifd0, std::vector<TiffFieldBE> exif,
                                    std::vector<TiffFieldBE> gps) {
    // Pointers are added below, so one supplied by the caller would either stand twice or keep an
    // offset from another file.
    for (const auto& f : ifd0)
        if (f.tag == kTagExifIfd || f.tag == kTagGpsIfd) return err("IFD0 fields must not carry IFD pointers");
    VEL_CHECK(check_fields(exif, "Exif IFD"));
    VEL_CHECK(check_fields(gps, "GPS IFD"));
    if (!exif.empty()) ifd0.push_back(pointer_field(kTagExifIfd));
    if (!gps.empty()) ifd0.push_back(pointer_field(kTagGpsIfd));
    // IFD0 is checked after the pointers are appended, so that they are sorted into place with the
    // other tags.
    VEL_CHECK(check_fields(ifd0, "IFD0"));

    // Byte order mark, the number 42 and the offset of IFD0, which is 8, right behind this header.
    Bytes out = {'M', 'M', 0, 42, 0, 0, 0, 8};
    VEL_TRY(const std::uint32_t ifd0_at, append_ifd(out, ifd0));
    auto patch_pointer = [&](std::uint16_t tag, std::uint32_t target) {
        // Entry i starts at ifd0_at + 2 + 12 * i and its value slot lies 8 bytes further: with
        // IFD0 at 8, entry 1 is patched at 30.
        for (std::size_t i = 0; i < ifd0.size(); ++i)
            if (ifd0[i].tag == tag) put32(out, ifd0_at + 2 + 12 * i + 8, target);
    };
    if (!exif.empty()) {
        VEL_TRY(const std::uint32_t at, append_ifd(out, exif));
        patch_pointer(kTagExifIfd, at);
    }
    if (!gps.empty()) {
        VEL_TRY(const std::uint32_t at, append_ifd(out, gps));
        patch_pointer(kTagGpsIfd, at);
    }
    return out;
}

}  // namespace vel::metadata
