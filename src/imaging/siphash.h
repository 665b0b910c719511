// SipHash-1-3 with both key words zero: the cache key of derived images and
// the content identifiers of the asset library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vel::imaging {

// Streaming form: the input may be fed in pieces; the result depends only on
// the concatenated bytes.
class SipHasher13 {
public:
    SipHasher13();
    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    void write_u64_le(std::uint64_t v);
    void write_u8(std::uint8_t v);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t m);
    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // pending bytes, little-endian
    unsigned ntail_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

}  // namespace vel::imaging
