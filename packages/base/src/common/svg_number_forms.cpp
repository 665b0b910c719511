#include "common/svg_number_forms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/number_format.h"

namespace vel::svg_overlay {

std::string fmt_f32(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The shortest digits that read back, laid out without an exponent: large
    // values are padded with zeros ("1e30" -> 1 and thirty zeros), not
    // written with their exact binary expansion.
    const ShortestDigits d = shortest_digits(v);
    std::string out = d.negative ? "-" : "";
    const std::string& digits = d.digits;
    const int point = d.point;  // digits before the decimal point
    const int n = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
    return out;
}

std::string fmt_u32(uint32_t v) { return std::to_string(v); }

namespace {

std::string two_decimals(double v) {
    // printf rounds the exact binary value; only exact ties go to even.
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.2f", v);
    if (n < 0) return "NaN";
    return std::string(buf, static_cast<size_t>(n));
}

bool has_fraction(double v) { return (v - std::trunc(v)) != 0.0; }

}  // namespace

std::string fmt2(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string s;
    // An odd multiple of 1/8 is the only double whose third decimal is exactly
    // 5; round it away from zero instead of to even.
    if (!has_fraction(8.0 * v) && has_fraction(4.0 * v)) {
        const double mag = (std::trunc(std::fabs(v) * 100.0) + 1.0) / 100.0;
        s = two_decimals(mag);
        if (v < 0) s.insert(s.begin(), '-');
    } else {
        s = two_decimals(v);
    }
    if (s == "-0.00") return "0.00";
    return s;
}

}  // namespace vel::svg_overlay
