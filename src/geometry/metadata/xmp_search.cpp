/*
 * Searches raw bytes for keyed values by looking outwards from colons, then turns the captured
 * text into numbers, flags and GPS coordinates. Constructing an XmpSearch does the whole search:
 * for_each_colon yields candidates, run checks the local name and then the prefix around each, and
 * consider stores captures as views into the text. The reading methods work from those captures
 * alone, so their order does not matter. For input read in pieces, XmpKeyScan lists candidate
 * colons with the same loop, and fill_missing_from merges searches of separate windows. The
 * open_front_, open_back_ and complete_ flags track whether a window's edge could have changed an
 * answer.
 */
#include "geometry/metadata/xmp_search.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel::metadata {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The bounds test comes first because the sizes are unsigned: with pos past the end, text.size() -
// pos would wrap to a huge number and let memcmp read outside the text.
bool starts_with_at(std::string_view text, std::size_t pos, std::string_view what) {
    return pos <= text.size() && text.size() - pos >= what.size() &&
           std::memcmp(text.data() + pos, what.data(), what.size()) == 0;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Length of the Unicode white-space character ending (back) or starting
// (front) `text`, 0 when there is none.
std::size_t white_space_at(std::string_view t, bool front) {
    if (t.empty()) return 0;
    const unsigned char c = front ? t.front() : t.back();
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    // Multi-byte White_Space: U+0085, U+00A0, U+1680, U+2000..U+200A,
    // U+2028, U+2029, U+202F, U+205F, U+3000.
    static const char* const kMulti[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
        "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const char* m : kMulti) {
        const std::string_view s(m);
        if (front ? t.starts_with(s) : t.ends_with(s)) return s.size();
    }
    return 0;
}

// Digits of a plain decimal, then parsed; used for the coordinate parts.
std::optional<double> decimal_digits(std::string_view t, std::size_t& i) {
    // On success i ends just past the number, so the caller can go on with the separator found
    // there. When no digit stands at i, it is left where it was.
    const std::size_t start = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    if (i == start) return std::nullopt;
    // The point is taken only with a digit after it. "12.,5" therefore stops at the point with 12,
    // and the caller rejects the text because it expects a comma there.
    if (i + 1 < t.size() && t[i] == '.' && is_digit(t[i + 1])) {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i;
    }
    return parse_xmp_number(t.substr(start, i - start));
}


// Calls f(c) for each c, in order, where text[c] is ':' and text[c + 1] lies
// in [lo, hi], until f returns false. In binary image data a colon comes
// every 256 bytes on average; testing the following byte as well in the
// vector loop keeps the per-hit work off the hot path.
template <class F>
void for_each_colon(std::string_view text, unsigned char lo, unsigned char hi, F&& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i base = _mm_set1_epi8(static_cast<char>(lo));
    // Range test with one unsigned comparison: subtracting lo makes bytes below lo wrap to large
    // values, so t <= hi - lo holds just for bytes in [lo, hi]. With lo = 65 and hi = 90 the span
    // is 25; byte 70 gives 5 and passes, byte 48 gives 239 and fails.
    const __m128i span = _mm_set1_epi8(static_cast<char>(hi - lo));
    auto hits = [&](std::size_t at) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
        const __m128i t = _mm_sub_epi8(b, base);
        const __m128i in_range = _mm_cmpeq_epi8(_mm_min_epu8(t, span), t);
        return _mm_and_si128(_mm_cmpeq_epi8(a, colon), in_range);
    };
    auto report = [&](std::size_t at, __m128i h) {
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(h));
        while (mask) {
            // The lowest set bit is the earliest position in the block, so taking bits from the
            // bottom keeps the calls to f in text order. First-match results depend on that order.
            if (!f(at + static_cast<std::size_t>(__builtin_ctz(mask)))) return false;
            mask &= mask - 1;
        }
        return true;
    };
    // 64 bytes a round: most rounds hold no colon at all and cost one test.
    auto colons = [&](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), colon);
    };
    // The last pair of loads covers positions i + 48 to i + 64, because the following byte is read
    // too. A round of 64 colons thus needs 65 readable bytes, and the 16-byte loop below needs 17
    // in the same way.
    for (; i + 65 <= n; i += 64) {
        const __m128i c = _mm_or_si128(_mm_or_si128(colons(i), colons(i + 16)),
                                       _mm_or_si128(colons(i + 32), colons(i + 48)));
        if (_mm_movemask_epi8(c) == 0) continue;
        const __m128i h0 = hits(i), h1 = hits(i + 16), h2 = hits(i + 32), h3 = hits(i + 48);
        const __m128i any = _mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3));
        if (_mm_movemask_epi8(any) == 0) continue;
        if (!report(i, h0) || !report(i + 16, h1) || !report(i + 32, h2) || !report(i + 48, h3))
            return;
    }
    for (; i + 17 <= n; i += 16)
        if (!report(i, hits(i))) return;
#endif
    // Finishes the tail that is too short for a vector, or does the whole text when SSE2 is
    // absent. A colon in the very last byte is not reported, so f may read text[c + 1] without a
    // check.
    for (; i + 1 < n; ++i)
        if (p[i] == ':' && p[i + 1] >= lo && p[i + 1] <= hi && !f(i)) return;
}

}  // namespace

std::string xmp_key_pattern(std::string_view key) {
    auto escape = [](std::string_view s) {
        std::string out;
        for (char c : s) {
            // strchr also finds the terminating zero of its string, so a zero byte in the key
            // would be escaped without the second test.
            if (std::strchr("\\.+*?()|[]{}^$#&-~", c) && c != '\0') out.push_back('\\');
            out.push_back(c);
        }
        return out;
    };
    // The key splits at its first colon, and further colons stay in the local name. For example
    // "a-b:C" becomes a\-b(?:_\d+_)?:C.
    const auto colon = key.find(':');
    if (colon == std::string_view::npos) return escape(key);
    return escape(key.substr(0, colon)) + "(?:_\\d+_)?:" + escape(key.substr(colon + 1));
}

// Checks the whole syntax by hand before from_chars computes the value, since from_chars takes no
// leading "+" and stops silently at trailing text. The sign is removed here and put back at the
// end; a second sign fails the digit count.
std::optional<double> parse_xmp_number(std::string_view t) {
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (iequals_ascii(t, "inf") || iequals_ascii(t, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    if (iequals_ascii(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits*] | . digits, then [eE][+-]digits
    std::size_t i = 0, int_digits = 0, frac_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++int_digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && is_digit(t[i])) ++i, ++frac_digits;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, while "." and an empty
    // text do not.
    if (int_digits + frac_digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
        const std::size_t exp_start = i;
        while (i < t.size() && is_digit(t[i])) {
            // Digits stop counting once the exponent reaches 1000000000, so it stays below
            // 10000000000 and cannot overflow however long the text is. Such an exponent is far
            // outside the range of a double anyway.
            if (exponent < 1000000000) exponent = exponent * 10 + (t[i] - '0');
            ++i;
        }
        if (i == exp_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != t.size()) return std::nullopt;
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // from_chars leaves v unchanged for a result out of range and does not say in which direction,
    // so the choice between infinity and zero is made here.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: the decimal exponent of the first non-zero
        // digit tells which.
        long long first = 0;
        bool seen = false;
        for (std::size_t k = 0, pos = 0; k < mantissa_end; ++k) {
            if (t[k] == '.') continue;
            ++pos;
            if (t[k] != '0') {
                // For "0.001e400" int_digits is 1 and the first non-zero digit is the fourth, so
                // first is -3; -3 + 400 is above 0 and gives infinity. For "1e-400" first is 0,
                // the sum is -400 and the result is 0.
                first = static_cast<long long>(int_digits) - static_cast<long long>(pos);
                seen = true;
                break;
            }
        }
        v = seen && first + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::string_view trim_white_space(std::string_view t) {
    while (std::size_t n = white_space_at(t, true)) t.remove_prefix(n);
    while (std::size_t n = white_space_at(t, false)) t.remove_suffix(n);
    return t;
}

// Accepts the value only if the steps below consume all of the trimmed text. With max 90,
// "48,30,36N" gives 36 / 3600 + (48 + 30 / 60) = 48.51, with the sign taken from the letter.
std::optional<GpsCoordinate> parse_xmp_gps_coordinate(std::string_view value, char negative,
                                                      char positive, double max) {
    const std::string_view t = trim_white_space(value);
    std::size_t i = 0;
    auto deg = decimal_digits(t, i);
    if (!deg || i >= t.size() || t[i] != ',') return std::nullopt;
    ++i;
    auto min = decimal_digits(t, i);
    if (!min) return std::nullopt;
    double sec = 0;
    // A comma without a digit after it is not consumed, so "48,30," and "48,30,N" fail at the
    // end-of-text test below.
    if (i + 1 < t.size() && t[i] == ',' && is_digit(t[i + 1])) {
        ++i;
        auto s = decimal_digits(t, i);
        if (!s) return std::nullopt;
        sec = *s;
    }
    std::optional<char> letter;
    if (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z')))
        letter = t[i++];
    if (i != t.size()) return std::nullopt;
    if (*min >= 60 || sec >= 60) return std::nullopt;
    const double magnitude = sec / 3600 + (*deg + *min / 60);
    // An overlong run of digits can parse as infinity, which this test turns into a rejection.
    if (!std::isfinite(magnitude) || magnitude > max) return std::nullopt;
    // An empty sign tells the caller that the text named no hemisphere. It stays empty unless a
    // letter is present or the magnitude is zero, where the side makes no difference.
    GpsCoordinate c{magnitude, std::nullopt};
    if (letter) {
        // Only the letter from the text is upper-cased, so callers must pass negative and positive
        // as capitals.
        const char up = (*letter >= 'a' && *letter <= 'z') ? char(*letter - 'a' + 'A') : *letter;
        if (up == negative) c.sign = -1;
        else if (up == positive) c.sign = 1;
        else return std::nullopt;
    } else if (magnitude == 0) {
        c.sign = 1;
    }
    return c;
}

XmpSearch::XmpSearch(std::string_view text, std::span<const std::string_view> keys)
    : XmpSearch(text, keys, false, false) {}

XmpSearch::XmpSearch(std::string_view window, std::span<const std::string_view> keys,
                     bool open_front, bool open_back)
    : text_(window), open_front_(open_front), open_back_(open_back) {
    // Keys are kept as views, so the characters behind them must live as long as the search. A key
    // without a colon keeps its full text as prefix and an empty local name.
    for (auto k : keys) {
        const auto colon = k.find(':');
        Key key{k, k, {}, colon != std::string_view::npos, {}};
        if (key.has_colon) {
            key.prefix = k.substr(0, colon);
            key.local = k.substr(colon + 1);
        }
        keys_.push_back(key);
    }
    // Within one colon, shorter local names end first: keeps the byte
    // lookups below moving forward.
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const Key& a, const Key& b) { return a.local.size() < b.local.size(); });
    run();
}

void XmpSearch::run() {
    // A key stays in play until both forms are captured, since the reading methods may fall back
    // from the attribute to the element.
    auto pending = [](const Key& k) { return !k.found.attribute || !k.found.element; };

    // Keys without a colon: plain occurrences.
    for (auto& k : keys_) {
        // An empty key would match at each position, so it is skipped and has no captures.
        if (k.has_colon || k.full.empty()) continue;
        // Not anchored on a colon, so no window can be shown to hold them.
        if (open_front_ || open_back_) complete_ = false;
        for (std::size_t s = text_.find(k.full); s != std::string_view::npos && pending(k);
             s = text_.find(k.full, s + 1))
            consider(k, s, s + k.full.size());
    }

    // Keys with a colon: every match has a ':' right after the prefix (or
    // after its "_digits_"), so look back from each colon in the text.
    std::size_t remaining = 0;
    // Counts the keys still lacking a form so that the scan can stop early, often well before the
    // end of a large file.
    for (const auto& k : keys_) remaining += k.has_colon && pending(k);
    bool first_char[256] = {};
    unsigned char lo = 255, hi = 0;
    for (const auto& k : keys_) {
        if (!k.has_colon || k.local.empty()) continue;
        const auto f = static_cast<unsigned char>(k.local[0]);
        first_char[f] = true;
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    if (lo > hi || remaining == 0) return;
    std::size_t longest_prefix = 0;
    for (const auto& k : keys_) longest_prefix = std::max(longest_prefix, k.prefix.size());
    // A colon in the last byte is never reported: what follows it is unknown.
    if (open_back_ && !text_.empty() && text_.back() == ':') complete_ = false;
    for_each_colon(text_, lo, hi, [&](std::size_t c) {
        // The range lo to hi can contain bytes that start no local name; the table removes those
        // before any string is compared.
        if (!first_char[static_cast<unsigned char>(text_[c + 1])]) return true;
        // The "_digits_" stretch before the colon, when there is one.
        std::optional<std::size_t> numbered;
        bool digits_to_start = false;
        // The shortest stretch is "_1_", hence c >= 3. In "ab_12_:X" the colon is at 6, the digits
        // run back to 3 and the underscore at 2 becomes numbered, so the prefix "ab" is expected
        // to end there.
        if (c >= 3 && text_[c - 1] == '_' && is_digit(text_[c - 2])) {
            std::size_t j = c - 2;
            while (j > 0 && is_digit(text_[j - 1])) --j;
            if (j > 0 && text_[j - 1] == '_') numbered = j - 1;
            // When the digits reach the start of the window, the opening underscore and the prefix
            // may lie before it, so the reach below is taken as 0.
            digits_to_start = j == 0;
        }
        // How far back the key pattern and the element's '<' may reach.
        const std::size_t reach = digits_to_start ? 0 : numbered ? *numbered : c;
        // Demands room for the longest prefix plus a small margin. With a longest prefix of 9, a
        // reach of 12 counts as cut and 13 does not.
        const bool front_cut = open_front_ && reach <= longest_prefix + 3;
        for (auto& k : keys_) {
            if (!k.has_colon || !pending(k)) continue;
            if (!starts_with_at(text_, c + 1, k.local)) {
                // A local name cut off by the window's end might match.
                if (open_back_ && text_.size() - (c + 1) < k.local.size() &&
                    k.local.starts_with(text_.substr(c + 1)))
                    complete_ = false;
                continue;
            }
            // Set only after the local name matched, so unrelated colons near the front do not
            // make the window grow.
            if (front_cut) complete_ = false;
            const std::size_t end = c + 1 + k.local.size();
            std::optional<std::size_t> start;
            // The numbered form is tried first because it starts further left. The plain form
            // still serves a prefix that itself ends in something like "_12_".
            if (numbered && *numbered >= k.prefix.size() &&
                starts_with_at(text_, *numbered - k.prefix.size(), k.prefix))
                start = *numbered - k.prefix.size();
            else if (c >= k.prefix.size() && starts_with_at(text_, c - k.prefix.size(), k.prefix))
                start = c - k.prefix.size();
            if (!start) continue;
            consider(k, *start, end);
            // Keys with both forms are skipped at the top of the loop, so each one lowers the
            // count at most once.
            if (!pending(k)) --remaining;
        }
        return remaining > 0;
    });
}

// The key pattern matched text[start, end): record the first match of each form.
void XmpSearch::consider(Key& k, std::size_t start, std::size_t end) {
    const std::size_t n = text_.size();
    if (!k.found.attribute) {
        need_back(end, 3);
        // An empty value ="" is no match, so a later attribute with text can still be captured.
        if (end + 2 < n && text_[end] == '=' && text_[end + 1] == '"' && text_[end + 2] != '"') {
            // Without a closing quote next_byte returns the text size, and the capture runs to the
            // end of the text.
            const std::size_t q = next_byte('"', end + 2);
            need_back(q, 1);
            k.found.attribute = text_.substr(end + 2, q - (end + 2));
        }
    }
    // A closing tag has '/' rather than '<' before the key, so it cannot be taken for an opening
    // one.
    if (!k.found.element && start > 0 && text_[start - 1] == '<') {
        const std::size_t gt = next_byte('>', end);
        need_back(gt, 1);
        if (gt >= n) return;
        const std::size_t lt = next_byte('<', gt + 1);
        need_back(lt, 2);
        // The first '<' after the tag must begin "</", so elements with nested tags are rejected,
        // as are those with no text at all.
        if (lt >= n || lt == gt + 1 || lt + 1 >= n || text_[lt + 1] != '/') return;
        // The closing key pattern.
        std::size_t p = lt + 2;
        if (k.has_colon) {
            need_back(p, k.prefix.size() + 1);
            if (!starts_with_at(text_, p, k.prefix)) return;
            p += k.prefix.size();
            // The closing number is checked for form only and not compared with the opening one:
            // "<p_1_:X>5</p_2_:X>" yields "5".
            if (p < n && text_[p] == '_') {
                std::size_t d = p + 1;
                while (d < n && is_digit(text_[d])) ++d;
                need_back(d, 1);
                if (d == p + 1 || d >= n || text_[d] != '_') return;
                p = d + 1;
            }
            need_back(p, 1 + k.local.size());
            if (p >= n || text_[p] != ':') return;
            if (!starts_with_at(text_, p + 1, k.local)) return;
        } else if (!starts_with_at(text_, p, k.full)) {
            return;
        }
        k.found.element = text_.substr(gt + 1, lt - (gt + 1));
    }
}

// Captures already present win, so windows must be merged in text order to keep the first match of
// the whole text. Those taken over point into the later window's text, which must then outlive
// this object too.
void XmpSearch::fill_missing_from(const XmpSearch& later) {
    for (auto& k : keys_) {
        const auto& c = later.captures(k.full);
        if (!k.found.attribute) k.found.attribute = c.attribute;
        if (!k.found.element) k.found.element = c.element;
    }
}

XmpKeyScan::XmpKeyScan(std::span<const std::string_view> keys) {
    for (auto k : keys) {
        const auto colon = k.find(':');
        if (colon == std::string_view::npos) {
            usable_ = false;
            continue;
        }
        const auto local = k.substr(colon + 1);
        if (local.empty()) continue;
        locals_.push_back(local);
        const auto f = static_cast<unsigned char>(local[0]);
        first_char_[f] = true;
        lo_ = std::min(lo_, f);
        hi_ = std::max(hi_, f);
        // A colon is decided once it and the whole local name after it are visible: a name of 4
        // bytes needs 5. The longest name sets the value for the scan.
        lookahead_ = std::max(lookahead_, local.size() + 1);
    }
}

void XmpKeyScan::scan(std::string_view text, std::size_t limit, std::uint64_t base,
                      std::vector<std::uint64_t>& out) const {
    if (lo_ > hi_) return;
    // Colons before `limit`, with the byte after them.
    const std::string_view head = text.substr(0, std::min(text.size(), limit + 1));
    for_each_colon(head, lo_, hi_, [&](std::size_t c) {
        if (!first_char_[static_cast<unsigned char>(text[c + 1])]) return true;
        for (auto local : locals_) {
            // Compares against the full text, not head, since the name may extend past the limit.
            if (starts_with_at(text, c + 1, local)) {
                out.push_back(base + c);
                // One entry per colon is enough, even when several local names match there.
                break;
            }
        }
        return true;
    });
}

// First position of `b` at or after `from` (text size when none). Lookups
// mostly move forward, so each byte class remembers its last answer.
std::size_t XmpSearch::next_byte(char b, std::size_t from) {
    Cache& cache = cache_[b == '>' ? 0 : b == '<' ? 1 : 2];
    const std::size_t n = text_.size();
    if (from >= n) return n;
    // No b lies between cache.from and cache.at, so the old answer holds for a start inside that
    // range. After a lookup from 100 that found 250, asking from 180 returns 250 at once and 251
    // searches again. The initial pair 1 and 0 is an empty range and forces the first search.
    if (cache.from <= from && from <= cache.at) return cache.at;
    const void* hit = std::memchr(text_.data() + from, b, n - from);
    cache.from = from;
    // Storing n for "none" lets later lookups return at once instead of scanning the rest of the
    // text again.
    cache.at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : n;
    return cache.at;
}

const XmpCaptures& XmpSearch::captures(std::string_view key) const {
    // Static, because the function returns a reference that must stay valid after the call.
    static const XmpCaptures kNone;
    for (const auto& k : keys_)
        if (k.full == key) return k.found;
    return kNone;
}

// An attribute that does not parse is passed over in favour of the element. The attribute is not
// trimmed, so one with a leading space fails here.
std::optional<double> XmpSearch::value(std::string_view key) const {
    const auto& c = captures(key);
    if (c.attribute)
        if (auto v = parse_xmp_number(*c.attribute)) return v;
    if (c.element) return parse_xmp_number(trim_white_space(*c.element));
    return std::nullopt;
}

bool XmpSearch::is_true(std::string_view key) const {
    const auto& c = captures(key);
    // Unlike value(), an attribute settles the answer: if it reads anything but "true", the
    // element is not consulted.
    if (c.attribute) return iequals_ascii(*c.attribute, "true");
    if (c.element) return iequals_ascii(trim_white_space(*c.element), "true");
    return false;
}

// Here max comes before positive, while parse_xmp_gps_coordinate takes them the other way round.
// Char and double convert silently, so swapped arguments would still compile.
std::optional<GpsCoordinate> XmpSearch::coordinate(std::string_view key, char negative,
                                                   double max, char positive) const {
    const auto& c = captures(key);
    if (c.attribute)
        if (auto v = parse_xmp_gps_coordinate(*c.attribute, negative, positive, max)) return v;
    if (c.element) return parse_xmp_gps_coordinate(*c.element, negative, positive, max);
    return std::nullopt;
}

// Each call searches the text afresh, so several keys are cheaper through one XmpSearch. The
// result is a plain number and does not refer to the text.
std::optional<double> extract_xmp_value(std::string_view text, std::string_view key) {
    const std::string_view keys[] = {key};
    return XmpSearch(text, keys).value(key);
}

std::optional<GpsCoordinate> extract_xmp_gps_coordinate(std::string_view text,
                                                        std::string_view key, char negative,
                                                        double max, char positive) {
    const std::string_view keys[] = {key};
    return XmpSearch(text, keys).coordinate(key, negative, max, positive);
}

}  // namespace vel::metadata
