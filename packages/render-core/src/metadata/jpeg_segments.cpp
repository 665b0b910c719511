/*
 * Splits a JPEG byte buffer into a flat list of marker segments and turns such a list back into
 * bytes. The parser walks from marker to marker, copies each payload by its declared length, and
 * after a scan header uses scan_end to find where the compressed data stops. The start-of-image
 * marker is checked but not stored, so the writer emits it itself. Fill bytes ahead of a marker
 * outside scan data are dropped, so a round trip can be shorter than its input.
 */
#include "metadata/jpeg_segments.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace vel::metadata {

namespace {

// Markers that stand alone, without a length field.
bool is_standalone(std::uint8_t m) {
    // The range takes in 0xD8 and 0xD9 as well as the restart markers, so an end-of-image segment
    // is written without a length field.
    return m == 0x01 || (m >= 0xD0 && m <= 0xD9);
}

bool is_restart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }

// End of the entropy-coded data starting at `from`: the offset of the 0xFF
// that begins the next real marker (fill bytes before it stay with the data),
// or the end of the input when the scan runs to the end of the file.
std::size_t scan_end(std::span<const std::uint8_t> b, std::size_t from) {
    std::size_t i = from;
    while (true) {
        const auto* p = static_cast<const std::uint8_t*>(std::memchr(b.data() + i, 0xFF, b.size() - i));
        if (!p) return b.size();
        std::size_t ff = static_cast<std::size_t>(p - b.data());
        std::size_t j = ff + 1;
        while (j < b.size() && b[j] == 0xFF) ++j;
        if (j >= b.size()) return b.size();
        // FF 00 is a stuffed data byte and a restart marker belongs to the scan, so the search
        // resumes behind either. For 12 FF 00 34 FF FF D9 it skips the pair at offset 1 and
        // returns 5, leaving the fill byte at 4 in the data.
        if (b[j] == 0x00 || is_restart(b[j])) {
            i = j + 1;
            continue;
        }
        return j - 1;
    }
}

}  // namespace

bool JpegSegment::has_length() const { return !is_standalone(marker); }

bool payload_starts_with(const JpegSegment& s, std::span<const std::uint8_t> prefix) {
    return s.payload.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.payload.begin());
}

Result<std::vector<JpegSegment>> parse_jpeg_segments(std::span<const std::uint8_t> b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return err("not a JPEG file (no start-of-image marker)");
    if (b.size() > kMaxJpegBytes) return err("JPEG file is too large to edit");
    std::vector<JpegSegment> out;
    std::size_t pos = 2;
    while (true) {
        if (pos >= b.size()) {
            // Ending right after a scan's data is a truncated image that
            // decoders still read; ending anywhere else is broken structure.
            if (!out.empty() && out.back().marker == kMarkerSos) return out;
            return err("JPEG file ends before its end-of-image marker");
        }
        if (b[pos] != 0xFF)
            return err(fmt::format("JPEG marker expected at byte {}, found 0x{:02X}", pos, b[pos]));
        while (pos < b.size() && b[pos] == 0xFF) ++pos;  // fill bytes
        if (pos >= b.size()) return err("JPEG file ends inside a marker");
        const std::uint8_t m = b[pos++];
        if (m == 0x00 || m == 0xD8)
            return err(fmt::format("invalid JPEG marker 0x{:02X} at byte {}", m, pos - 1));
        // Checked before the push, so a list of exactly kMaxSegments is still accepted.
        if (out.size() >= kMaxSegments) return err("JPEG file has too many segments");
        JpegSegment seg;
        seg.marker = m;
        if (m == kMarkerEoi) {
            seg.trailing.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.end());
            out.push_back(std::move(seg));
            return out;
        }
        if (!is_standalone(m)) {
            if (b.size() - pos < 2) return err(fmt::format("JPEG segment 0x{:02X} is truncated", m));
            // Big-endian, and the length counts its own two bytes: 00 10 means 16, which gives 14
            // payload bytes and moves `pos` by 16.
            const std::size_t len = (std::size_t{b[pos]} << 8) | b[pos + 1];
            if (len < 2) return err(fmt::format("JPEG segment 0x{:02X} has an invalid length {}", m, len));
            // `pos` never exceeds the size here, so subtracting cannot wrap.
            if (b.size() - pos < len) return err(fmt::format("JPEG segment 0x{:02X} is truncated", m));
            seg.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                               b.begin() + static_cast<std::ptrdiff_t>(pos + len));
            pos += len;
            if (m == kMarkerSos) {
                const std::size_t end = scan_end(b, pos);
                seg.trailing.assign(b.begin() + static_cast<std::ptrdiff_t>(pos),
                                    b.begin() + static_cast<std::ptrdiff_t>(end));
                // `end` is the input's end or an 0xFF, which is what the next pass expects; a file
                // with several scans gets one segment per scan.
                pos = end;
            }
        }
        out.push_back(std::move(seg));
    }
}

Result<Bytes> write_jpeg_segments(const std::vector<JpegSegment>& segments) {
    std::size_t total = 2;
    for (const auto& s : segments) {
        if (s.has_length() && s.payload.size() > kMaxSegmentPayload)
            return err(fmt::format("JPEG segment 0x{:02X} payload of {} bytes exceeds the {} byte limit", s.marker,
                                   s.payload.size(), kMaxSegmentPayload));
        // The 4 covers marker and length field; for markers without a length it merely reserves
        // two bytes too many.
        total += 4 + s.payload.size() + s.trailing.size();
    }
    Bytes out;
    out.reserve(total);
    out.push_back(0xFF);
    out.push_back(0xD8);
    for (const auto& s : segments) {
        out.push_back(0xFF);
        out.push_back(s.marker);
        if (s.has_length()) {
            // The payload check above keeps this within 16 bits: 65533 + 2 = 65535.
            const std::size_t len = s.payload.size() + 2;
            out.push_back(static_cast<std::uint8_t>(len >> 8));
            out.push_back(static_cast<std::uint8_t>(len & 0xFF));
            out.insert(out.end(), s.payload.begin(), s.payload.end());
        }
        out.insert(out.end(), s.trailing.begin(), s.trailing.end());
    }
    return out;
}

}  // namespace vel::metadata
