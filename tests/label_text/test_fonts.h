// Fixture and system font files of the label text tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/shared_bytes.h"

// Reads a whole font file into SharedBytes; a path that cannot be opened gives empty bytes, not an
// error, so a missing font shows up only in what the caller does next.
inline vel::fonts::SharedBytes read_font(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return vel::fonts::SharedBytes(std::move(bytes));
}

inline vel::fonts::SharedBytes fixture_font(const std::string& name) {
    return read_font(std::string(LABEL_FONT_DIR) + "/" + name);
}

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kNotoHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
inline const std::string kNotoArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
inline const std::string kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
