/*
 * Takes EXIF, XMP and ICC data out of one JPEG's segment list and puts them into another's.
 * Extraction gathers payloads from the parsed segments; injection parses the target, replaces one
 * kind of block after another, and writes the list back. EXIF first passes through a thumbnail
 * remover that marks which bytes belong to the primary image and which to the thumbnail
 * directories. EXIF has to be replaced before XMP, because XMP is placed behind the EXIF segment
 * it finds. Each replacement checks size and position before it removes anything.
 */
#include "metadata/preserved_metadata.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "dng_walk/tiff_reader.h"
#include "metadata/exif_tags.h"

namespace vel::metadata {

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::array<std::uint8_t, 12> kIccSignature = {'I', 'C', 'C', '_', 'P', 'R',
                                                         'O', 'F', 'I', 'L', 'E', 0};
// The 12 signature bytes plus one byte each for chunk number and chunk count. Together with
// kIccChunkData this makes 14 + 65519 = 65533, exactly kMaxSegmentPayload, so neither constant can
// grow alone.
constexpr std::size_t kIccChunkHeader = 14;
constexpr std::size_t kIccChunkData = 65519;
constexpr std::size_t kMaxIccChunks = 255;
// Where the EXIF segment and the ICC chunks go: behind the encoder's APP0,
// frame header and first quantisation table.
constexpr std::size_t kMetadataPosition = 3;

std::span<const std::uint8_t> xmp_identifier() {
    // The array is static so that the returned span stays valid. It is one byte longer than the
    // namespace and starts zeroed, which supplies the terminating zero of the identifier.
    static const auto id = [] {
        std::array<std::uint8_t, kXmpIdentifierSize> a{};
        std::copy(kXmpNs.begin(), kXmpNs.end(), a.begin());
        return a;
    }();
    return id;
}

bool is_icc_chunk(const JpegSegment& s) {
    return s.marker == kMarkerApp2 && payload_starts_with(s, kIccSignature);
}

// Where segments can go once those matching `removed` are gone: the number
// of remaining segments ahead of the image data, and the index just behind
// the first remaining EXIF APP1 (0 without one). Computed before anything is
// changed, so a refused insertion leaves the list as it was.
struct InsertRoom {
    std::size_t limit = 0;
    std::size_t after_exif = 0;
};

// Both results are indexes into the list as it will be after removal. For APP0, EXIF, DQT, SOF,
// DHT, SOS with XMP as the removed kind, `limit` is 5 and `after_exif` is 2; with EXIF removed
// they are 4 and 0. An EXIF segment behind the first scan yields an `after_exif` above `limit`,
// which check_insert_position then refuses.
InsertRoom insert_room(const std::vector<JpegSegment>& segments, bool (*removed)(const JpegSegment&)) {
    InsertRoom room;
    bool image_data = false, exif_seen = false;
    std::size_t kept = 0;
    for (const auto& s : segments) {
        if (removed(s)) continue;
        if (!image_data && (s.marker == kMarkerSos || s.marker == kMarkerEoi)) {
            image_data = true;
            room.limit = kept;
        }
        ++kept;
        if (!exif_seen && is_exif_segment(s) && s.payload.size() > 5) {
            exif_seen = true;
            room.after_exif = kept;
        }
    }
    // Without a scan or end-of-image marker, the whole list counts as lying ahead of the image
    // data.
    if (!image_data) room.limit = kept;
    return room;
}

Result<void> check_insert_position(const InsertRoom& room, std::size_t index, const char* what) {
    // An index equal to the limit is allowed: the new segment then lands directly in front of the
    // image data.
    if (index > room.limit)
        return err(fmt::format("cannot insert the {} segment at position {}: the JPEG has only {} segments "
                               "before its image data",
                               what, index, room.limit));
    return {};
}

void remove_if(std::vector<JpegSegment>& segments, bool (*pred)(const JpegSegment&)) {
    segments.erase(std::remove_if(segments.begin(), segments.end(), pred), segments.end());
}

JpegSegment make_segment(std::uint8_t marker, Bytes payload) {
    JpegSegment s;
    s.marker = marker;
    s.payload = std::move(payload);
    return s;
}

Result<void> replace_icc_chunks(std::vector<JpegSegment>& segments, const Bytes& icc) {
    // A profile of 100000 bytes gives 2 chunks, of 65519 and 34481 bytes. An exact multiple ends
    // with a chunk that has a header but no data, and an empty profile still gives one chunk.
    const std::size_t chunks = icc.size() / kIccChunkData + 1;
    if (chunks > kMaxIccChunks)
        return err(fmt::format("ICC profile of {} bytes needs {} chunks, more than the {} a JPEG can hold",
                               icc.size(), chunks, kMaxIccChunks));
    VEL_CHECK(check_insert_position(insert_room(segments, is_icc_chunk), kMetadataPosition, "ICC profile"));
    remove_if(segments, is_icc_chunk);
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t from = i * kIccChunkData;
        const std::size_t to = std::min(icc.size(), from + kIccChunkData);
        Bytes p;
        p.reserve(kIccChunkHeader + (to - from));
        p.insert(p.end(), kIccSignature.begin(), kIccSignature.end());
        // Chunk numbers start at 1. The limit of 255 chunks is what lets number and count fit in
        // one byte each.
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.push_back(static_cast<std::uint8_t>(chunks));
        p.insert(p.end(), icc.begin() + static_cast<std::ptrdiff_t>(from),
                 icc.begin() + static_cast<std::ptrdiff_t>(to));
        // Each chunk goes in at the same index and pushes the earlier ones back, so the highest
        // number comes first in the file. The order is carried by the number byte, by which
        // extract_metadata sorts.
        segments.insert(segments.begin() + kMetadataPosition, make_segment(kMarkerApp2, std::move(p)));
    }
    return {};
}

// Marks over the bytes of an EXIF block: what the primary image's
// directories use, and what belongs to the thumbnail. Ranges are counted in
// difference arrays, so crafted blocks of many overlapping values stay cheap.
class ByteMarks {
public:
    enum : std::uint8_t { kFree = 0, kThumbnail = 1, kKept = 2 };
    // The extra element gives a range that reaches the last byte a place for its closing -1.
    explicit ByteMarks(std::size_t n) : thumb_(n + 1, 0), kept_(n + 1, 0) {}
    void mark(std::uint64_t from, std::uint64_t len, std::uint8_t what) {
        const std::uint64_t n = thumb_.size() - 1;
        // Offsets and lengths come from the block itself, so a range starting past the end is
        // ignored and one running over it is clipped.
        if (from >= n || len == 0) return;
        const std::uint64_t to = std::min(n, from + len);
        auto& d = what == kKept ? kept_ : thumb_;
        // Only the two ends are recorded: marking 3 bytes from offset 2 adds 1 at 2 and subtracts
        // 1 at 5, and the running sum in resolve() is then positive for bytes 2 to 4.
        ++d[from];
        --d[to];
    }
    // Each byte's mark, kept winning over thumbnail.
    std::vector<std::uint8_t> resolve() const {
        const std::size_t n = thumb_.size() - 1;
        std::vector<std::uint8_t> out(n, kFree);
        std::int64_t t = 0, k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            t += thumb_[i];
            k += kept_[i];
            out[i] = k > 0 ? kKept : t > 0 ? kThumbnail : kFree;
        }
        return out;
    }

private:
    std::vector<std::int64_t> thumb_, kept_;
};

constexpr std::uint16_t kTagSubIfds = 330;
constexpr std::uint16_t kTagJpegOffset = 513;
constexpr std::uint16_t kTagJpegLength = 514;
constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;
// Directories followed on either side; real blocks hold a handful.
constexpr std::size_t kMaxMarkedIfds = 32;
constexpr std::uint32_t kMaxThumbnailStrips = 1024;

// Marks one IFD's entry table, link and out-of-line values.
void mark_ifd(const tiff::Reader& r, const tiff::Ifd& ifd, ByteMarks& marks, std::uint8_t what) {
    // A TIFF directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next
    // directory. With `declared_count` 10 that is 126 bytes.
    marks.mark(ifd.offset, 2 + 12ull * ifd.declared_count + 4, what);
    for (const auto& e : ifd.entries) {
        const std::uint64_t size = std::uint64_t(tiff::type_size(e.type)) * e.count;
        // A value of up to 4 bytes sits inside its entry, which the table mark already covers.
        // Three 2-byte values need 6 bytes, so the field holds an offset instead.
        if (size > 4) marks.mark(r.field_u32(e), size, what);
    }
}

// The primary image's directories: IFD0 and every directory reached from it
// through the Exif, GPS, Interoperability and SubIFDs pointers.
void mark_primary(const tiff::Reader& r, const tiff::Ifd& ifd0, ByteMarks& marks) {
    std::vector<std::uint32_t> todo;
    std::vector<std::uint32_t> seen{ifd0.offset};
    auto visit = [&](const tiff::Ifd& ifd) {
        mark_ifd(r, ifd, marks, ByteMarks::kKept);
        for (const auto& e : ifd.entries) {
            if (e.tag == kTagExifIfd || e.tag == kTagGpsIfd || e.tag == kTagInteropIfd) {
                if (auto at = r.pointer_at(e)) todo.push_back(*at);
            } else if (e.tag == kTagSubIfds) {
                // At most 8 pointers are taken from one entry, which bounds the work for a huge
                // count.
                for (std::uint32_t i = 0; i < std::min<std::uint32_t>(e.count, 8); ++i)
                    if (auto v = r.unsigned_at(e, i); v && *v != 0) todo.push_back(*v);
            }
        }
    };
    visit(ifd0);
    // `seen` starts with IFD0 and stops both loops between directories and long walks. An address
    // is recorded before it is read, so an unreadable directory is not tried again.
    while (!todo.empty() && seen.size() < kMaxMarkedIfds) {
        const std::uint32_t at = todo.back();
        todo.pop_back();
        if (std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
        seen.push_back(at);
        if (auto ifd = r.read_ifd(at)) visit(*ifd);
    }
}

std::optional<std::uint32_t> first_value(const tiff::Reader& r, const tiff::Ifd& ifd, std::uint16_t tag) {
    const auto* e = ifd.find(tag);
    if (!e) return std::nullopt;
    return r.unsigned_at(*e, 0);
}

// A thumbnail directory: its table, values and the picture it points to,
// as one JPEG or as strips.
void mark_thumbnail(const tiff::Reader& r, const tiff::Ifd& ifd, ByteMarks& marks) {
    mark_ifd(r, ifd, marks, ByteMarks::kThumbnail);
    const auto off = first_value(r, ifd, kTagJpegOffset);
    const auto len = first_value(r, ifd, kTagJpegLength);
    if (off && len) marks.mark(*off, *len, ByteMarks::kThumbnail);
    const auto* so = ifd.find(kTagStripOffsets);
    const auto* sc = ifd.find(kTagStripByteCounts);
    if (so && sc) {
        // Offsets and byte counts are paired by index, so only as many strips are marked as both
        // entries have.
        const std::uint32_t n = std::min({so->count, sc->count, kMaxThumbnailStrips});
        for (std::uint32_t i = 0; i < n; ++i) {
            auto o = r.unsigned_at(*so, i);
            auto l = r.unsigned_at(*sc, i);
            if (o && l) marks.mark(*o, *l, ByteMarks::kThumbnail);
        }
    }
}

}  // namespace

// Follows the links from IFD0, marks those directories as thumbnail and everything the primary
// image reaches as kept, then trims, blanks and unlinks according to the marks. The first 8 bytes,
// the TIFF header, are marked as kept too.
Bytes exif_without_thumbnail(Bytes exif) {
    std::size_t cut = exif.size();
    {
        auto reader = tiff::Reader::open(exif);
        if (!reader) return exif;
        const tiff::Reader& r = *reader;
        const auto ifd0 = r.read_ifd(r.first_ifd());
        if (!ifd0 || !ifd0->next || *ifd0->next == 0) return exif;

        ByteMarks marks(exif.size());
        std::vector<std::uint32_t> chain;
        for (std::uint32_t at = *ifd0->next; at != 0 && chain.size() < kMaxMarkedIfds;) {
            // A link back to IFD0 or to a directory already visited would loop, so the walk ends
            // there; the marks made so far still count.
            if (at == ifd0->offset || std::find(chain.begin(), chain.end(), at) != chain.end()) break;
            chain.push_back(at);
            const auto ifd = r.read_ifd(at);
            if (!ifd) break;
            mark_thumbnail(r, *ifd, marks);
            at = ifd->next.value_or(0);
        }
        // What the primary image uses is never touched, even where a damaged
        // block lets the thumbnail overlap it.
        marks.mark(0, 8, ByteMarks::kKept);
        mark_primary(r, *ifd0, marks);

        const auto mark = marks.resolve();
        // Thumbnail bytes at the end go, with the odd byte that aligned them.
        while (cut > 8) {
            // Take 1000 bytes with a thumbnail at 700 to 998, a zero pad at 999 and a kept byte at
            // 699. The pad goes because a thumbnail byte precedes it, then `cut` drops to 700 and
            // stops.
            const auto m = mark[cut - 1];
            if (m == ByteMarks::kThumbnail) {
                --cut;
            } else if (m == ByteMarks::kFree && exif[cut - 1] == 0 && cut > 9 &&
                       mark[cut - 2] == ByteMarks::kThumbnail) {
                --cut;
            } else {
                break;
            }
        }
        // Thumbnail bytes with kept data behind them are blanked in place: TIFF offsets count from
        // the start of the block, so closing the gap would make later ones point at the wrong
        // bytes.
        for (std::size_t i = 0; i < cut; ++i)
            if (mark[i] == ByteMarks::kThumbnail) exif[i] = 0;
        // IFD0's link: zero in either byte order.
        const std::uint64_t link = ifd0->offset + 2 + 12ull * ifd0->declared_count;
        // With IFD0 at offset 8 and 10 entries the link is at 8 + 2 + 120 = 130, so bytes 130 to
        // 133 are cleared.
        for (std::uint64_t i = link; i < link + 4 && i < cut; ++i) exif[i] = 0;
    }
    exif.resize(cut);
    return exif;
}

bool is_exif_segment(const JpegSegment& s) {
    return s.marker == kMarkerApp1 && payload_starts_with(s, kExifHeader);
}

bool is_xmp_segment(const JpegSegment& s) {
    return s.marker == kMarkerApp1 && payload_starts_with(s, xmp_identifier());
}

Result<void> replace_exif_segment(std::vector<JpegSegment>& segments, const Bytes& exif) {
    // The 6-byte header shares the segment, which leaves 65533 - 6 = 65527 bytes for the block.
    if (exif.size() > kMaxSegmentPayload - kExifHeader.size())
        return err(fmt::format("EXIF block of {} bytes does not fit in one JPEG segment", exif.size()));
    VEL_CHECK(check_insert_position(insert_room(segments, is_exif_segment), kMetadataPosition, "EXIF"));
    remove_if(segments, is_exif_segment);
    Bytes p;
    p.reserve(kExifHeader.size() + exif.size());
    p.insert(p.end(), kExifHeader.begin(), kExifHeader.end());
    p.insert(p.end(), exif.begin(), exif.end());
    segments.insert(segments.begin() + kMetadataPosition, make_segment(kMarkerApp1, std::move(p)));
    return {};
}

Result<void> replace_xmp_segment(std::vector<JpegSegment>& segments, const Bytes& xmp) {
    // `xmp` already contains its identifier, so nothing is subtracted from the limit here.
    if (xmp.size() > kMaxSegmentPayload)
        return err(fmt::format("XMP packet of {} bytes does not fit in one JPEG segment", xmp.size()));
    const InsertRoom room = insert_room(segments, is_xmp_segment);
    VEL_CHECK(check_insert_position(room, room.after_exif, "XMP"));
    remove_if(segments, is_xmp_segment);
    // Still correct after the removal, because insert_room left the XMP segments out of its count.
    const std::size_t at = room.after_exif;
    segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(at), make_segment(kMarkerApp1, xmp));
    return {};
}

PreservedMetadata extract_metadata(std::span<const std::uint8_t> jpeg) {
    PreservedMetadata meta;
    auto parsed = parse_jpeg_segments(jpeg);
    if (!parsed) return meta;
    std::vector<const JpegSegment*> icc;
    for (const auto& s : *parsed) {
        // The first EXIF and the first XMP segment win; later ones are skipped.
        if (!meta.exif && is_exif_segment(s)) {
            meta.exif = Bytes(s.payload.begin() + kExifHeader.size(), s.payload.end());
        } else if (!meta.xmp && is_xmp_segment(s)) {
            meta.xmp = s.payload;
        } else if (is_icc_chunk(s) && s.payload.size() >= kIccChunkHeader) {
            // The pointers refer into `parsed`, which must stay alive and unchanged until the
            // profile has been joined.
            icc.push_back(&s);
        }
    }
    if (!icc.empty()) {
        std::stable_sort(icc.begin(), icc.end(), [](const JpegSegment* a, const JpegSegment* b) {
            // Byte 12 is the chunk number, right behind the 12-byte signature. The stable sort
            // keeps file order for chunks that share a number.
            return a->payload[12] < b->payload[12];
        });
        Bytes profile;
        for (const auto* s : icc) profile.insert(profile.end(), s->payload.begin() + kIccChunkHeader, s->payload.end());
        meta.icc_profile = std::move(profile);
    }
    return meta;
}

Result<Bytes> inject_metadata(std::span<const std::uint8_t> jpeg, const PreservedMetadata& meta) {
    // Returns a copy without parsing, so with nothing to inject even input that is not a JPEG
    // succeeds.
    if (meta.empty()) return Bytes(jpeg.begin(), jpeg.end());
    VEL_TRY(auto segments, parse_jpeg_segments(jpeg));
    // EXIF goes to index 3, the ICC chunks then go in at 3 and push it back, and XMP follows EXIF.
    // With all three present the order is ICC, EXIF, XMP. The thumbnail is gone before the size
    // check, so a block that is too large only because of it still fits.
    if (meta.exif) VEL_CHECK(replace_exif_segment(segments, exif_without_thumbnail(*meta.exif)));
    if (meta.icc_profile) VEL_CHECK(replace_icc_chunks(segments, *meta.icc_profile));
    if (meta.xmp) VEL_CHECK(replace_xmp_segment(segments, *meta.xmp));
    return write_jpeg_segments(segments);
}

}  // namespace vel::metadata
