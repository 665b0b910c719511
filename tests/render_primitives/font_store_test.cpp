/*
 * Checks which custom fonts a font store loads from disk, which it remembers as unreadable, and
 * what it prints about them. The fixture gives each of its tests a temporary folder, filled with
 * ordinary files and, in one test, a pipe and a directory. Those tests read everything in a single
 * call with stderr captured, compare the exact warnings, and then ask the store about the ids. The
 * last test skips the disk and adds bytes directly.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_test_util.h"
#include "fonts/builtin_fonts.h"
#include "fonts/font_store.h"

namespace {

namespace fs = std::filesystem;
using vel::fonts::FontStore;
using vel::fonts::SharedBytes;

class FontStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and neighbouring tests out of each
        // other's folder; clearing it first removes anything left by an earlier run that had the
        // same id.
        dir_ = fs::temp_directory_path() / ("velmorant-fontstore-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write_font(const std::string& name) {
        const auto& lora = vel::fonts::bundled("bundled:lora")->regular;
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed to a reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(lora.data()), lora.size());
        return path;
    }

    fs::path dir_;
};

TEST_F(FontStoreTest, ReadsCustomFontsAndRemembersTheUnreadable) {
    const std::string good = write_font("a.ttf");
    const std::string missing = (dir_ / "missing.ttf").string();
    const std::string fifo = (dir_ / "pipe.ttf").string();
    // No writer ever opens this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = (dir_ / "folder.ttf").string();
    fs::create_directory(folder);

    ::testing::internal::CaptureStderr();
    const FontStore store = FontStore::read(std::vector<std::pair<std::string, std::string>>{
        {"custom:0123456789abcdef", good},
        {"custom:missing", missing},
        {"custom:fifo", fifo},  // must answer at once, not wait for a writer
        {"custom:folder", folder},
        {"custom:", good},          // the bare prefix is an id of its own
        {"custom", good},           // not a custom id: skipped silently
        {"Custom:x", missing},      // case matters: skipped, no warning
        {"bundled:lora", good},     // built-in ids are never read from paths
    });
    const std::string err = ::testing::internal::GetCapturedStderr();

    // The whole text is compared, so it also checks the order, which is that of the input list,
    // and that skipped ids print nothing.
    EXPECT_EQ(err, "Warning: Failed to read custom font custom:missing at " + missing +
                       ": No such file or directory (os error 2)\n"
                       "Warning: Failed to read custom font custom:fifo at " + fifo + ": Not a regular file\n"
                       "Warning: Failed to read custom font custom:folder at " + folder +
                       ": Is a directory (os error 21)\n");

    struct Row {
        const char* id;
        bool loaded, has_path;
    };
    // A failed read leaves the id with a path but no font. That differs from an id that was
    // skipped or not named, which has neither.
    const Row rows[] = {{"custom:0123456789abcdef", true, true}, {"custom:", true, true},
                        {"custom:missing", false, true},        {"custom:fifo", false, true},
                        {"custom:folder", false, true},         {"custom", false, false},
                        {"Custom:x", false, false},             {"bundled:lora", false, false},
                        {"custom:never-named", false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(store.custom(r.id).has_value(), r.loaded) << r.id;
        EXPECT_EQ(store.has_path(r.id), r.has_path) << r.id;
    }
    EXPECT_EQ(store.failed(), (std::set<std::string, std::less<>>{"custom:fifo", "custom:folder", "custom:missing"}));
    EXPECT_EQ(store.fonts().size(), 2u);

    // The loaded bytes are the file's and parse as the font.
    const auto facts = vel::test::font_facts(store.custom("custom:0123456789abcdef")->span());
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->family, "Lora");
}

TEST_F(FontStoreTest, ReadsFromAMapAndRefusesOversizedFiles) {
    const std::string big = (dir_ / "big.ttf").string();
    {
        // The block closes the stream before the file is resized, so no buffered write can follow
        // the resize.
        std::ofstream(big, std::ios::binary).put('x');
    }
    fs::resize_file(big, vel::fonts::kMaxFontFileBytes + 1);  // sparse: costs no disk
    const std::string exact = (dir_ / "exact.ttf").string();
    {
        std::ofstream(exact, std::ios::binary).put('x');
    }
    // After its first byte the file is all zeros and no font, yet it must load: the store reads
    // bytes and does not parse them.
    fs::resize_file(exact, 1024);

    ::testing::internal::CaptureStderr();
    const FontStore store = FontStore::read(std::map<std::string, std::string>{{"custom:big", big},
                                                                             {"custom:small", exact}});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Warning: Failed to read custom font custom:big at " + big +
                       ": File is larger than the limit of 67108864 bytes\n");
    EXPECT_FALSE(store.custom("custom:big"));
    EXPECT_TRUE(store.has_path("custom:big"));
    ASSERT_TRUE(store.custom("custom:small"));
    EXPECT_EQ(store.custom("custom:small")->size(), 1024u);
}

TEST(FontStore, AddKeepsOnlyCustomIdsAndTheLatestBytes) {
    FontStore store;
    // Equal contents in separate storage, so same_object can tell which of the two the store kept.
    const SharedBytes first(std::vector<std::uint8_t>{1, 2, 3});
    const SharedBytes second(std::vector<std::uint8_t>{1, 2, 3});
    store.add("custom:a", first);
    store.add("custom:a", second);
    store.add("custom", first);
    store.add("bundled:inter", first);
    store.add("", first);
    ASSERT_EQ(store.fonts().size(), 1u);
    EXPECT_TRUE(store.custom("custom:a")->same_object(second));
    EXPECT_FALSE(store.custom("custom:a")->same_object(first));
    // Bytes added directly also count as having a path, although no file was named.
    EXPECT_TRUE(store.has_path("custom:a"));
    EXPECT_FALSE(store.has_path("custom"));
}

}  // namespace
