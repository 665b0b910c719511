/*
 * Builds paths under VEL_FIXTURE_FONTS and reads fixture fonts whole into memory; a file that
 * can't be opened gives empty bytes, not an error, so a wrong name shows up later.
 */
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/shared_bytes.h"

inline std::string fixture_path(const std::string& name) { return std::string(VEL_FIXTURE_FONTS) + "/" + name; }

inline std::vector<std::uint8_t> fixture_bytes(const std::string& name) {
    std::ifstream in(fixture_path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return {s.begin(), s.end()};
}

inline vel::fonts::SharedBytes fixture(const std::string& name) {
    return vel::fonts::SharedBytes(fixture_bytes(name));
}
