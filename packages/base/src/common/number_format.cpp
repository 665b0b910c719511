/*
 * Turns a float or double into its shortest round-trip text in two stages. std::to_chars in
 * scientific form yields the digits, which are split into sign, digit string and point position; a
 * layout step then places the point or picks an exponent. Formatting answers NaN and infinities
 * before the split, which relies on finding an 'e' in the text.
 */
#include "common/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vel {
namespace {

template <class F>
ShortestDigits split_shortest(F v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    ShortestDigits d;
    size_t pos = 0;
    if (sci[0] == '-') {
        d.negative = true;
        pos = 1;
    }
    const size_t epos = sci.find('e');
    for (size_t i = pos; i < epos; ++i)
        if (sci[i] != '.') d.digits.push_back(sci[i]);
    // Scientific text has one digit before the point and the stored form has none, hence the + 1:
    // 85 comes as "8.5e+01" and gives digits "85", point 2.
    d.point = std::atoi(sci.c_str() + epos + 1) + 1;
    return d;
}

// The layout of the shortest-text rule: positional with ".0" for whole
// numbers of up to 16 digits, positional for small magnitudes down to 1e-5,
// exponent otherwise.
std::string layout(const ShortestDigits& d) {
    std::string out = d.negative ? "-" : "";
    const std::string& digits = d.digits;
    const int length = static_cast<int>(digits.size());
    const int kk = d.point;
    // The zeros needed between the last digit and the point: 1200 has digits "12" and point 4, so
    // k is 2 and the text is "1200.0". A negative k means that some digits follow the point.
    const int k = kk - length;
    if (digits == "0") return out + "0.0";
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

template <class F>
std::string format_any(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return layout(split_shortest(v));
}

}  // namespace

ShortestDigits shortest_digits(double v) { return split_shortest(v); }
ShortestDigits shortest_digits(float v) { return split_shortest(v); }

std::string format_shortest(double v) { return format_any(v); }
std::string format_shortest(float v) { return format_any(v); }

}  // namespace vel
