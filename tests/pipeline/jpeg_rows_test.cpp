// Row-by-row JPEG reading against the whole decode: the same rows, or the
// same error text, for every layout the decoder handles and for damaged
// files; and the resampler stopping when its source runs dry.
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/jpeg_rows.h"
#include "codec/resample.h"
#include "fixtures.h"

namespace {

using namespace vel;

// Opens, reads every row and finishes; the error of whichever step failed.
Result<codec::DecodedImage> read_by_rows(std::span<const uint8_t> bytes, const codec::DecodeLimits& limits) {
    VEL_TRY(codec::JpegRows rows, codec::JpegRows::open(bytes, limits.max_alloc));
    codec::DecodedImage img{rows.width(), rows.height(), rows.color(), {}};
    const size_t stride = size_t(rows.width()) * rows.components();
    while (const uint8_t* p = rows.next_row()) img.data.insert(img.data.end(), p, p + stride);
    if (!rows.error().empty()) return err(rows.error());
    EXPECT_EQ(rows.rows_read(), rows.height());
    VEL_CHECK(rows.finish());
    return img;
}

TEST(JpegRows, SameRowsAndErrorsAsTheWholeDecode) {
    const char* const names[] = {
        "odd-444.jpg", "odd-420.jpg", "odd-progressive.jpg", "odd-grey.jpg", "odd-cmyk.jpg", "photo.jpg",
        "progressive.jpg", "cmyk.jpg", "grey.jpg",
        // damaged: cut in the scan, just before the end marker, header only,
        // empty, a marker in the scan, beyond the size limit
        "truncated-photo.jpg", "truncated-progressive.jpg", "odd-420-cut.jpg", "odd-420-no-eoi.jpg",
        "odd-420-junk-tail.jpg", "odd-progressive-no-eoi.jpg", "header-only-photo.jpg", "empty.jpg", "odd-420-marker.jpg", "huge.jpg"};
    int failures = 0;
    for (const char* name : names) {
        const auto bytes = pipeline_test::read_bytes(pipeline_test::fixture(name));
        for (uint64_t limit : {codec::kMemoryLimit, uint64_t(20000)}) {
            const codec::DecodeLimits limits{.max_alloc = limit};
            const auto whole = codec::decode_memory(bytes, codec::ImageFormat::Jpeg, limits);
            const auto rows = read_by_rows(bytes, limits);
            ASSERT_EQ(whole.ok(), rows.ok()) << name << " " << (whole ? rows.error() : whole.error());
            if (!whole) {
                ++failures;
                EXPECT_EQ(rows.error(), whole.error()) << name;
                continue;
            }
            EXPECT_EQ(rows->width, whole->width) << name;
            EXPECT_EQ(rows->height, whole->height) << name;
            EXPECT_EQ(rows->color, whole->color) << name;
            EXPECT_TRUE(rows->data == whole->data) << name;
        }
    }
    EXPECT_GE(failures, 8);  // the damaged files do fail, at every stage of reading
}

// A reader left half-way still checks the rest of the file when finished,
// and a whole read refuses to start over.
TEST(JpegRows, FinishReadsWhatWasNotAskedFor) {
    const auto good = pipeline_test::read_bytes(pipeline_test::fixture("odd-420.jpg"));
    auto rows = codec::JpegRows::open(good);
    ASSERT_TRUE(rows) << rows.error();
    ASSERT_NE(rows->next_row(), nullptr);
    EXPECT_TRUE(rows->finish());
    EXPECT_EQ(rows->rows_read(), rows->height());
    EXPECT_EQ(rows->next_row(), nullptr);
    EXPECT_FALSE(rows->read_all());

    // Every row of this one decodes; only its end is damaged.
    const auto tail = pipeline_test::read_bytes(pipeline_test::fixture("odd-420-junk-tail.jpg"));
    auto damaged = codec::JpegRows::open(tail);
    ASSERT_TRUE(damaged) << damaged.error();
    while (damaged->next_row()) {
    }
    EXPECT_EQ(damaged->error(), "");
    EXPECT_EQ(damaged->rows_read(), damaged->height());
    const auto end = damaged->finish();
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), codec::decode_memory(tail, codec::ImageFormat::Jpeg).error());
    EXPECT_EQ(end.error(), damaged->error());
}

// A source row that cannot be given ends the resize at once with an error;
// also for a steep downscale, whose vertical window spans thousands of rows.
TEST(ResizeRows, StopsWhenASourceRowIsMissing) {
    struct Case {
        uint32_t w, h, out_w, out_h;
    };
    const Case cases[] = {{40, 30, 13, 9}, {2000, 3000, 13, 9}};
    for (const auto& c : cases) {
        std::vector<uint8_t> row(size_t(c.w) * 3, 128);
        for (uint32_t stop : {0u, 1u, c.h / 2, c.h - 1}) {
            uint32_t asked = 0;
            auto source = [&](uint32_t y) -> const uint8_t* {
                ++asked;
                return y == stop ? nullptr : row.data();
            };
            const auto r = codec::resize_rows(c.w, c.h, 3, source, c.out_w, c.out_h, codec::Filter::Lanczos3);
            ASSERT_FALSE(r) << c.h << " rows, stop " << stop;
            EXPECT_EQ(r.error(), codec::kSourceRowMissingText);
            EXPECT_EQ(asked, stop + 1) << "rows asked after the missing one";
        }
    }
}

}  // namespace
