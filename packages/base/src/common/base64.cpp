/*
 * Turns bytes into Base64 text three at a time, and text back into bytes through a reverse table
 * built from the same alphabet at compile time. The decoder checks symbols, then length and
 * padding, before it unpacks a single bit, so the unpacking loop can trust each table entry. Bits
 * left over at the end are checked last, and any fault returns an error instead of partial output.
 */
#include "common/base64.h"

#include <array>

#include <fmt/format.h>

namespace vel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_table() {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    // Stops at 64 so that the literal's closing NUL keeps its -1 and is refused as a symbol.
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr auto kTable = make_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> b) {
    std::string out;
    out.reserve((b.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= b.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(b[i]) << 16) | (std::uint32_t(b[i + 1]) << 8) | b[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = b.size() - i;
    // One byte fills two symbols, the second padded with four zero bits: "M" (0x4D) gives 19 and
    // 16, so "TQ==".
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(b[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(b[i]) << 16) | (std::uint32_t(b[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> base64_decode_strict(std::string_view s) {
    // Data symbols run up to the first "="; only "=" may follow.
    std::size_t data_len = s.find('=');
    if (data_len == std::string_view::npos) data_len = s.size();
    for (std::size_t i = 0; i < data_len; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (kTable[c] < 0) return err(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    for (std::size_t i = data_len; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '=') return err(fmt::format("Invalid symbol {}, offset {}.", c, i));
    }
    const std::size_t rem = data_len % 4;
    // A lone symbol carries six bits, too few for a byte.
    if (rem == 1) return err(fmt::format("Invalid input length: {}", data_len));
    const std::size_t pad = s.size() - data_len;
    // The outer modulo turns 4 into 0 for whole groups; remainders 2 and 3 need two and one "=".
    if (pad != (4 - rem) % 4) return err("Invalid padding");

    std::vector<std::uint8_t> out;
    out.reserve(data_len / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_len; ++i) {
        acc = (acc << 6) | std::uint32_t(kTable[static_cast<unsigned char>(s[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            // Keeps only the unused bits, at most six, so acc cannot overflow on long input.
            acc &= (1u << bits) - 1;
        }
    }
    // "TR==" leaves 0001 after its byte and is refused, so only "TQ==" decodes to "M". Empty input
    // leaves acc at zero and never reaches the index below.
    if (acc != 0) {
        const auto c = static_cast<unsigned char>(s[data_len - 1]);
        return err(fmt::format("Invalid last symbol {}, offset {}.", c, data_len - 1));
    }
    return out;
}

}  // namespace vel
