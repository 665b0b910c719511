#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include "export_support.h"
#include "host_export/output_naming.h"
#include "io/read_capped_file.h"
#include "support/small_tmpfs.h"

namespace vel::host_export {
namespace {

using testing::TempDir;

TEST(OutputName, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        std::string folder, name;
        const char* want;  // "" for accepted
    };
    const Case cases[] = {
        {"/out", "photo.jpg", ""},
        {"/out/sub.dir", "a..b.jpg", ""},
        {"/out", "../photo.jpg", "Invalid output name: ../photo.jpg"},
        {"/out", "sub/photo.jpg", "Invalid output name: sub/photo.jpg"},
        {"/out", "..", "Invalid output name: .."},
        {"/out", ".", "Invalid output name: ."},
        {"/out", "", "Invalid output name: "},
        {"/out", std::string("a\0b.jpg", 7), "Invalid output name: "},
        {"/out/../etc", "photo.jpg", "Invalid output name: /out/../etc"},
        {"..", "photo.jpg", "Invalid output name: .."},
        {"/out/..", "photo.jpg", "Invalid output name: /out/.."},
    };
    for (const auto& c : cases) {
        auto r = check_output_name(c.folder, c.name);
        if (!*c.want) {
            EXPECT_TRUE(r) << c.folder << " " << c.name;
        } else {
            ASSERT_FALSE(r) << c.folder << " " << c.name;
            EXPECT_EQ(r.error().substr(0, std::string(c.want).size()), c.want);
        }
    }
}

TEST(OutputName, NumberedNamesSplitAtTheLastDot) {
    EXPECT_EQ(numbered_name("photo.jpg", 2), "photo_2.jpg");
    EXPECT_EQ(numbered_name("archive", 1), "archive_1");
    EXPECT_EQ(numbered_name("a.b.jpg", 1), "a.b_1.jpg");
    EXPECT_EQ(numbered_name(".jpg", 3), "_3.jpg");
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string text_of(const std::string& path) {
    const auto b = testing::read_bytes(path);
    return std::string(b.begin(), b.end());
}

std::string placed(const std::string& dir, std::string_view policy, const std::string& name, const std::string& text) {
    auto r = place_output(dir, policy, name, bytes_of(text));
    return r ? *r : "error: " + r.error();
}

// Names in the folder that only a writer in the middle of its work may leave.
std::vector<std::string> temporaries(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(kTemporaryPrefix)) out.push_back(e.path().filename().string());
    return out;
}

TEST(PlaceOutput, Policies) {
    TempDir dir;
    testing::write_text(dir.file("photo.jpg"), "old");
    testing::write_text(dir.file("photo_1.jpg"), "old 1");
    testing::write_text(dir.file("archive"), "x");
    const std::string d = dir.path().string();

    EXPECT_EQ(placed(d, "rename", "photo.jpg", "new"), d + "/photo_2.jpg");
    EXPECT_EQ(placed(d, "rename", "photo.jpg", "newer"), d + "/photo_3.jpg");
    EXPECT_EQ(placed(d, "rename", "archive", "a"), d + "/archive_1");
    EXPECT_EQ(placed(d, "rename", "fresh.jpg", "f"), d + "/fresh.jpg");
    EXPECT_EQ(text_of(d + "/photo.jpg"), "old");
    EXPECT_EQ(text_of(d + "/photo_1.jpg"), "old 1");
    EXPECT_EQ(text_of(d + "/photo_2.jpg"), "new");
    EXPECT_EQ(text_of(d + "/photo_3.jpg"), "newer");
    // Other policies replace the plain name, shorter content included.
    EXPECT_EQ(placed(d, "overwrite", "photo_1.jpg", "1"), d + "/photo_1.jpg");
    EXPECT_EQ(placed(d, "whatever", "archive", "b"), d + "/archive");
    EXPECT_EQ(text_of(d + "/photo_1.jpg"), "1");
    EXPECT_EQ(text_of(d + "/archive"), "b");
    EXPECT_TRUE(temporaries(d).empty());
}

TEST(PlaceOutput, OutputFolders) {
    TempDir dir;
    const std::string out = (dir.path() / "new" / "deeper").string();
    EXPECT_TRUE(make_output_folder(out));
    EXPECT_TRUE(make_output_folder(out));  // an existing folder is fine
    EXPECT_TRUE(path_exists(out));
    testing::write_text(dir.file("file"), "x");
    auto blocked = make_output_folder(dir.file("file") + "/sub");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), io::os_error_text(ENOTDIR));
}

// Only a regular file is ever replaced, and nothing at the name is opened: a
// FIFO there would otherwise wait for a reader for good.
TEST(PlaceOutput, OverwriteRefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string d = dir.path().string();
    ASSERT_EQ(::mkfifo(dir.file("fifo.jpg").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("folder.jpg"));
    testing::write_text(dir.file("elsewhere.jpg"), "kept");
    std::filesystem::create_symlink(dir.file("elsewhere.jpg"), dir.file("link.jpg"));
    EXPECT_EQ(placed(d, "overwrite", "fifo.jpg", "x"), "error: Not a regular file");
    EXPECT_EQ(placed(d, "overwrite", "link.jpg", "x"), "error: Not a regular file");
    EXPECT_EQ(placed(d, "overwrite", "folder.jpg", "x"), "error: " + io::os_error_text(EISDIR));
    EXPECT_EQ(text_of(dir.file("elsewhere.jpg")), "kept");
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo.jpg")));
    // Under "rename" they are names taken like any other.
    EXPECT_EQ(placed(d, "rename", "fifo.jpg", "x"), d + "/fifo_1.jpg");
    EXPECT_TRUE(temporaries(d).empty());
}

// Many workers asking for one name at once each get a file of their own,
// holding their own bytes.
TEST(PlaceOutput, ConcurrentRenamesNeverShareAName) {
    TempDir dir;
    const std::string d = dir.path().string();
    constexpr int kThreads = 16;
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { got[i] = placed(d, "rename", "same.jpg", std::to_string(i)); });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), std::size_t(kThreads));
    EXPECT_TRUE(distinct.count(d + "/same.jpg"));
    EXPECT_TRUE(distinct.count(d + "/same_15.jpg"));
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(text_of(got[i]), std::to_string(i));
}

// On a full disk the earlier file stays whole, no partial file takes a
// final name, and no temporary file is left.
TEST(PlaceOutput, FullDiskChangesNothing) {
    vel::test::SmallTmpfs fs(64 << 10);
    if (!fs.available()) GTEST_SKIP() << fs.why();
    const std::string d = fs.str();
    const std::string earlier(10000, 'e');
    testing::write_text(fs.file("photo.jpg"), earlier);
    ASSERT_TRUE(fs.fill());
    const std::string big(40000, 'n');
    for (const char* policy : {"overwrite", "rename"}) {
        EXPECT_EQ(placed(d, policy, "photo.jpg", big), "error: " + io::os_error_text(ENOSPC)) << policy;
        EXPECT_EQ(text_of(fs.file("photo.jpg")), earlier) << policy;
        EXPECT_FALSE(path_exists(fs.file("photo_1.jpg"))) << policy;
        EXPECT_TRUE(temporaries(d).empty()) << policy;
    }
}

TEST(PlaceOutput, StaleTemporariesOfDeadWritersGo) {
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = temporary_file_name(child);
    const std::string alive = temporary_file_name(::getpid());
    // Another machine's writers: their process ids mean nothing here, so
    // only age makes theirs stale.
    const std::string ours = alive.substr(kTemporaryPrefix.size(), 8);
    const std::string other = ours == "0badc0de" ? "1badc0de" : "0badc0de";
    const std::string foreign = std::string(kTemporaryPrefix) + other + "-1-0000000000000001.part";
    const std::string foreign_old = std::string(kTemporaryPrefix) + other + "-1-0000000000000002.part";
    for (const auto& n : {dead, alive, foreign, foreign_old}) testing::write_text(dir.file(n), "part");
    const struct timespec two_days_ago[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(foreign_old).c_str(), two_days_ago, 0), 0);
    testing::write_text(dir.file(".velmorant-export-notours"), "x");

    remove_stale_temporaries(dir.path().string());
    EXPECT_FALSE(path_exists(dir.file(dead)));
    EXPECT_TRUE(path_exists(dir.file(alive)));
    EXPECT_TRUE(path_exists(dir.file(foreign)));
    EXPECT_FALSE(path_exists(dir.file(foreign_old)));
    EXPECT_TRUE(path_exists(dir.file(".velmorant-export-notours")));
}

}  // namespace
}  // namespace vel::host_export
