// Carrying a source JPEG's EXIF, ICC profile and XMP packet over into a newly
// encoded JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/result.h"
#include "metadata/jpeg_segments.h"

namespace vel::metadata {

// Namespace of the XMP basic schema; followed by a zero byte it is also the
// identifier that opens an XMP APP1 segment.
inline constexpr std::string_view kXmpNs = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::size_t kXmpIdentifierSize = kXmpNs.size() + 1;  // 29

struct PreservedMetadata {
    // The TIFF structure that follows "Exif\0\0" in its APP1 segment.
    std::optional<Bytes> exif;
    // The whole XMP APP1 payload: the 29-byte identifier, then the packet.
    std::optional<Bytes> xmp;
    // The ICC profile, reassembled from its APP2 chunks.
    std::optional<Bytes> icc_profile;

    bool empty() const { return !exif && !xmp && !icc_profile; }
};

// Never fails: input that is not a splittable JPEG gives all three absent.
PreservedMetadata extract_metadata(std::span<const std::uint8_t> jpeg);

// The EXIF block without its thumbnail: IFD0's link to IFD1 is set to 0 and
// IFD1 (with any IFD linked after it), its values and its thumbnail bytes
// are cut off when they end the block, otherwise overwritten with zeros.
// Nothing else moves or changes. A block without IFD1, or one that cannot
// be read, comes back as it is.
Bytes exif_without_thumbnail(Bytes exif);

// A new JPEG holding the given blocks in place of the file's own; the EXIF
// block goes in without its thumbnail, which shows the source's pixels and
// not the new ones. Fails when
// the input is not a JPEG the segment editor accepts, or when a block cannot
// be written without corrupting the file (too large for its segment, an
// insertion point behind the first scan).
Result<Bytes> inject_metadata(std::span<const std::uint8_t> jpeg, const PreservedMetadata& meta);

// Segment-list steps shared with the DNG enrichment. A refused step leaves
// the list unchanged.
bool is_exif_segment(const JpegSegment& s);
bool is_xmp_segment(const JpegSegment& s);
// Replaces every EXIF APP1 with one holding `exif`, at index 3.
Result<void> replace_exif_segment(std::vector<JpegSegment>& segments, const Bytes& exif);
// Replaces every XMP APP1 with one holding `xmp` (identifier included),
// directly after the first EXIF APP1, or at index 0 without one.
Result<void> replace_xmp_segment(std::vector<JpegSegment>& segments, const Bytes& xmp);

}  // namespace vel::metadata
