// Seeded mutations of valid files (bit flips, overwritten runs, cuts) through
// every decoder: each must answer with an image or one error, never crash,
// hang or read out of bounds (run under the sanitizer build too).
#include <random>

#include <gtest/gtest.h>

#include "codec/decode.h"
#include "fixtures.h"

namespace {

using namespace vel::codec;

TEST(DecodeMutations, NeverCrash) {
    struct Seed {
        const char* name;
        ImageFormat format;
    };
    const Seed seeds[] = {
        {"photo.jpg", ImageFormat::Jpeg},   {"progressive.jpg", ImageFormat::Jpeg},
        {"photo.png", ImageFormat::Png},    {"interlaced.png", ImageFormat::Png},
        {"palette.png", ImageFormat::Png},  {"lzw.tif", ImageFormat::Tiff},
        {"photo.tiff", ImageFormat::Tiff},  {"photo.webp", ImageFormat::WebP},
        {"alpha.webp", ImageFormat::WebP},  {"photo.gif", ImageFormat::Gif},
    };
    std::mt19937 rng(2024);
    // Small limit: a mutated header that asks for a huge image is refused fast.
    const DecodeLimits limits{.max_alloc = 64u << 20};
    for (const auto& s : seeds) {
        const std::vector<uint8_t> original = pipeline_test::read_bytes(pipeline_test::fixture(s.name));
        ASSERT_FALSE(original.empty()) << s.name;
        int failures = 0;
        for (int i = 0; i < 150; ++i) {
            std::vector<uint8_t> b = original;
            const int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = rng() % b.size();
                switch (rng() % 3) {
                    case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
                    case 1:
                        for (size_t k = at; k < std::min(b.size(), at + 1 + rng() % 8); ++k) b[k] = uint8_t(rng());
                        break;
                    default: b.resize(std::max<size_t>(1, at)); break;
                }
            }
            auto r = decode_memory(b, s.format, limits);
            if (!r.ok()) {
                ++failures;
                EXPECT_FALSE(r.error().empty());
            } else {
                const size_t want = size_t(r->width) * r->height * channel_count(r->color) *
                                    bytes_per_sample(r->color);
                EXPECT_EQ(r->data.size(), want) << s.name;
            }
        }
        RecordProperty(s.name, failures);
    }
}

}  // namespace
