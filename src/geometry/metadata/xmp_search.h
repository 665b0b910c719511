// XMP values found by text search over a whole photo file (no XMP parser:
// packets sit anywhere in JPEG, TIFF and DNG files and are often not
// well-formed XML).
//
// A key "prefix:Local" is found in two forms, matched exactly as the regular
// expressions that xmp_key_pattern builds would match them:
//   attribute  prefix:Local="text            (first match; no closing quote needed)
//   element    <prefix:Local...>text</prefix:Local
// where the prefix may carry "_digits_" before the colon (some writers number
// their namespace prefixes). XmpSearch finds the first match of each form for
// many keys in one pass over the text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/metadata/gps.h"

namespace vel::metadata {

// Regular-expression text for a key: prefix and local name escaped, joined by
// "(?:_\d+_)?:". A key without ":" is only escaped.
std::string xmp_key_pattern(std::string_view key);

// A decimal floating-point number: optional sign ("+" included, as drone
// firmware writes it), digits with an optional fraction, optional exponent,
// or inf/infinity/nan. No surrounding white space.
std::optional<double> parse_xmp_number(std::string_view text);

// Removes Unicode white space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// "deg,min[,sec][letter]": degrees and minutes, seconds and a hemisphere
// letter optional. Minutes or seconds of 60 and over, magnitudes over `max`
// and letters other than the two given reject the value.
std::optional<GpsCoordinate> parse_xmp_gps_coordinate(std::string_view value, char negative,
                                                      char positive, double max);

// The first match of each form, as raw text (element text not yet trimmed).
struct XmpCaptures {
    std::optional<std::string_view> attribute;
    std::optional<std::string_view> element;
};

class XmpSearch {
public:
    // The text must outlive the search; captures point into it.
    XmpSearch(std::string_view text, std::span<const std::string_view> keys);

    // A search over a window cut out of a larger text: `open_front` /
    // `open_back` say that the text goes on before / after it. Answers are
    // those of the whole text for every match found inside the window, as
    // long as complete() holds: false when some decision needed bytes
    // beyond the window (then the window must grow). Every colon XmpKeyScan
    // reports must lie inside some window, each searched on its own.
    XmpSearch(std::string_view window, std::span<const std::string_view> keys, bool open_front,
              bool open_back);
    bool complete() const { return complete_; }

    // For keys still without a form, takes the capture `later` found (the
    // search of a window further on in the same text, with the same keys).
    void fill_missing_from(const XmpSearch& later);

    // Captures of a key given at construction (an unknown key has none).
    const XmpCaptures& captures(std::string_view key) const;

    // The attribute value when it parses as a number, else the trimmed
    // element text when that does.
    std::optional<double> value(std::string_view key) const;
    // True when the first found form (attribute, else element, trimmed) reads
    // "true" in any letter case.
    bool is_true(std::string_view key) const;
    // Like value(), with the coordinate syntax.
    std::optional<GpsCoordinate> coordinate(std::string_view key, char negative, double max,
                                            char positive) const;

private:
    struct Key {
        std::string_view full;
        std::string_view prefix;
        std::string_view local;
        bool has_colon;
        XmpCaptures found;
    };
    void run();
    void consider(Key& key, std::size_t start, std::size_t end);
    std::size_t next_byte(char b, std::size_t from);
    // Marks the search incomplete when [pos, pos + len) leaves an open end.
    void need_back(std::size_t pos, std::size_t len) {
        if (open_back_ && (pos > text_.size() || text_.size() - pos < len)) complete_ = false;
    }

    std::string_view text_;
    std::vector<Key> keys_;
    bool open_front_ = false;
    bool open_back_ = false;
    bool complete_ = true;
    struct Cache {
        std::size_t from = 1;
        std::size_t at = 0;  // first occurrence at or after `from` (size = none)
    } cache_[3];
};

// Where a key with a colon may match: every ':' followed by the local name of
// one of the keys. Fed a file piece by piece, it tells which small windows
// hold all the XMP text a search needs.
class XmpKeyScan {
public:
    explicit XmpKeyScan(std::span<const std::string_view> keys);
    // False when some key has no colon (such keys are not anchored on one).
    bool usable() const { return usable_; }
    // Bytes a piece must hold past its last decided position.
    std::size_t lookahead() const { return lookahead_; }
    // Adds base + c for every such colon c < limit. The text holds lookahead()
    // bytes past `limit`, or ends where the file ends.
    void scan(std::string_view text, std::size_t limit, std::uint64_t base,
              std::vector<std::uint64_t>& out) const;

private:
    std::vector<std::string_view> locals_;
    bool first_char_[256] = {};
    unsigned char lo_ = 255, hi_ = 0;
    std::size_t lookahead_ = 1;
    bool usable_ = true;
};

// One-key forms of XmpSearch::value / ::coordinate.
std::optional<double> extract_xmp_value(std::string_view text, std::string_view key);
std::optional<GpsCoordinate> extract_xmp_gps_coordinate(std::string_view text,
                                                        std::string_view key, char negative,
                                                        double max, char positive);

}  // namespace vel::metadata
