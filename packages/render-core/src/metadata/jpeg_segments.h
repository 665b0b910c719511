// A small JPEG segment editor: splits a JPEG into its marker segments and
// writes a segment list back. Only the structure is read; the entropy-coded
// data travels with its scan segment untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"

namespace vel::metadata {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kMarkerApp0 = 0xE0;
inline constexpr std::uint8_t kMarkerApp1 = 0xE1;
inline constexpr std::uint8_t kMarkerApp2 = 0xE2;
inline constexpr std::uint8_t kMarkerSos = 0xDA;
inline constexpr std::uint8_t kMarkerEoi = 0xD9;

// The largest payload a length-carrying segment can hold (the length field
// counts itself and is 16 bits wide).
inline constexpr std::size_t kMaxSegmentPayload = 65533;

// Inputs beyond this are refused rather than split.
inline constexpr std::size_t kMaxJpegBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMaxSegments = 65536;

struct JpegSegment {
    std::uint8_t marker = 0;
    // Payload after the two length bytes; empty for markers without a length.
    Bytes payload;
    // SOS: the entropy-coded data that follows the header.
    // EOI: whatever the file holds after the end-of-image marker.
    Bytes trailing;

    bool has_length() const;
};

// The segments after the start-of-image marker, in file order.
Result<std::vector<JpegSegment>> parse_jpeg_segments(std::span<const std::uint8_t> bytes);

// Start-of-image marker, then each segment. Fails on a payload the length
// field cannot describe.
Result<Bytes> write_jpeg_segments(const std::vector<JpegSegment>& segments);

// True when the payload begins with the given bytes.
bool payload_starts_with(const JpegSegment& s, std::span<const std::uint8_t> prefix);

}  // namespace vel::metadata
