/*
 * Prepares text for the SVG documents: escapes it for XML, measures it in UTF-16 units and
 * rewrites a font family list as an attribute value. css_family_attr does the most work, trimming
 * each item by whole code points, leaving generic names bare and passing other names through
 * xml_escape inside single quotes. Input is taken as UTF-8, and malformed bytes are stepped over
 * one at a time instead of being rejected.
 */
#include "svg_overlay/xml_escape.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vel::svg_overlay {

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // XML 1.0 does not allow these control characters even in escaped form, so they are
        // dropped.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF are EF BF BE / EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            // Skips two bytes here and the third through the loop's own increment.
            i += 2;
            continue;
        }
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // Bytes of multi-byte characters pass through unchanged, so the UTF-8 stays intact.
            default: out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// "aé😀" has seven bytes and gives 1 + 1 + 2 = 4.
size_t utf16_length(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        n += c >= 0xF0 ? 2 : 1;            // four-byte sequences are surrogate pairs
    }
    return n;
}

namespace {

// Decodes the code point starting at `i` (UTF-8; a malformed byte counts as itself).
char32_t decode_at(std::string_view s, size_t i, size_t& len) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t need = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence that runs past the end is read as a single byte, so the caller never steps
    // outside the view.
    if (i + need > s.size()) need = 1;
    len = need;
    if (need == 1) return c;
    // Masks off the length bits. For C2 A0, need is 2, the mask is 0x1F and the lead byte leaves
    // 2, so the result is 2 * 64 + 0x20 = 0xA0, the no-break space.
    char32_t cp = c & (0x7F >> need);
    for (size_t k = 1; k < need; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

template <class Pred>
std::string_view trim_if(std::string_view s, Pred pred) {
    size_t len = 0;
    while (!s.empty()) {
        char32_t cp = decode_at(s, 0, len);
        if (!pred(cp)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // Step back to the start of the last code point.
        size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4) --start;
        char32_t cp = decode_at(s, start, len);
        // Decoding forward from start must land exactly on the end, or the bytes are not one whole
        // character.
        if (start + len != s.size()) {  // malformed tail: treat the last byte alone
            start = s.size() - 1;
            cp = static_cast<unsigned char>(s[start]);
        }
        if (!pred(cp)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

bool is_generic(std::string_view item) {
    static constexpr std::array<std::string_view, 5> generics = {"serif", "sans-serif", "monospace", "cursive",
                                                                 "fantasy"};
    std::string lower(item);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (auto g : generics)
        if (lower == g) return true;
    return false;
}

}  // namespace

// Inter 24pt, "Lora", serif becomes 'Inter 24pt', 'Lora', serif. Generic names must stay unquoted,
// because CSS reads a quoted one as the name of a real font.
std::string css_family_attr(std::string_view families) {
    std::vector<std::string> items;
    size_t start = 0;
    // Equality lets the empty item after a trailing comma through, where it is skipped. The last
    // item sets start to size + 1, which ends the loop.
    while (start <= families.size()) {
        size_t comma = families.find(',', start);
        if (comma == std::string_view::npos) comma = families.size();
        std::string_view item = families.substr(start, comma - start);
        item = trim_if(item, is_white_space);
        item = trim_if(item, [](char32_t c) { return c == '"' || c == '\''; });
        // Trims again for spaces that stood inside the quotes.
        item = trim_if(item, is_white_space);
        if (!item.empty()) {
            if (is_generic(item)) {
                items.emplace_back(item);
            } else {
                std::string bare;
                // Quotes left inside the name are removed, since one would end the quoted name
                // early.
                for (char ch : item)
                    if (ch != '"' && ch != '\'') bare.push_back(ch);
                items.push_back("'" + xml_escape(bare) + "'");
            }
        }
        start = comma + 1;
    }
    // An empty list, or one of only commas, spaces and quotes, still yields a usable family.
    if (items.empty()) return "sans-serif";
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out;
}

}  // namespace vel::svg_overlay
