// Shared helpers of the export tests: records with sensible defaults, source
// photos written to disk, and decoding what an export wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../imaging/support.h"
#include "codec/decode.h"
#include "codec/encode.h"
#include "codec/image.h"
#include "scene/image_records.h"
#include "scene/style_records.h"
#include "support/label_style.h"

namespace vel::testing {

// A long edge of 0 means original size and leaves the long_edge field unset; any other value
// selects scaling to that edge.
inline scene::ExportProfile jpeg_profile(std::uint32_t long_edge = 0) {
    scene::ExportProfile p;
    p.name = "test";
    p.format = "jpeg";
    p.quality = 92;
    p.size_mode = long_edge ? "long_edge" : "original";
    if (long_edge) p.long_edge = long_edge;
    return p;
}

inline scene::ExportProfile png_profile() {
    auto p = jpeg_profile();
    p.format = "png";
    return p;
}

inline scene::LabelStyleExport quiet_style() {
    auto s = vel::test::boxed_label_style("#202020", "#ffffff", "#000000", 12);
    s.font_id = "bundled:inter";
    return s;
}

// The values are matched to the fields by position, so a change in the order of the record's
// fields must be followed here.
inline scene::AnchorStyleExport no_anchor() { return {"off", false, 100, false}; }

// Fields not set here keep the record's defaults; tests add a crop or a folder of their own
// afterwards.
inline scene::ExportImageData photo(const std::string& source, const std::string& output) {
    scene::ExportImageData d;
    d.source_path = source;
    d.output_filename = output;
    return d;
}

// Every pixel differs from its neighbours in all three channels.
inline std::vector<std::uint8_t> colour_rgb(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The cast comes before the multiplication so that the offset is computed in size_t.
            // Red follows x, green follows y and blue both: pixel (1, 0) is 37, 220, 3.
            auto* p = &rgb[(std::size_t(y) * w + x) * 3];
            p[0] = std::uint8_t(30 + (x * 7) % 200);
            p[1] = std::uint8_t(220 - (y * 5) % 180);
            p[2] = std::uint8_t((x * 3 + y * 11) % 256);
        }
    return rgb;
}

// Takes the pixels by value and moves them into the image; they must be w * h * 3 bytes in RGB
// order.
inline void write_png(const std::string& path, std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgb) {
    codec::Image img{w, h, 3, std::move(rgb)};
    write_bytes(path, codec::encode_png(img).value());
}

inline void write_jpeg(const std::string& path, std::uint32_t w, std::uint32_t h) {
    write_bytes(path, codec::encode_jpeg(colour_rgb(w, h), w, h, 90).value());
}

// A failed decode is recorded as a test failure and gives an empty image, so the caller carries
// on. ASSERT_TRUE can't be used in a function that returns a value.
inline codec::Image decode_rgba(const std::string& path) {
    auto d = codec::decode_file(path);
    EXPECT_TRUE(d) << path << ": " << (d ? "" : d.error());
    if (!d) return {};
    return codec::to_rgba8(std::move(*d)).value();
}

}  // namespace vel::testing
