// The bundle zip layer: the Deflate64 decoder on streams made by 7z, its
// behaviour on damaged input, and the reader over every method a bundle may use.
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "libraries/deflate64.h"
#include "libraries/zip_reader.h"
#include "libraries/zip_writer.h"
#include "support.h"

namespace vel::libraries {
namespace {

using ::testing::HasSubstr;

std::span<const std::uint8_t> as_span(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Deflate64, DecodesStreamsMadeBy7z) {
    // big.bin has matches farther back than 32 KiB and runs longer than 258.
    for (const auto& [stream, source] : {std::pair{"bundles/big.deflate64", "bundles/big.bin"},
                                         std::pair{"bundles/font.deflate64", "fonts/static_bold.ttf"}}) {
        const std::string in = testing::read_file(testing::fixture(stream));
        const std::string want = testing::read_file(testing::fixture(source));
        std::string out;
        ASSERT_EQ(inflate64(as_span(in), want.size(), out), Inflate64Status::Ok) << stream;
        EXPECT_TRUE(out == want) << stream;
        EXPECT_EQ(inflate64(as_span(in), want.size() - 1, out), Inflate64Status::TooLarge) << stream;
    }
}

TEST(Deflate64, DamagedStreamsFailCleanly) {
    const std::string in = testing::read_file(testing::fixture("bundles/big.deflate64"));
    std::string out;
    // Every truncation and a sweep of flipped bytes: an answer, never a crash
    // or a read past the input (the sanitizer build checks the latter).
    for (size_t len = 0; len < in.size(); len += (len < 64 ? 1 : 997))
        EXPECT_NE(inflate64(as_span(in.substr(0, len)), 1 << 20, out), Inflate64Status::Ok) << len;
    for (size_t at = 0; at < in.size(); at += 331) {
        std::string bad = in;
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        (void)inflate64(as_span(bad), 1 << 20, out);
        EXPECT_LE(out.size(), 1u << 20);
    }
    // Block type 3 does not exist; a stored block whose lengths disagree.
    EXPECT_EQ(inflate64(as_span(std::string("\x07", 1)), 100, out), Inflate64Status::Damaged);
    EXPECT_EQ(inflate64(as_span(std::string("\x01\x02\x00\x00\x00", 5)), 100, out), Inflate64Status::Damaged);
    // A distance reaching before the start of the output.
    EXPECT_EQ(inflate64(as_span(std::string("\x03\x02\x00\x00", 4)), 100, out), Inflate64Status::Damaged);
}

TEST(ZipReader, ReadsEveryBundleMethod) {
    const std::string font = testing::read_file(testing::fixture("fonts/static_bold.ttf"));
    const std::string logo = testing::read_file(testing::fixture("assets/logo.png"));
    for (const char* method : {"stored", "deflate", "bzip2", "lzma", "xz", "zstd", "deflate64"}) {
        ZipBundle::Failure failure;
        auto zip = ZipBundle::open(testing::fixture(std::string("bundles/") + method + ".zip"), &failure);
        ASSERT_TRUE(zip.ok()) << method << ": " << zip.error();
        size_t fonts = 0, logos = 0;
        ReadBudget budget{1 << 20};
        for (size_t i = 0; i < zip->entries().size(); ++i) {
            const ZipEntry& e = zip->entries()[i];
            if (!e.regular) continue;
            auto bytes = zip->read(i, 1 << 20, budget);
            ASSERT_TRUE(bytes.ok()) << method << " " << e.name << ": " << bytes.error();
            if (e.name.ends_with(".ttf")) {
                EXPECT_TRUE(*bytes == font) << method;
                ++fonts;
            } else if (e.name.ends_with(".png")) {
                EXPECT_TRUE(*bytes == logo) << method;
                ++logos;
            }
        }
        EXPECT_EQ(fonts, 1u) << method;
        EXPECT_EQ(logos, 1u) << method;
    }
}

TEST(ZipReader, CapsAndFailures) {
    ZipBundle::Failure failure;
    auto bomb = ZipBundle::open(testing::fixture("bundles/bomb.zip"), &failure);
    ASSERT_TRUE(bomb.ok()) << bomb.error();
    auto index = bomb->find("logos/0123456789abcdef.png");
    ASSERT_TRUE(index);
    ReadBudget budget{512u << 20};
    EXPECT_EQ(bomb->read(*index, 64u << 20, budget).error(), "Bundle entry logos/0123456789abcdef.png is too large");
    // The bundle-wide budget counts as well.
    ReadBudget small{100};
    auto manifest = bomb->find("logos/logos.json");
    ASSERT_TRUE(manifest);
    EXPECT_THAT(bomb->read(*manifest, 16u << 20, small).error(), HasSubstr("is too large"));

    testing::TempDir dir;
    testing::write_file(dir / "text.zip", "just some text\n");
    EXPECT_FALSE(ZipBundle::open(dir / "text.zip", &failure).ok());
    EXPECT_EQ(failure, ZipBundle::Failure::Format);
    EXPECT_EQ(ZipBundle::open(dir / "missing.zip", &failure).error(), "No such file or directory (os error 2)");
    EXPECT_EQ(failure, ZipBundle::Failure::Open);

    // Our writer's output, cut short anywhere, is refused or read without a crash.
    const int fd = ::open((dir / "w.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ZipWriter w(fd, 1700000000);
    ASSERT_TRUE(w.add("a.txt", std::string(5000, 'a')).ok());
    ASSERT_TRUE(w.finish().ok());
    ::close(fd);
    const std::string whole = testing::read_file(dir / "w.zip");
    for (size_t len = 0; len < whole.size(); len += 7) {
        testing::write_file(dir / "cut.zip", whole.substr(0, len));
        auto z = ZipBundle::open(dir / "cut.zip", &failure);
        if (!z) continue;
        ReadBudget b{1 << 20};
        for (size_t i = 0; i < z->entries().size(); ++i) (void)z->read(i, 1 << 20, b);
    }
}

// An LZMA entry whose header claims a 1 GiB dictionary is refused before the
// decoder allocates it; the other entries still read.
TEST(ZipReader, RefusesLzmaDictionariesPastTheMemoryCap) {
    std::string bytes = testing::read_file(testing::fixture("bundles/lzma.zip"));
    auto u16 = [&](size_t at) { return size_t(std::uint8_t(bytes[at])) | size_t(std::uint8_t(bytes[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    std::string patched;
    for (size_t at = 0; at + 30 <= bytes.size() && u32(at) == 0x04034b50u;) {
        const size_t data = at + 30 + u16(at + 26) + u16(at + 28);
        const std::string name = bytes.substr(at + 30, u16(at + 26));
        if (u16(at + 8) == 14 && name.ends_with(".ttf")) {
            bytes.replace(data + 5, 4, std::string("\x00\x00\x00\x40", 4));  // 1 GiB, little-endian
            patched = name;
        }
        at = data + u32(at + 18);
    }
    ASSERT_FALSE(patched.empty());
    testing::TempDir dir;
    testing::write_file(dir / "claims.zip", bytes);
    ZipBundle::Failure failure;
    auto zip = ZipBundle::open(dir / "claims.zip", &failure);
    ASSERT_TRUE(zip.ok()) << zip.error();
    ReadBudget budget{64u << 20};
    auto index = zip->find(patched);
    ASSERT_TRUE(index);
    EXPECT_EQ(zip->read(*index, 64u << 20, budget).error(),
              "Bundle entry " + patched + " needs too much memory to unpack");
    size_t logos = 0;
    for (size_t i = 0; i < zip->entries().size(); ++i) {
        if (!zip->entries()[i].name.ends_with(".png")) continue;
        EXPECT_TRUE(*zip->read(i, 1 << 20, budget) == testing::read_file(testing::fixture("assets/logo.png")));
        ++logos;
    }
    EXPECT_EQ(logos, 1u);
}

// Reads go on from where the last one stopped; any order, repeats and a read
// refused half way must still give every entry its own bytes.
TEST(ZipReader, ReadsEntriesInAnyOrder) {
    testing::TempDir dir;
    const int fd = ::open((dir / "many.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ZipWriter w(fd, 1700000000);
    constexpr size_t kEntries = 40;
    auto content = [](size_t i) { return std::string(100 + i * 37, static_cast<char>('a' + i % 26)); };
    for (size_t i = 0; i < kEntries; ++i) ASSERT_TRUE(w.add("e" + std::to_string(i), content(i)).ok());
    ASSERT_TRUE(w.finish().ok());
    ::close(fd);

    ZipBundle::Failure failure;
    auto zip = ZipBundle::open(dir / "many.zip", &failure);
    ASSERT_TRUE(zip.ok()) << zip.error();
    ASSERT_EQ(zip->entries().size(), kEntries);
    std::vector<size_t> order;
    for (size_t i = kEntries; i-- > 0;) order.push_back(i);                 // backwards
    for (size_t i = 0; i < kEntries; i += 3) order.push_back(i);            // forwards, skipping
    for (size_t i : {7u, 7u, 8u, 2u, 39u, 0u}) order.push_back(i);          // repeats and jumps
    ReadBudget budget{64u << 20};
    for (size_t i : order) {
        auto index = zip->find("e" + std::to_string(i));
        ASSERT_EQ(index, i);
        auto bytes = zip->read(i, 1 << 20, budget);
        ASSERT_TRUE(bytes.ok()) << i << ": " << bytes.error();
        EXPECT_TRUE(*bytes == content(i)) << i;
    }
    // A refusal leaves the reader usable for the entries after it and before it.
    EXPECT_THAT(zip->read(10, 50, budget).error(), HasSubstr("is too large"));
    EXPECT_TRUE(*zip->read(11, 1 << 20, budget) == content(11));
    EXPECT_TRUE(*zip->read(10, 1 << 20, budget) == content(10));
}

}  // namespace
}  // namespace vel::libraries
