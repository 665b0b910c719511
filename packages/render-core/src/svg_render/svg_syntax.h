// The small SVG value grammars the text resolution reads: numbers, lengths,
// number lists, transform lists, path data and style declarations.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "svg_text/geometry.h"

namespace vel::svg_render {

// Reads numbers one after another, skipping white space and single commas.
class NumberReader {
public:
    explicit NumberReader(std::string_view s) : s_(s) {}
    // The next number; nothing (without moving) when none is there.
    std::optional<double> number();
    // A path-data flag: a single '0' or '1'.
    std::optional<bool> flag();
    void skip_separators();
    bool at_end();
    std::size_t pos() const { return pos_; }
    std::string_view rest() const { return s_.substr(pos_); }
    void advance(std::size_t n) { pos_ += n; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

enum class LengthUnit { None, Px, Em, Ex, In, Cm, Mm, Pt, Pc, Percent };

struct Length {
    double value = 0;
    LengthUnit unit = LengthUnit::None;
};

// One length, the whole text (surrounding white space allowed).
std::optional<Length> parse_length(std::string_view s);
// A list of lengths separated by white space and/or commas; nothing when any
// item is malformed.
std::optional<std::vector<Length>> parse_length_list(std::string_view s);
std::optional<std::vector<double>> parse_number_list(std::string_view s);

// An SVG transform list; nothing when malformed (the attribute then counts as absent).
std::optional<svg_text::Transform> parse_transform(std::string_view s);

// Path data; drawing stops at the first error, as SVG renders a path up to it.
// Arcs become cubics. Nothing when nothing is drawn.
std::optional<svg_text::Path> parse_path_data(std::string_view s);

// Declarations of a style attribute in order, names lower-cased, values trimmed,
// "!important" dropped.
std::vector<std::pair<std::string, std::string>> parse_style(std::string_view s);

std::string_view trim(std::string_view s);

}  // namespace vel::svg_render
