// Big-endian reads of outside bytes (font tables, file headers) that check
// every range: a read past the end answers nothing, never out of bounds, so a
// damaged or truncated structure reads as absent or short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vel {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> d) : d_(d) {}
    std::optional<std::uint8_t> u8(std::size_t at) const {
        if (at >= d_.size()) return std::nullopt;
        return d_[at];
    }
    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (at > d_.size() || d_.size() - at < 2) return std::nullopt;
        return static_cast<std::uint16_t>((d_[at] << 8) | d_[at + 1]);
    }
    std::optional<std::int16_t> i16(std::size_t at) const {
        auto v = u16(at);
        if (!v) return std::nullopt;
        return static_cast<std::int16_t>(*v);
    }
    std::optional<std::uint32_t> u32(std::size_t at) const {
        if (at > d_.size() || d_.size() - at < 4) return std::nullopt;
        return (static_cast<std::uint32_t>(d_[at]) << 24) | (static_cast<std::uint32_t>(d_[at + 1]) << 16) |
               (static_cast<std::uint32_t>(d_[at + 2]) << 8) | d_[at + 3];
    }
    // The `len` bytes at `at`; nothing when they run past the end.
    std::optional<std::span<const std::uint8_t>> sub(std::size_t at, std::size_t len) const {
        if (at > d_.size() || d_.size() - at < len) return std::nullopt;
        return d_.subspan(at, len);
    }
    std::size_t size() const { return d_.size(); }
    std::span<const std::uint8_t> bytes() const { return d_; }

private:
    std::span<const std::uint8_t> d_;
};

// Single reads, for code that reads a field or two of a table.
inline std::optional<std::uint16_t> be_u16(std::span<const std::uint8_t> d, std::size_t at) {
    return ByteReader(d).u16(at);
}
inline std::optional<std::int16_t> be_i16(std::span<const std::uint8_t> d, std::size_t at) {
    return ByteReader(d).i16(at);
}
inline std::optional<std::uint32_t> be_u32(std::span<const std::uint8_t> d, std::size_t at) {
    return ByteReader(d).u32(at);
}

}  // namespace vel
