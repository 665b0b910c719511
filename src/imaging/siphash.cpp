/*
 * Hashes a byte stream by packing it into little-endian 64-bit words, mixing each full word into
 * four state words with one round, and closing with three more rounds over the remaining bytes and
 * the length.
 */
#include "imaging/siphash.h"

namespace vel::imaging {
namespace {

// b must lie in 1 to 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
}

}  // namespace

// Keys k0 = k1 = 0, so the initial state is the bare constants.
SipHasher13::SipHasher13()
    : v0_(0x736f6d6570736575ull), v1_(0x646f72616e646f6dull), v2_(0x6c7967656e657261ull),
      v3_(0x7465646279746573ull) {}

void SipHasher13::compress(std::uint64_t m) {
    v3_ ^= m;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
}

void SipHasher13::write_u8(std::uint8_t b) {
    tail_ |= std::uint64_t(b) << (8 * ntail_);
    ++length_;
    if (++ntail_ == 8) {
        compress(tail_);
        tail_ = 0;
        ntail_ = 0;
    }
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) write_u8(b);
}

void SipHasher13::write(std::string_view text) {
    for (char c : text) write_u8(static_cast<std::uint8_t>(c));
}

void SipHasher13::write_u64_le(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) write_u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Works on copies of the state, so more bytes may be written afterwards and finish called again.
std::uint64_t SipHasher13::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // At most 7 bytes are pending, so the top byte is free for the length modulo 256. After 10
    // bytes, two are pending and the top byte is 10.
    const std::uint64_t b = (length_ << 56) | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) {
    SipHasher13 h;
    h.write(bytes);
    return h.finish();
}

}  // namespace vel::imaging
