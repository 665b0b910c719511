/*
 * Edits XMP packets as plain text, without an XML parser, to record a crop or a rating. An
 * amendment strips earlier values by string search and then inserts a fresh rdf:Description in
 * front of the last closing RDF tag. Without a packet it builds a new one around that description,
 * and a packet that is not valid UTF-8 comes back unchanged. The removal helpers build new
 * strings, so the original bytes remain available to return if an edit is given up.
 */
#include "metadata/xmp_amend.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <initializer_list>

#include <fmt/format.h>

#include "metadata/preserved_metadata.h"

namespace vel::metadata {

namespace {

constexpr std::string_view kRdfClose = "</rdf:RDF>";

// Names without their prefix; remove_own_properties puts it in front. A property added to
// own_crop_description belongs here too, or old copies outside an own description would survive.
constexpr std::array<std::string_view, 7> kOwnCropProperties = {
    "CropCX", "CropCY", "CropW", "CropH", "CropAngleDeg", "OriginalWidth", "OriginalHeight"};

std::string_view as_text(const Bytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

Bytes as_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes new_packet(std::string_view description) {
    std::string p;
    // The packet opens with the namespace and a zero byte, the identifier an XMP APP1 payload
    // needs, so the result can go straight to replace_xmp_segment.
    p.append(kXmpNs);
    p.push_back('\0');
    p.append("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
    p.append("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"");
    p.append(kRdfNs);
    p.append("\">");
    p.append(description);
    p.append("</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    return as_bytes(p);
}

// Drops every description opened by one of `patterns` when its tag closes
// itself ("/>" ends the tag). A description that does not (it has children,
// or never closes) is kept as it is: removing through some later "/>" would
// cut into the elements that follow and break the packet.
std::string remove_descriptions(std::string_view text, std::initializer_list<std::string_view> patterns) {
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    while (true) {
        std::size_t at = std::string_view::npos;
        std::size_t len = 0;
        for (auto p : patterns) {
            const std::size_t found = rest.find(p);
            // npos is the largest possible value, so a pattern that is not found never wins and
            // `at` ends up at the earliest match of them all.
            if (found < at) {
                at = found;
                len = p.size();
            }
        }
        if (at == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        out.append(rest.substr(0, at));
        const std::size_t tag_end = rest.find('>', at);
        if (tag_end != std::string_view::npos && rest[tag_end - 1] == '/') {
            rest.remove_prefix(tag_end + 1);
        } else {
            // The matched opening is copied out and stepped over; leaving it in `rest` would find
            // the same place again and never finish.
            out.append(rest.substr(at, len));
            rest.remove_prefix(at + len);
        }
    }
}

// Removes `name=` attributes whose value is quoted with `quote`, with one
// space before each.
std::string remove_attributes(std::string_view text, std::string_view name_eq_quote, char quote) {
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    while (true) {
        const std::size_t at = rest.find(name_eq_quote);
        // `name_eq_quote` includes the opening quote, so the search for the closing one starts
        // behind it. If there is none, the remaining text is kept whole.
        const std::size_t end =
            at == std::string_view::npos ? std::string_view::npos : rest.find(quote, at + name_eq_quote.size());
        if (end == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        out.append(rest.substr(0, at));
        // Taking `b="2"` out of `a="1" b="2" c="3"` leaves `a="1" ` in `out`; dropping its last
        // space avoids a double one before `c`.
        if (!out.empty() && out.back() == ' ') out.pop_back();
        rest.remove_prefix(end + 1);
    }
}

std::string remove_elements(std::string_view text, std::string_view open, std::string_view close) {
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    while (true) {
        // `open` includes the closing bracket, so it matches only a tag without attributes. The
        // cut runs through the end of the next `close`, and an element that never closes stops the
        // removal with the rest kept.
        const std::size_t at = rest.find(open);
        const std::size_t end = at == std::string_view::npos ? std::string_view::npos : rest.find(close, at);
        if (end == std::string_view::npos) {
            out.append(rest);
            return out;
        }
        out.append(rest.substr(0, at));
        rest.remove_prefix(end + close.size());
    }
}

// A packet rewritten by another tool can hold the own properties outside an
// own description, as attributes or as elements; any left would stand next to
// the new crop and be read back first.
std::string remove_own_properties(std::string text) {
    for (auto name : kOwnCropProperties) {
        const std::string prop = fmt::format("velmorant:{}", name);
        // XML allows either quote character around a value, hence one pass for each.
        text = remove_attributes(text, prop + "=\"", '"');
        text = remove_attributes(text, prop + "='", '\'');
        text = remove_elements(text, "<" + prop + ">", "</" + prop + ">");
    }
    return text;
}

// Inserts `what` before the last "</rdf:RDF>"; false when there is none.
bool insert_before_rdf_close(std::string& text, std::string_view what) {
    const std::size_t at = text.rfind(kRdfClose);
    if (at == std::string::npos) return false;
    text.insert(at, what);
    return true;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        // `lo` and `hi` bound the second byte only; later bytes use the full range 80 to BF. The
        // narrower limits reject overlong forms and values above U+10FFFF: E0 80 80 fails because
        // 80 is below A0. Lead bytes C0, C1 and F5 upwards match no branch.
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text, such as a final E2 82, is invalid; this check
        // also keeps the reads below in bounds.
        if (n - i < len) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

std::string format_fixed(double v, int decimals) {
    // glibc's printf converts the exact binary value, so the digits are
    // correctly rounded.
    char buf[400];
    const int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // snprintf returns the length the full text would need, which can exceed the buffer, so it is
    // capped at the 399 characters stored. A negative result gives an empty string.
    return std::string(buf, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1) : 0);
}

std::string format_plain_shortest(double v) {
    char buf[400];
    // Writes the fewest digits that read back as the same double, without an exponent: 4000.0
    // becomes "4000" and 4000.5 stays "4000.5".
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc{}) return format_fixed(v, 0);
    return std::string(buf, r.ptr);
}

std::string own_crop_description(const scene::ExportCrop& crop, double coord_w, double coord_h) {
    // The text up to the namespace value must stay identical to `current` in amend_xmp_with_crop,
    // or a later amendment would no longer recognise this description and remove it whole. The
    // arguments fill the placeholders by position.
    return fmt::format(
        "<rdf:Description rdf:about=\"\" xmlns:velmorant=\"{}\" velmorant:CropCX=\"{}\" velmorant:CropCY=\"{}\" "
        "velmorant:CropW=\"{}\" velmorant:CropH=\"{}\" velmorant:CropAngleDeg=\"{}\" "
        "velmorant:OriginalWidth=\"{}\" velmorant:OriginalHeight=\"{}\"/>",
        kOwnNs, format_fixed(crop.cx, 2), format_fixed(crop.cy, 2), format_fixed(crop.w, 2),
        format_fixed(crop.h, 2), format_fixed(crop.angle_deg, 4), format_plain_shortest(coord_w),
        format_plain_shortest(coord_h));
}

std::string own_rating_description(std::uint8_t rating) {
    // Ratings above 5 are written as 5. The opening must match `own` in amend_xmp_with_rating for
    // the same reason as in the crop description.
    return fmt::format("<rdf:Description rdf:about=\"\" xmlns:xmp=\"{}\" xmp:Rating=\"{}\"/>", kXmpNs,
                       std::min<unsigned>(rating, 5));
}

Bytes amend_xmp_with_crop(std::optional<Bytes> xmp, const scene::ExportCrop& crop, double coord_w, double coord_h) {
    const std::string description = own_crop_description(crop, coord_w, coord_h);
    if (!xmp) return new_packet(description);
    const std::string_view text = as_text(*xmp);
    if (!is_valid_utf8(text)) return std::move(*xmp);
    // This form declares the crs namespace ahead of the own one. The pattern stops before the own
    // namespace's value, so it matches whatever that value is.
    const std::string older = fmt::format("<rdf:Description rdf:about=\"\" xmlns:crs=\"{}\" xmlns:velmorant=", kCrsNs);
    const std::string current = fmt::format("<rdf:Description rdf:about=\"\" xmlns:velmorant=\"{}\"", kOwnNs);
    // Whole descriptions go first, then single properties left elsewhere in the packet.
    std::string out = remove_own_properties(remove_descriptions(text, {older, current}));
    // With no closing RDF tag there is nowhere to insert, so the stripped copy is discarded and
    // the original packet returned.
    if (!insert_before_rdf_close(out, description)) return std::move(*xmp);
    return as_bytes(out);
}

Bytes amend_xmp_with_rating(std::optional<Bytes> xmp, std::uint8_t rating) {
    const std::string description = own_rating_description(rating);
    if (!xmp) return new_packet(description);
    const std::string_view text = as_text(*xmp);
    if (!is_valid_utf8(text)) return std::move(*xmp);
    const std::string own = fmt::format("<rdf:Description rdf:about=\"\" xmlns:xmp=\"{}\" xmp:Rating=", kXmpNs);
    std::string out = remove_descriptions(text, {own});
    out = remove_attributes(out, "xmp:Rating=\"", '"');
    out = remove_elements(out, "<xmp:Rating>", "</xmp:Rating>");
    // Rating 0 removes an existing rating and adds none. Only the branch without a packet writes a
    // 0 out.
    if (rating != 0) insert_before_rdf_close(out, description);
    return as_bytes(out);
}

}  // namespace vel::metadata
