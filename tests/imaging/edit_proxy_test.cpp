/*
 * Checks how a photo becomes a smaller JPEG for editing, how that JPEG is named in the cache
 * folder, and when a stored one is reused, replaced or rebuilt. The tests write source pictures
 * into a temporary folder, call build_edit_proxy, and decode its base64 answer far enough to
 * compare dimensions. The proxies themselves land in cache_folder(), so a helper picks out those
 * of one source by their name prefix. The last test runs the command-line program instead and
 * checks which parameter forms it accepts.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "codec/decode.h"
#include "codec/encode.h"
#include "dng_builder.h"
#include "dng_walk/dng_walk.h"
#include "common/base64.h"
#include "imaging/cache_paths.h"
#include "imaging/edit_proxy.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

std::string write_jpeg(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h) {
    // Widening w before the multiplication keeps the whole product in size_t instead of 32 bits.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 13 / 7);
    const auto p = dir.file(name);
    testing::write_bytes(p, codec::encode_jpeg(px, w, h, 80).value());
    return p;
}

// A failed result is recorded with its error text and answered with default dimensions, so the
// caller's comparison still runs and error results are never dereferenced.
dng::Dimensions proxy_dims(const Result<std::string>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error());
    if (!r) return {};
    return dng::get_jpeg_dimensions(base64_decode_strict(*r).value()).value_or(dng::Dimensions{});
}

std::vector<std::string> family(const std::string& image) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(cache_folder()))
        if (e.path().filename().string().starts_with(proxy_family_prefix(image)))
            names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the list comparable with an expected
    // vector.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(EditProxy, SizeAndNames) {
    const std::pair<std::optional<std::uint32_t>, std::uint32_t> sizes[] = {
        {100, 256}, {256, 256}, {2048, 2048}, {3072, 3072}, {5000, 3072}, {std::nullopt, 1536}};
    // Sizes are clamped to 256..3072, so 100 gives 256 and 5000 gives 3072; no size at all gives
    // 1536.
    for (const auto& [max_dim, want] : sizes) EXPECT_EQ(proxy_size(max_dim), want);
    EXPECT_EQ(djb2("/a.jpg"), 0x7c77ce64u);
    // The parts are the file's stem, the hash of its full path as eight hex digits, the size and
    // the modification time in seconds. A path without a stem, such as "/", uses "image" instead.
    EXPECT_EQ(proxy_file_name("/a.jpg", 2048, 0), "proxy-a-7c77ce64-2048-0.jpg");
    EXPECT_EQ(proxy_family_prefix("/"), fmt::format("proxy-image-{:08x}-", djb2("/")));
}

TEST(EditProxy, ScalesStoresReusesAndCleansTheFamily) {
    TempDir dir;
    const auto big = write_jpeg(dir, "big.jpg", 4000, 3000);
    // The longer side becomes 2048 and the other follows: 3000 * 2048 / 4000 = 1536.
    EXPECT_EQ(proxy_dims(build_edit_proxy({big, 2048})), (dng::Dimensions{2048, 1536}));
    const auto first = fmt::format("proxy-big-{:08x}-2048-{}.jpg", djb2(big), mtime_secs(big));
    EXPECT_EQ(family(big), std::vector<std::string>{first});

    // Another size replaces the older proxy.
    EXPECT_EQ(proxy_dims(build_edit_proxy({big, 1024})), (dng::Dimensions{1024, 768}));
    // Exactly one file must remain here, because the next step takes element 0 as the stored
    // proxy.
    EXPECT_EQ(family(big), std::vector<std::string>{
                               fmt::format("proxy-big-{:08x}-1024-{}.jpg", djb2(big), mtime_secs(big))});

    // A valid stored proxy is answered as it is, without decoding.
    const auto stored = cache_folder() / family(big)[0];
    std::vector<std::uint8_t> planted(2000, 0x55);
    // The start and end markers are right but the filler between them is no picture, so getting
    // these exact bytes back proves the answer came from the stored file and not from the photo.
    planted[0] = 0xFF, planted[1] = 0xD8, planted[1998] = 0xFF, planted[1999] = 0xD9;
    testing::write_bytes(stored.string(), planted);
    EXPECT_EQ(build_edit_proxy({big, 1024}).value(), base64_encode(planted));

    // Damaged ones (too short, wrong end) are rebuilt.
    for (std::size_t size : {1024u, 3000u}) {
        std::vector<std::uint8_t> damaged(size, 0x55);
        // Each size breaks one rule: 1024 bytes carry both markers and fail on length alone, while
        // 3000 bytes are long enough but end in 00 instead of D9.
        damaged[0] = 0xFF, damaged[1] = 0xD8, damaged[size - 2] = 0xFF, damaged[size - 1] = size == 1024 ? 0xD9 : 0x00;
        testing::write_bytes(stored.string(), damaged);
        EXPECT_EQ(proxy_dims(build_edit_proxy({big, 1024})), (dng::Dimensions{1024, 768}));
        EXPECT_NE(testing::read_bytes(stored.string()), damaged);
    }

    // A photo no larger than the size keeps its own.
    const auto small = write_jpeg(dir, "small.jpg", 300, 200);
    EXPECT_EQ(proxy_dims(build_edit_proxy({small, std::nullopt})), (dng::Dimensions{300, 200}));
    const auto tall = write_jpeg(dir, "tall.jpg", 101, 1000);
    // The requested 100 is first raised to 256, then the width is 101 * 256 / 1000 = 25.86,
    // rounded to 26.
    EXPECT_EQ(proxy_dims(build_edit_proxy({tall, 100})), (dng::Dimensions{26, 256}));
}

TEST(EditProxy, DngSourcesAndErrors) {
    TempDir dir;
    // The variable names a script that exits with 1, so the DNG below has to yield its proxy
    // without that script succeeding.
    testing::ScopedEnv env("VELMORANT_RAWCONV", testing::write_script(dir, "fail.sh", "exit 1"));
    const auto dng_path = dir.file("shot.DNG");
    testing::write_bytes(dng_path, testing::make_dng({}));
    testing::DngSpec bare;
    bare.compression = 8;
    bare.with_preview = bare.with_thumb = false;
    const auto broken = dir.file("broken.dng");
    testing::write_bytes(broken, testing::make_dng(bare));
    const auto text = dir.file("notes.txt");
    testing::write_text(text, "hello");
    const auto not_jpeg = dir.file("fake.jpg");
    testing::write_text(not_jpeg, "hello");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(proxy_dims(build_edit_proxy({dng_path, 2048})), (dng::Dimensions{96, 64}));
    const struct {
        std::string path, error;
    } cases[] = {
        {broken, "DNG decode failed"},
        {text, "open failed: The file extension `.txt` was not recognized as an image format"},
        {dir.file("missing.png"), "open failed: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        auto r = build_edit_proxy({c.path, 2048});
        // An unexpected success shows up as "(ok)" in the mismatch, which avoids asking a
        // successful result for its error.
        EXPECT_EQ(r ? "(ok)" : r.error(), c.error);
    }
    auto r = build_edit_proxy({not_jpeg, 2048});
    // Only the prefix is compared here; the rest of the message is left open.
    EXPECT_TRUE(!r && r.error().starts_with("open failed: ")) << (r ? "(ok)" : r.error());
    ::testing::internal::GetCapturedStderr();
}

TEST(EditProxy, CommandReadsItsRecord) {
    TempDir dir;
    const auto photo = write_jpeg(dir, "cmd.jpg", 64, 48);
    const auto invoke = [&](const std::string& params) {
        return testing::run(fmt::format("TMPDIR={} {} build_edit_proxy {}", dir.path().string(),
                                        testing::bin("velmorant-invoke"),
                                        testing::shell_quote("{\"params\":" + params + "}")));
    };
    // A null max_dim and an unknown key are both accepted in the object form.
    const auto obj = invoke(fmt::format(R"({{"image_path":"{}","max_dim":null,"extra":true}})", photo));
    EXPECT_EQ(obj.status, 0) << obj.out;
    // "/9j/" is base64 for FF D8 FF, the first bytes of a JPEG.
    EXPECT_TRUE(obj.out.starts_with("{\"ok\":true,\"value\":\"/9j/")) << obj.out;
    EXPECT_EQ(invoke(fmt::format(R"(["{}",null])", photo)).out, obj.out);
    EXPECT_EQ(invoke(fmt::format(R"(["{}"])", photo)).status, 1);  // the array form names both values
    // Naming image_path twice is refused even though both values agree; leaving it out, as in the
    // next call, is refused too.
    EXPECT_EQ(invoke(fmt::format(R"({{"image_path":"{0}","image_path":"{0}"}})", photo)).status, 1);
    EXPECT_EQ(invoke(R"({"max_dim":5})").status, 1);
}

}  // namespace
}  // namespace vel::imaging
