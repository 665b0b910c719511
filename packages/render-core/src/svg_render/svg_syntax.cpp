/*
 * Reads the small grammars found in SVG attributes: numbers, lengths, lists, transforms, path data
 * and style declarations. The numeric parsers share NumberReader, a cursor over a view of the
 * text, and decide for themselves where separators may stand. Lengths, lists and transforms are
 * refused as a whole when one part is wrong, whereas path data keeps the segments before the
 * fault. Arcs are turned into cubics by arc_to, so the path builder receives only moves, lines,
 * curves and closes.
 */
#include "svg_render/svg_syntax.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace vel::svg_render {

using svg_text::Path;
using svg_text::PathBuilder;
using svg_text::Transform;

namespace {

// Compares characters directly, so the outcome does not depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only ASCII letters, which is enough for units and keywords.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

// The result points into the caller's text and lives no longer than that does.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Passes white space with at most one comma in it. In "1,,2" the second comma stays and makes the
// next number fail.
void NumberReader::skip_separators() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == ',') {
        ++pos_;
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    }
}

// Also moves past white space. Callers rely on this: after a false result, rest().front() is a
// character that is not a space.
bool NumberReader::at_end() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    return pos_ >= s_.size();
}

// Finds the extent of the number by hand and lets from_chars convert exactly that part. Numbers
// may touch: "10-5" reads as 10 and -5, "1.5.5" as 1.5 and 0.5. The position stays put when there
// is no number.
std::optional<double> NumberReader::number() {
    std::size_t p = pos_;
    while (p < s_.size() && is_space(s_[p])) ++p;
    const std::size_t start = p;
    if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
    const std::size_t int_start = p;
    while (p < s_.size() && is_digit(s_[p])) ++p;
    // Digits on one side of the point are enough, so "5." and ".5" are accepted but "." is not.
    bool digits = p > int_start;
    if (p < s_.size() && s_[p] == '.') {
        const std::size_t frac = ++p;
        while (p < s_.size() && is_digit(s_[p])) ++p;
        digits = digits || p > frac;
    }
    if (!digits) return std::nullopt;
    if (p < s_.size() && (s_[p] == 'e' || s_[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < s_.size() && (s_[q] == '+' || s_[q] == '-')) ++q;
        const std::size_t exp_digits = q;
        while (q < s_.size() && is_digit(s_[q])) ++q;
        if (q > exp_digits) p = q;  // "1em" is a number followed by a unit
    }
    std::size_t from = start;
    // from_chars accepts a minus sign but no plus.
    if (s_[from] == '+') ++from;
    double v = 0;
    auto [end, ec] = std::from_chars(s_.data() + from, s_.data() + p, v);
    if (ec == std::errc::result_out_of_range) {
        // A literal too large for a double becomes infinity, which the finite test below refuses.
        v = s_[start] == '-' ? -HUGE_VAL : HUGE_VAL;
    } else if (ec != std::errc() || end != s_.data() + p) {
        return std::nullopt;
    }
    pos_ = p;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads a single character, not a number, because arc flags may be run together: in "a5 5 0 0110
// 10" the flags are 0 and 1, and the end point is (10, 10).
std::optional<bool> NumberReader::flag() {
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) return s_[pos_++] == '1';
    return std::nullopt;
}

namespace {

// The empty name is a valid entry and stands for a plain number. Unknown units give nullopt.
std::optional<LengthUnit> unit_of(std::string_view u) {
    static const std::pair<std::string_view, LengthUnit> kUnits[] = {
        {"", LengthUnit::None}, {"px", LengthUnit::Px}, {"em", LengthUnit::Em}, {"ex", LengthUnit::Ex},
        {"in", LengthUnit::In}, {"cm", LengthUnit::Cm}, {"mm", LengthUnit::Mm}, {"pt", LengthUnit::Pt},
        {"pc", LengthUnit::Pc}, {"%", LengthUnit::Percent},
    };
    for (const auto& [name, unit] : kUnits)
        if (iequals(name, u)) return unit;
    return std::nullopt;
}

// A number with its unit at the reader's position.
std::optional<Length> read_length(NumberReader& r) {
    auto v = r.number();
    if (!v) return std::nullopt;
    const std::string_view rest = r.rest();
    std::size_t n = 0;
    while (n < rest.size() && (rest[n] == '%' || (lower(rest[n]) >= 'a' && lower(rest[n]) <= 'z'))) ++n;
    // The whole run of letters and percent signs must be one unit, so "10pxx" is refused and not
    // read as 10px.
    auto unit = unit_of(rest.substr(0, n));
    if (!unit) return std::nullopt;
    r.advance(n);
    return Length{*v, *unit};
}

}  // namespace

std::optional<Length> parse_length(std::string_view s) {
    NumberReader r(s);
    auto l = read_length(r);
    // Anything but white space after the length makes it invalid, as in "10px 5".
    if (!l || !r.at_end()) return std::nullopt;
    return l;
}

// Empty text gives an empty list, while nullopt means that an entry could not be read.
std::optional<std::vector<Length>> parse_length_list(std::string_view s) {
    NumberReader r(s);
    std::vector<Length> out;
    while (!r.at_end()) {
        auto l = read_length(r);
        if (!l) return std::nullopt;
        out.push_back(*l);
        r.skip_separators();
    }
    return out;
}

// Takes bare numbers only: in "5px" the 5 is read, then the "p" fails as the next number.
std::optional<std::vector<double>> parse_number_list(std::string_view s) {
    NumberReader r(s);
    std::vector<double> out;
    while (!r.at_end()) {
        auto v = r.number();
        if (!v) return std::nullopt;
        out.push_back(*v);
        r.skip_separators();
    }
    return out;
}

std::optional<Transform> parse_transform(std::string_view s) {
    NumberReader r(s);
    // Point mapping of "A B": B first, then A; built from the right.
    std::vector<Transform> list;
    // Each round reads one function: its name, the parenthesis, the arguments, and then a
    // separator before the next.
    while (!r.at_end()) {
        const std::string_view rest = r.rest();
        std::size_t n = 0;
        while (n < rest.size() && ((lower(rest[n]) >= 'a' && lower(rest[n]) <= 'z'))) ++n;
        const std::string_view name = rest.substr(0, n);
        r.advance(n);
        // at_end has skipped white space, so "scale (2)" is accepted too.
        if (!r.at_end() && r.rest().front() == '(') {
            r.advance(1);
        } else {
            return std::nullopt;
        }
        std::vector<double> args;
        while (!r.at_end() && r.rest().front() != ')') {
            auto v = r.number();
            if (!v) return std::nullopt;
            args.push_back(*v);
            r.skip_separators();
            // No function takes more than six arguments, so a longer list is given up early.
            if (args.size() > 6) return std::nullopt;
        }
        if (r.at_end()) return std::nullopt;
        r.advance(1);  // ')'
        // Does not check its index. The count tests below make sure that the argument exists.
        auto f = [&](std::size_t i) { return static_cast<float>(args[i]); };
        const std::size_t k = args.size();
        Transform t;
        if (name == "matrix" && k == 6) {
            t = {f(0), f(1), f(2), f(3), f(4), f(5)};
        } else if (name == "translate" && (k == 1 || k == 2)) {
            // A missing second value means 0 for a translation, but the first value again for a
            // scale.
            t = Transform::translate(f(0), k == 2 ? f(1) : 0.0f);
        } else if (name == "scale" && (k == 1 || k == 2)) {
            t = Transform::scale(f(0), k == 2 ? f(1) : f(0));
        } else if (name == "rotate" && (k == 1 || k == 3)) {
            t = k == 1 ? Transform::rotate(f(0)) : Transform::rotate_about(f(0), f(1), f(2));
        } else if (name == "skewX" && k == 1) {
            // The skew is passed as a tangent, so the angle in degrees is converted first: 45
            // becomes 1.
            t = Transform::skew(static_cast<float>(std::tan(args[0] * std::numbers::pi / 180.0)), 0);
        } else if (name == "skewY" && k == 1) {
            t = Transform::skew(0, static_cast<float>(std::tan(args[0] * std::numbers::pi / 180.0)));
        } else {
            return std::nullopt;
        }
        list.push_back(t);
        r.skip_separators();
    }
    Transform out;
    // In "translate(10) scale(2)" the scale is taken first, so x = 1 goes to 2 and then to 12.
    for (auto it = list.rbegin(); it != list.rend(); ++it) out = out.then(*it);
    // Finite arguments can still overflow when they are multiplied together.
    if (!out.is_finite()) return std::nullopt;
    return out;
}

namespace {

// The elliptical arc from (x1, y1) to (x2, y2) as cubics.
void arc_to(PathBuilder& b, double x1, double y1, double rx, double ry, double angle_deg, bool large, bool sweep,
            double x2, double y2) {
    // SVG leaves out an arc whose end points coincide, since they do not determine an ellipse.
    if (x1 == x2 && y1 == y2) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // An ellipse without width or height degenerates to a straight line.
    if (rx == 0 || ry == 0) {
        b.line_to(static_cast<float>(x2), static_cast<float>(y2));
        return;
    }
    const double phi = angle_deg * std::numbers::pi / 180.0;
    const double cp = std::cos(phi), sp = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    // The start point seen from the middle of the chord, with the ellipse's rotation undone. The
    // end point is then its exact opposite.
    const double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
    // Above 1, the radii are too small to span the chord and are enlarged just enough. With both
    // radii 5 and a chord of 20, lambda is 4, so the radii double to 10.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // Rounding can push the numerator slightly below zero after the radii were enlarged, and the
    // limit keeps the square root from becoming NaN.
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    // Two ellipses pass through both points, with centres on opposite sides of the chord. The two
    // flags together choose one.
    if (large == sweep) coef = -coef;
    const double cxp = coef * (rx * y1p / ry), cyp = coef * -(ry * x1p / rx);
    const double cx = cp * cxp - sp * cyp + (x1 + x2) / 2, cy = sp * cxp + cp * cyp + (y1 + y2) / 2;
    // The signed angle from the first vector to the second, between -pi and pi.
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 gives the short way round, so a full turn is added or taken off when its direction
    // disagrees with the sweep flag.
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    // Extreme coordinates can overflow in the products above, and the arc is then drawn as a line.
    if (!std::isfinite(dt) || !std::isfinite(cx) || !std::isfinite(cy)) {
        b.line_to(static_cast<float>(x2), static_cast<float>(y2));
        return;
    }
    // One cubic covers at most a quarter turn. The small subtraction keeps a half turn at two
    // segments when rounding leaves the quotient just above 2.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2) - 1e-9)));
    const double step = dt / segments;
    // The handle length that makes a cubic follow a unit circle over this step, about 0.552 for a
    // quarter turn.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t = t1;
    for (int i = 0; i < segments; ++i) {
        const double c1 = std::cos(t), s1 = std::sin(t), c2 = std::cos(t + step), s2 = std::sin(t + step);
        // Takes a point of the unit circle to the ellipse: stretched by the radii, rotated, then
        // moved to the centre.
        auto map = [&](double ex, double ey) {
            return std::pair<float, float>{static_cast<float>(cp * rx * ex - sp * ry * ey + cx),
                                           static_cast<float>(sp * rx * ex + cp * ry * ey + cy)};
        };
        auto p1 = map(c1 - k * s1, s1 + k * c1);
        auto p2 = map(c2 + k * s2, s2 - k * c2);
        // The last segment ends on the given point itself, so rounding leaves no gap before the
        // next command.
        auto p3 = i + 1 == segments ? std::pair<float, float>{static_cast<float>(x2), static_cast<float>(y2)}
                                    : map(c2, s2);
        b.cubic_to(p1.first, p1.second, p2.first, p2.second, p3.first, p3.second);
        t += step;
    }
}

}  // namespace

// Stops at the first fault and finishes the path with the segments read so far, so trailing
// rubbish does not lose the shape.
std::optional<Path> parse_path_data(std::string_view s) {
    NumberReader r(s);
    PathBuilder b;
    double cx = 0, cy = 0, sx = 0, sy = 0;  // current point, subpath start
    double lcx = 0, lcy = 0;                // last control point
    char prev = 0;
    char cmd = 0;
    bool first = true;
    while (!r.at_end()) {
        const char c = r.rest().front();
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // The letter stays in force, so numbers that follow without a new one repeat the same
            // command.
            cmd = c;
            r.advance(1);
        } else if (cmd == 0 || lower(cmd) == 'z') {
            break;  // numbers without a command
        }
        // Path data has to begin with a move, as there is no current point before it.
        if (first && lower(cmd) != 'm') break;
        first = false;
        // Lower-case letters come after upper-case ones in ASCII.
        const bool rel = cmd >= 'a';
        // Taken once before the current point moves, so all pairs of a relative curve are measured
        // from where the command began.
        const double ox = rel ? cx : 0, oy = rel ? cy : 0;
        auto n = [&]() { return r.number(); };
        bool ok = true;
        switch (lower(cmd)) {
            case 'm': {
                auto x = n(); r.skip_separators(); auto y = n();
                // Values are checked before the current point or the path changes, here and in the
                // other commands, so a half-read command leaves nothing behind.
                if (!x || !y) { ok = false; break; }
                cx = ox + *x; cy = oy + *y; sx = cx; sy = cy;
                b.move_to(static_cast<float>(cx), static_cast<float>(cy));
                // "M 0 0 10 0 10 10" is thus one move and two lines.
                cmd = rel ? 'l' : 'L';  // further pairs are lines
                break;
            }
            case 'l': {
                auto x = n(); r.skip_separators(); auto y = n();
                if (!x || !y) { ok = false; break; }
                cx = ox + *x; cy = oy + *y;
                b.line_to(static_cast<float>(cx), static_cast<float>(cy));
                break;
            }
            case 'h': {
                auto x = n();
                if (!x) { ok = false; break; }
                cx = ox + *x;
                b.line_to(static_cast<float>(cx), static_cast<float>(cy));
                break;
            }
            case 'v': {
                auto y = n();
                if (!y) { ok = false; break; }
                cy = oy + *y;
                b.line_to(static_cast<float>(cx), static_cast<float>(cy));
                break;
            }
            case 'c': case 's': {
                const bool smooth = lower(cmd) == 's';
                double x1, y1;
                if (smooth) {
                    // Only after another cubic is the last control point mirrored at the current
                    // point: with (8, 6) before (10, 10) the new one is (12, 14). Otherwise the
                    // current point itself serves.
                    const bool reflect = lower(prev) == 'c' || lower(prev) == 's';
                    x1 = reflect ? 2 * cx - lcx : cx;
                    y1 = reflect ? 2 * cy - lcy : cy;
                } else {
                    auto a = n(); r.skip_separators(); auto bb = n(); r.skip_separators();
                    if (!a || !bb) { ok = false; break; }
                    x1 = ox + *a; y1 = oy + *bb;
                }
                auto x2 = n(); r.skip_separators(); auto y2 = n(); r.skip_separators();
                auto x = n(); r.skip_separators(); auto y = n();
                if (!x2 || !y2 || !x || !y) { ok = false; break; }
                lcx = ox + *x2; lcy = oy + *y2;
                cx = ox + *x; cy = oy + *y;
                b.cubic_to(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(lcx),
                           static_cast<float>(lcy), static_cast<float>(cx), static_cast<float>(cy));
                break;
            }
            case 'q': case 't': {
                double x1, y1;
                if (lower(cmd) == 't') {
                    // As for cubics, but only quadratics count as predecessors.
                    const bool reflect = lower(prev) == 'q' || lower(prev) == 't';
                    x1 = reflect ? 2 * cx - lcx : cx;
                    y1 = reflect ? 2 * cy - lcy : cy;
                } else {
                    auto a = n(); r.skip_separators(); auto bb = n(); r.skip_separators();
                    if (!a || !bb) { ok = false; break; }
                    x1 = ox + *a; y1 = oy + *bb;
                }
                auto x = n(); r.skip_separators(); auto y = n();
                if (!x || !y) { ok = false; break; }
                // The control point is stored even when it was mirrored, so a chain of "t"
                // commands keeps reflecting.
                lcx = x1; lcy = y1;
                cx = ox + *x; cy = oy + *y;
                b.quad_to(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(cx),
                          static_cast<float>(cy));
                break;
            }
            case 'a': {
                auto rx = n(); r.skip_separators(); auto ry = n(); r.skip_separators();
                auto rot = n(); r.skip_separators(); auto large = r.flag(); r.skip_separators();
                auto sweep = r.flag(); r.skip_separators(); auto x = n(); r.skip_separators(); auto y = n();
                if (!rx || !ry || !rot || !large || !sweep || !x || !y) { ok = false; break; }
                const double nx = ox + *x, ny = oy + *y;
                // Needs the old current point as its start, so cx and cy are updated only
                // afterwards.
                arc_to(b, cx, cy, *rx, *ry, *rot, *large, *sweep, nx, ny);
                cx = nx; cy = ny;
                break;
            }
            case 'z':
                b.close();
                // Closing returns to the start of the subpath, and a relative command after it is
                // measured from there.
                cx = sx; cy = sy;
                break;
            default:
                ok = false;
        }
        // The breaks inside the switch only leave the switch, and this one ends the loop.
        if (!ok) break;
        prev = cmd;
        r.skip_separators();
    }
    return b.finish();
}

// Returns the declarations in source order with duplicates kept, so the caller decides which one
// wins. Names are lowered, and values keep their case.
std::vector<std::pair<std::string, std::string>> parse_style(std::string_view s) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string text(s);
    // Comments go first.
    for (std::size_t a; (a = text.find("/*")) != std::string::npos;) {
        const std::size_t e = text.find("*/", a + 2);
        text.erase(a, e == std::string::npos ? std::string::npos : e + 2 - a);
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        std::string_view decl = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
        const std::size_t colon = decl.find(':');
        // A piece without a colon is skipped, and the declarations after it still count.
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim(decl.substr(0, colon));
        std::string_view value = trim(decl.substr(colon + 1));
        if (const std::size_t bang = value.find('!'); bang != std::string_view::npos) {
            // "red !important" becomes "red" and the priority is not passed on. With any other
            // word after the mark, the declaration is dropped.
            if (!iequals(trim(value.substr(bang + 1)), "important")) continue;
            value = trim(value.substr(0, bang));
        }
        if (name.empty() || value.empty()) continue;
        std::string key;
        for (char c : name) key += lower(c);
        out.emplace_back(std::move(key), std::string(value));
    }
    return out;
}

}  // namespace vel::svg_render
