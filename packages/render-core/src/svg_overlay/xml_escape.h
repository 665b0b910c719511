// Escaping of texts and colours placed in overlay documents, and the
// font-family attribute.
#pragma once

#include <string>
#include <string_view>

namespace vel::svg_overlay {

// Drops control characters other than tab, line feed and carriage return (and
// U+FFFE, U+FFFF), which XML 1.0 cannot carry, then escapes " & ' < >.
std::string xml_escape(std::string_view text);

// A comma-separated family list as a font-family attribute value: generic
// keywords bare, every other family quoted with apostrophes.
std::string css_family_attr(std::string_view families);

// Length of a UTF-8 text in UTF-16 code units.
size_t utf16_length(std::string_view text);

}  // namespace vel::svg_overlay
