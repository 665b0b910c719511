/*
 * Copies camera metadata from a DNG into a JPEG made from it. enrich_dng_temp_jpeg splits the JPEG
 * into segments, adds EXIF from read_carried_exif and XMP found by a text search, then writes the
 * segments back. The EXIF path is strict: one unreadable entry gives up all the EXIF, while the
 * XMP is handled independently of it. A failure on the way falls back to the JPEG as it was given.
 */
#include "metadata/dng_enrich.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "dng_walk/tiff_reader.h"
#include "metadata/preserved_metadata.h"

namespace vel::metadata {

namespace {

// The Exif and GPS pointers are not in this list: write_exif_big_endian rejects them in IFD0 and
// makes its own with new offsets.
constexpr std::array<std::uint16_t, 7> kCarriedIfd0Tags = {271, 272, 274, 305, 306, 315, 33432};
constexpr std::uint16_t kTagMakerNote = 37500;

// Accepts both byte orders of the number 42 that follows the order mark.
bool is_tiff_header(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && ((b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42) ||
                             (b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0));
}


// The IFD at `offset`, every entry's value readable, or an error.
Result<tiff::Ifd> read_strict_ifd(const tiff::Reader& r, std::uint32_t offset, const char* name) {
    auto ifd = r.read_ifd(offset);
    if (!ifd) return err(fmt::format("{} at offset {} cannot be read", name, offset));
    // An IFD that holds fewer entries than it declares counts as damaged, so a partly read
    // directory is never carried over.
    if (ifd->entries.size() != ifd->declared_count)
        return err(fmt::format("{} declares {} entries but holds {}", name, ifd->declared_count, ifd->entries.size()));
    // Proves every value readable up front; big_endian_field dereferences value_bytes without a
    // check and relies on this.
    for (const auto& e : ifd->entries)
        if (!r.value_bytes(e)) return err(fmt::format("{} tag {} has an unreadable value", name, e.tag));
    return std::move(*ifd);
}

// Target of a sub-IFD pointer entry.
Result<std::uint32_t> pointer_target(const tiff::Reader& r, const tiff::Entry& e, const char* name) {
    if (e.count != 1 || !(e.type == tiff::kLong || e.type == tiff::kIfdType))
        return err(fmt::format("{} pointer has type {} and count {}", name, e.type, e.count));
    return r.field_u32(e);
}

// The entry must come from an IFD that passed read_strict_ifd, otherwise the dereference below may
// have nothing behind it.
Result<TiffFieldBE> big_endian_field(const tiff::Reader& r, const tiff::Entry& e) {
    const auto bytes = *r.value_bytes(e);
    VEL_TRY(Bytes value, value_to_big_endian(e.type, e.count, Bytes(bytes.begin(), bytes.end()),
                                             r.order() == tiff::ByteOrder::Little));
    return TiffFieldBE{e.tag, e.type, e.count, std::move(value)};
}

Result<std::vector<TiffFieldBE>> collect(const tiff::Reader& r, const tiff::Ifd& ifd,
                                         bool (*keep)(std::uint16_t)) {
    std::vector<TiffFieldBE> out;
    for (const auto& e : ifd.entries) {
        if (!keep(e.tag)) continue;
        VEL_TRY(auto f, big_endian_field(r, e));
        out.push_back(std::move(f));
    }
    return out;
}

// The XMP text of a DNG: its first x:xmpmeta element, tags included.
std::optional<std::string_view> find_xmp_text(std::span<const std::uint8_t> dng) {
    // Searches the raw bytes of the whole file rather than following a TIFF tag. The result is a
    // view into the DNG, so that buffer must outlive it.
    const std::string_view text(reinterpret_cast<const char*>(dng.data()), dng.size());
    constexpr std::string_view open = "<x:xmpmeta", close = "</x:xmpmeta>";
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find(close, start);
    if (end == std::string_view::npos) return std::nullopt;
    // The closing tag is 12 characters long and is included: start 100 and end 500 give a length
    // of 412.
    return text.substr(start, end + close.size() - start);
}

}  // namespace

Result<CarriedExif> read_carried_exif(std::span<const std::uint8_t> file) {
    std::span<const std::uint8_t> tiff_bytes = file;
    std::optional<Bytes> from_jpeg;
    if (!is_tiff_header(file)) {
        // Not a bare TIFF structure: the EXIF block of a JPEG container.
        from_jpeg = extract_metadata(file).exif;
        if (!from_jpeg) return err("no EXIF data found");
        // from_jpeg owns the extracted bytes and is declared at function level because the reader
        // works on this span until the return.
        tiff_bytes = *from_jpeg;
    }
    auto reader = tiff::Reader::open(tiff_bytes);
    if (!reader) return err("EXIF data has no valid TIFF header");
    const tiff::Reader& r = *reader;

    VEL_TRY(const tiff::Ifd ifd0, read_strict_ifd(r, r.first_ifd(), "IFD0"));
    // IFD1 is only checked. Nothing from it is carried, yet damage there fails the whole read.
    if (ifd0.next && *ifd0.next != 0) VEL_CHECK(read_strict_ifd(r, *ifd0.next, "IFD1"));

    CarriedExif out;
    VEL_TRY(out.ifd0, collect(r, ifd0, [](std::uint16_t tag) {
        return std::find(kCarriedIfd0Tags.begin(), kCarriedIfd0Tags.end(), tag) != kCarriedIfd0Tags.end();
    }));
    // A missing Exif pointer is no error; out.exif simply stays empty. The GPS pointer below is
    // treated the same way.
    if (const auto* e = ifd0.find(kTagExifIfd)) {
        VEL_TRY(const std::uint32_t at, pointer_target(r, *e, "Exif IFD"));
        VEL_TRY(const tiff::Ifd exif, read_strict_ifd(r, at, "Exif IFD"));
        if (const auto* interop = exif.find(kTagInteropIfd)) {
            VEL_TRY(const std::uint32_t iat, pointer_target(r, *interop, "Interoperability IFD"));
            // Read for validation only, like IFD1, since its fields are not carried.
            VEL_CHECK(read_strict_ifd(r, iat, "Interoperability IFD"));
        }
        // MakerNote holds offsets into the camera's own layout; the Interop
        // pointer would dangle, since that IFD is not written.
        VEL_TRY(out.exif, collect(r, exif, [](std::uint16_t tag) {
            return tag != kTagMakerNote && tag != kTagInteropIfd;
        }));
    }
    if (const auto* e = ifd0.find(kTagGpsIfd)) {
        VEL_TRY(const std::uint32_t at, pointer_target(r, *e, "GPS IFD"));
        VEL_TRY(const tiff::Ifd gps, read_strict_ifd(r, at, "GPS IFD"));
        VEL_TRY(out.gps, collect(r, gps, [](std::uint16_t) { return true; }));
    }
    return out;
}

DngEnrichedJpeg enrich_dng_temp_jpeg(Bytes dng, Bytes jpeg) {
    DngEnrichedJpeg result;
    auto parsed = parse_jpeg_segments(jpeg);
    if (!parsed) {
        // Without a segment list there is nothing to insert into, so the input goes back with both
        // flags false.
        result.jpeg = std::move(jpeg);
        return result;
    }
    auto& segments = *parsed;
    // xmp_text points into dng, which is why dng must stay unmoved and unchanged until the payload
    // has been copied.
    const auto xmp_text = find_xmp_text(dng);

    const bool has_exif = std::any_of(segments.begin(), segments.end(), is_exif_segment);
    // EXIF already in the JPEG wins and the DNG's is not even read. XMP has no such test: the
    // DNG's packet goes in whenever one was found.
    if (!has_exif) {
        auto carried = read_carried_exif(dng);
        // An empty set is skipped, as it would yield an EXIF block with no fields.
        if (carried && !carried->empty()) {
            auto tiff = write_exif_big_endian(std::move(carried->ifd0), std::move(carried->exif),
                                              std::move(carried->gps));
            if (tiff && replace_exif_segment(segments, *tiff).ok()) result.exif_added = true;
        }
    }
    if (xmp_text) {
        // An XMP segment's payload is the namespace string, a zero byte, then the packet text.
        Bytes payload(kXmpNs.begin(), kXmpNs.end());
        payload.push_back(0);
        payload.insert(payload.end(), xmp_text->begin(), xmp_text->end());
        if (replace_xmp_segment(segments, payload).ok()) result.xmp_added = true;
    }
    if (result.exif_added || result.xmp_added) {
        auto written = write_jpeg_segments(segments);
        if (written) {
            result.jpeg = std::move(written).value();
            return result;
        }
        // The original JPEG is returned from here, so flags set by the segment edits above must be
        // cleared to describe it truthfully.
        result.exif_added = result.xmp_added = false;
    }
    result.jpeg = std::move(jpeg);
    return result;
}

}  // namespace vel::metadata
