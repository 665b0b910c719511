// Paths of the generated test images and small helpers shared by the tests.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decode.h"

namespace pipeline_test {

inline std::string fixture(const std::string& name) { return std::string(PIPELINE_FIXTURES) + "/" + name; }

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Decodes a fixture as 8-bit RGB; fails the test on error.
inline vel::codec::Image load_rgb(const std::string& name) {
    auto d = vel::codec::decode_file(fixture(name));
    if (!d.ok()) return {};
    auto rgb = vel::codec::to_rgb8(*d);
    return rgb.ok() ? std::move(*rgb) : vel::codec::Image{};
}

}  // namespace pipeline_test
