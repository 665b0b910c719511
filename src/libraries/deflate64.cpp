/*
 * Decompresses a Deflate64 stream held in memory into a string, up to a size limit. The run loop
 * reads a block header and hands over to the stored, fixed or dynamic handler; the last two supply
 * Huffman tables to a common symbol loop. The blocks share one bit reader and one output string,
 * which also serves as the history that back references copy from. The first failure ends the run,
 * and the output then keeps what was decoded so far.
 */
#include "libraries/deflate64.h"

#include <array>

namespace vel::libraries {
namespace {

constexpr int kMaxBits = 15;

struct BitReader {
    std::span<const std::uint8_t> in;
    size_t pos = 0;
    std::uint32_t buf = 0;
    int count = 0;
    bool overrun = false;

    // `n` bits, least significant first; 0 with `overrun` set past the end.
    std::uint32_t bits(int n) {
        // Bytes are loaded only as needed, so fewer than 8 bits are left over after a successful
        // call; stored() relies on this. From the byte 0xB5, bits(3) returns 5 and leaves the five
        // bits of 22.
        while (count < n) {
            if (pos >= in.size()) {
                overrun = true;
                return 0;
            }
            buf |= std::uint32_t(in[pos++]) << count;
            count += 8;
        }
        // Shifting a 32-bit value by 32 is undefined in C++, so that width has its own case here
        // and in the next line.
        const std::uint32_t v = n == 32 ? buf : (buf & ((1u << n) - 1));
        buf = n >= 32 ? 0 : buf >> n;
        count -= n;
        return v;
    }
};

// Canonical Huffman code as counts per length and symbols in code order.
struct Huffman {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 320> symbol{};
};

// False for an over-subscribed code. Incomplete codes are allowed (a single
// distance code is legal); decoding an unused pattern fails later.
bool build(Huffman& h, const std::uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
    // A code without symbols is accepted, and decode then returns -1 for it. A block of literals
    // alone may thus come with no distance code.
    if (h.count[0] == n) return true;
    // `left` is the number of codes still free at each length. Lengths 1, 2, 2 leave 1 and then 0;
    // lengths 1, 1, 1 give -1 and are refused.
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
    }
    // offs[len] is where the symbols of that length begin. Lengths {2, 1, 2} give the symbol order
    // 1, 0, 2: shorter codes first, equal lengths by symbol number.
    std::array<std::uint16_t, kMaxBits + 2> offs{};
    for (int len = 1; len < kMaxBits; ++len) offs[len + 1] = offs[len] + h.count[len];
    for (int i = 0; i < n; ++i)
        if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return true;
}

// The next symbol, or -1 for a pattern outside the code or data past the end.
int decode(BitReader& br, const Huffman& h) {
    // `first` is the lowest code of the current length and `index` the place of its symbol. In the
    // code with lengths {2, 1, 2}, the bits 1, 0 pass length 1, reach code 2 with `first` 2 and
    // `index` 1, and yield symbol 0.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        // Huffman codes arrive with their highest bit first, the reverse of what bits() does with
        // a wider read, so they are taken one bit at a time.
        code |= static_cast<int>(br.bits(1));
        if (br.overrun) return -1;
        const int count = h.count[len];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// Symbol 266 has index 9: base 13 and one extra bit, so length 13 or 14. The last entry is where
// Deflate64 departs from Deflate, with base 3 and 16 extra bits for lengths up to 65538.
constexpr std::array<std::uint16_t, 29> kLenBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLenExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last distance code reaches 49153 + 16383 = 65536, the full 64 KiB window of Deflate64.
constexpr std::array<std::uint32_t, 32> kDistBase{1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                                  49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                                  2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> kDistExtra{0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

class Inflater {
public:
    Inflater(std::span<const std::uint8_t> in, std::uint64_t max_out, std::string& out)
        : br_{in}, max_(max_out), out_(out) {}

    Inflate64Status run() {
        for (;;) {
            const std::uint32_t last = br_.bits(1);
            const std::uint32_t type = br_.bits(2);
            if (br_.overrun) return Inflate64Status::Damaged;
            Inflate64Status s;
            if (type == 0)
                s = stored();
            else if (type == 1)
                s = fixed();
            else if (type == 2)
                s = dynamic();
            else
                return Inflate64Status::Damaged;
            if (s != Inflate64Status::Ok) return s;
            // Input after the final block is not looked at and is no error.
            if (last) return Inflate64Status::Ok;
        }
    }

private:
    // The first test keeps the unsigned subtraction from wrapping, and comparing against the
    // remainder avoids a sum that could overflow.
    bool room(std::uint64_t n) const { return out_.size() <= max_ && max_ - out_.size() >= n; }

    Inflate64Status stored() {
        // Less than one byte is buffered here, so clearing the buffer drops just the padding bits
        // and `pos` already stands at the length field.
        br_.buf = 0;
        br_.count = 0;  // to a byte boundary
        const auto& in = br_.in;
        if (in.size() - br_.pos < 4) return Inflate64Status::Damaged;
        const unsigned len = in[br_.pos] | (in[br_.pos + 1] << 8);
        const unsigned nlen = in[br_.pos + 2] | (in[br_.pos + 3] << 8);
        br_.pos += 4;
        // The length is stored a second time with its bits inverted: 5 is followed by 0xFFFA.
        if (len != (~nlen & 0xFFFFu)) return Inflate64Status::Damaged;
        if (in.size() - br_.pos < len) return Inflate64Status::Damaged;
        if (!room(len)) return Inflate64Status::TooLarge;
        out_.append(reinterpret_cast<const char*>(in.data() + br_.pos), len);
        br_.pos += len;
        return Inflate64Status::Ok;
    }

    Inflate64Status codes(const Huffman& lit, const Huffman& dist) {
        for (;;) {
            const int sym = decode(br_, lit);
            if (sym < 0) return Inflate64Status::Damaged;
            if (sym < 256) {
                if (!room(1)) return Inflate64Status::TooLarge;
                out_.push_back(static_cast<char>(sym));
                continue;
            }
            if (sym == 256) return Inflate64Status::Ok;
            const int li = sym - 257;
            // The fixed table also has codes for symbols 286 and 287, which stand for no length
            // and are refused here.
            if (li >= 29) return Inflate64Status::Damaged;
            const std::uint64_t len = kLenBase[li] + br_.bits(kLenExtra[li]);
            const int ds = decode(br_, dist);
            if (ds < 0 || ds >= 32) return Inflate64Status::Damaged;
            const std::uint64_t d = kDistBase[ds] + br_.bits(kDistExtra[ds]);
            // `overrun` stays set once raised, so this one test covers the extra bits of both
            // length and distance. A distance beyond the output so far would point before its
            // start.
            if (br_.overrun || d > out_.size()) return Inflate64Status::Damaged;
            if (!room(len)) return Inflate64Status::TooLarge;
            const size_t from = out_.size() - d;
            // Source and target may overlap, so the copy goes byte by byte: with "ab" written,
            // distance 2 and length 5 append "ababa". Indexing stays valid when the string
            // reallocates.
            for (std::uint64_t k = 0; k < len; ++k) out_.push_back(out_[from + k]);
        }
    }

    Inflate64Status fixed() {
        // Built on first use and shared by later calls; C++ makes this initialization thread-safe.
        static const std::pair<Huffman, Huffman> tables = [] {
            std::array<std::uint8_t, 320> l{};
            int i = 0;
            for (; i < 144; ++i) l[i] = 8;
            for (; i < 256; ++i) l[i] = 9;
            for (; i < 280; ++i) l[i] = 7;
            for (; i < 288; ++i) l[i] = 8;
            std::pair<Huffman, Huffman> t;
            build(t.first, l.data(), 288);
            std::array<std::uint8_t, 32> d{};
            d.fill(5);
            build(t.second, d.data(), 32);
            return t;
        }();
        return codes(tables.first, tables.second);
    }

    Inflate64Status dynamic() {
        // The fields give 257 to 288 literal and length codes, 1 to 32 distance codes and 4 to 19
        // code lengths. At most 288 + 32 = 320 lengths follow, the size of the array.
        const int nlen = static_cast<int>(br_.bits(5)) + 257;
        const int ndist = static_cast<int>(br_.bits(5)) + 1;
        const int ncode = static_cast<int>(br_.bits(4)) + 4;
        if (br_.overrun || nlen > 288 || ndist > 32) return Inflate64Status::Damaged;
        static constexpr std::array<std::uint8_t, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::array<std::uint8_t, 320> lengths{};
        // Code lengths come in this fixed order and the list may stop early; those not sent stay
        // 0, meaning unused.
        for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<std::uint8_t>(br_.bits(3));
        if (br_.overrun) return Inflate64Status::Damaged;
        Huffman lencode, litcode, distcode;
        if (!build(lencode, lengths.data(), 19)) return Inflate64Status::Damaged;
        lengths.fill(0);
        int index = 0;
        // Both tables' lengths are read as one list, so a repeat may run from the literal part
        // into the distance part.
        while (index < nlen + ndist) {
            int sym = decode(br_, lencode);
            if (sym < 0) return Inflate64Status::Damaged;
            if (sym < 16) {
                lengths[index++] = static_cast<std::uint8_t>(sym);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (sym == 16) {
                if (index == 0) return Inflate64Status::Damaged;
                // Symbol 16 repeats the previous length 3 to 6 times, so it cannot come first. The
                // other two write zeros, 3 to 10 or 11 to 138 of them.
                value = lengths[index - 1];
                repeat = 3 + static_cast<int>(br_.bits(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(br_.bits(3));
            } else {
                repeat = 11 + static_cast<int>(br_.bits(7));
            }
            if (br_.overrun || index + repeat > nlen + ndist) return Inflate64Status::Damaged;
            while (repeat--) lengths[index++] = value;
        }
        if (lengths[256] == 0) return Inflate64Status::Damaged;  // no end-of-block code
        if (!build(litcode, lengths.data(), nlen)) return Inflate64Status::Damaged;
        if (!build(distcode, lengths.data() + nlen, ndist)) return Inflate64Status::Damaged;
        return codes(litcode, distcode);
    }

    BitReader br_;
    std::uint64_t max_;
    std::string& out_;
};

}  // namespace

Inflate64Status inflate64(std::span<const std::uint8_t> in, std::uint64_t max_out, std::string& out) {
    out.clear();
    return Inflater(in, max_out, out).run();
}

}  // namespace vel::libraries
