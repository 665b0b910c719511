#include "metadata/preserved_metadata.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace vel::metadata {

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::array<std::uint8_t, 12> kIccSignature = {'I', 'C', 'C', '_', 'P', 'R',
                                                         'O', 'F', 'I', 'L', 'E', 0};
constexpr std::size_t kIccChunkHeader = 14;
constexpr std::size_t kIccChunkData = 65519;
constexpr std::size_t kMaxIccChunks = 255;
// Where the EXIF segment and the ICC chunks go: behind the encoder's APP0,
// frame header and first quantisation table.
constexpr std::size_t kMetadataPosition = 3;

std::span<const std::uint8_t> xmp_identifier() {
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
    if (!image_data) room.limit = kept;
    return room;
}

Result<void> check_insert_position(const InsertRoom& room, std::size_t index, const char* what) {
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
        p.push_back(static_cast<std::uint8_t>(i + 1));
        p.push_back(static_cast<std::uint8_t>(chunks));
        p.insert(p.end(), icc.begin() + static_cast<std::ptrdiff_t>(from),
                 icc.begin() + static_cast<std::ptrdiff_t>(to));
        segments.insert(segments.begin() + kMetadataPosition, make_segment(kMarkerApp2, std::move(p)));
    }
    return {};
}

}  // namespace

bool is_exif_segment(const JpegSegment& s) {
    return s.marker == kMarkerApp1 && payload_starts_with(s, kExifHeader);
}

bool is_xmp_segment(const JpegSegment& s) {
    return s.marker == kMarkerApp1 && payload_starts_with(s, xmp_identifier());
}

Result<void> replace_exif_segment(std::vector<JpegSegment>& segments, const Bytes& exif) {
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
    if (xmp.size() > kMaxSegmentPayload)
        return err(fmt::format("XMP packet of {} bytes does not fit in one JPEG segment", xmp.size()));
    const InsertRoom room = insert_room(segments, is_xmp_segment);
    VEL_CHECK(check_insert_position(room, room.after_exif, "XMP"));
    remove_if(segments, is_xmp_segment);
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
        if (!meta.exif && is_exif_segment(s)) {
            meta.exif = Bytes(s.payload.begin() + kExifHeader.size(), s.payload.end());
        } else if (!meta.xmp && is_xmp_segment(s)) {
            meta.xmp = s.payload;
        } else if (is_icc_chunk(s) && s.payload.size() >= kIccChunkHeader) {
            icc.push_back(&s);
        }
    }
    if (!icc.empty()) {
        std::stable_sort(icc.begin(), icc.end(), [](const JpegSegment* a, const JpegSegment* b) {
            return a->payload[12] < b->payload[12];
        });
        Bytes profile;
        for (const auto* s : icc) profile.insert(profile.end(), s->payload.begin() + kIccChunkHeader, s->payload.end());
        meta.icc_profile = std::move(profile);
    }
    return meta;
}

Result<Bytes> inject_metadata(std::span<const std::uint8_t> jpeg, const PreservedMetadata& meta) {
    if (meta.empty()) return Bytes(jpeg.begin(), jpeg.end());
    VEL_TRY(auto segments, parse_jpeg_segments(jpeg));
    if (meta.exif) VEL_CHECK(replace_exif_segment(segments, *meta.exif));
    if (meta.icc_profile) VEL_CHECK(replace_icc_chunks(segments, *meta.icc_profile));
    if (meta.xmp) VEL_CHECK(replace_xmp_segment(segments, *meta.xmp));
    return write_jpeg_segments(segments);
}

}  // namespace vel::metadata
