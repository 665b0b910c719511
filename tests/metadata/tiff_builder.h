// Builds small TIFF/DNG byte streams for tests, in either byte order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vel::testing {

struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;       // LONG-like field, or the first SHORT
    std::uint16_t second = 0;  // second SHORT of the field
};

class TiffBuilder {
public:
    explicit TiffBuilder(bool big_endian) : big_(big_endian) {
        if (big_) {
            put8('M'), put8('M'), put16(42);
        } else {
            put8('I'), put8('I'), put16(42);
        }
        put32(0);  // first IFD, set by set_first_ifd
    }

    std::size_t pos() const { return out_.size(); }
    std::vector<std::uint8_t>& bytes() { return out_; }

    void put8(std::uint8_t v) { out_.push_back(v); }
    void put16(std::uint16_t v) {
        if (big_) out_.push_back(std::uint8_t(v >> 8)), out_.push_back(std::uint8_t(v));
        else out_.push_back(std::uint8_t(v)), out_.push_back(std::uint8_t(v >> 8));
    }
    void put32(std::uint32_t v) {
        if (big_) put16(std::uint16_t(v >> 16)), put16(std::uint16_t(v));
        else put16(std::uint16_t(v)), put16(std::uint16_t(v >> 16));
    }
    void set32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big_ ? 24 - 8 * i : 8 * i;
            out_[at + i] = std::uint8_t(v >> shift);
        }
    }
    void append(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void set_first_ifd(std::uint32_t o) { set32(4, o); }

    // Writes an IFD here; returns its offset. `next_at` receives the position
    // of its next-IFD field so a later IFD can be linked.
    std::uint32_t ifd(const std::vector<TiffEntry>& entries, std::size_t* next_at = nullptr,
                      std::uint16_t declared = 0) {
        const auto at = static_cast<std::uint32_t>(pos());
        put16(declared ? declared : std::uint16_t(entries.size()));
        for (const auto& e : entries) {
            put16(e.tag), put16(e.type), put32(e.count);
            if (e.type == 3 && e.count <= 2) put16(std::uint16_t(e.value)), put16(e.second);
            else put32(e.value);
        }
        if (next_at) *next_at = pos();
        put32(0);
        return at;
    }

private:
    bool big_;
    std::vector<std::uint8_t> out_;
};

// A minimal JPEG header: SOI, an APP0-sized filler, a frame header with the
// given marker and size, EOI.
inline std::vector<std::uint8_t> jpeg_header(std::uint16_t w, std::uint16_t h,
                                             std::uint8_t sof = 0xC0) {
    return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'x', 'x', 0xFF, sof, 0x00, 0x0B, 0x08,
            std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(w >> 8), std::uint8_t(w),
            0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
}

}  // namespace vel::testing
