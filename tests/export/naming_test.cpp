#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <ctime>
#include <filesystem>
#include <set>
#include <optional>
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

// The check before a run says why a folder takes no files, in words the
// alert can carry; a folder the export can make is fine, and the probe
// leaves nothing behind.
TEST(PlaceOutput, FolderProblems) {
    TempDir dir;
    testing::write_text(dir.file("file"), "x");
    const struct {
        std::string path;
        std::optional<std::string> want;
    } cases[] = {
        {dir.path().string(), std::nullopt},
        {dir.file("new") + "/deeper", std::nullopt},
        {dir.file("file"), "it is not a folder"},
        {dir.file("file") + "/sub", "it does not exist and can't be created there"},
        {"", "it is not a folder"},
    };
    for (const auto& c : cases) EXPECT_EQ(output_folder_problem(c.path), c.want) << c.path;
    EXPECT_FALSE(path_exists(dir.file("new")));
    EXPECT_TRUE(temporaries(dir.path().string()).empty());

    vel::test::SmallTmpfs fs(64 << 10);
    if (!fs.available()) GTEST_SKIP() << fs.why();
    ASSERT_TRUE(fs.fill());
    EXPECT_EQ(output_folder_problem(fs.str()), "the disk is full");
    ASSERT_EQ(::mount(nullptr, fs.str().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    EXPECT_EQ(output_folder_problem(fs.str()), "the folder is read-only");
    EXPECT_EQ(output_folder_problem(fs.file("sub")), "it does not exist and can't be created there");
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

// Whatever is free when "overwrite" or "rename" writes (from nothing to more
// than the new output needs), the earlier file stays whole and the new one is
// either complete at its final name or nowhere, with no temporary left.
TEST(PlaceOutput, AnyFreeSpaceLeavesWholeFilesOnly) {
    vel::test::SmallTmpfs fs(1 << 20);
    if (!fs.available()) GTEST_SKIP() << fs.why();
    const std::string d = fs.str();
    const std::string earlier(100000, 'e'), fresh(300000, 'n');
    std::mt19937 rng(30);
    int written = 0, refused = 0;
    for (int run = 0; run < 30; ++run) {
        const char* policy = run % 2 ? "rename" : "overwrite";
        SCOPED_TRACE(std::to_string(run) + " " + policy);
        for (const auto& e : std::filesystem::directory_iterator(d)) std::filesystem::remove(e.path());
        testing::write_text(fs.file("photo.jpg"), earlier);
        ASSERT_TRUE(fs.fill());
        // Free between nothing and a little more than the new output takes.
        const auto filler = std::filesystem::file_size(fs.file(".filler"));
        const auto freed = std::min<std::uintmax_t>(filler, std::uniform_int_distribution<std::uintmax_t>(0, 400000)(rng));
        std::filesystem::resize_file(fs.file(".filler"), filler - freed);
        const std::string target = run % 2 ? d + "/photo_1.jpg" : d + "/photo.jpg";
        const std::string got = placed(d, policy, "photo.jpg", fresh);
        if (got == target) {
            ++written;
            EXPECT_EQ(text_of(target), fresh);
        } else {
            ++refused;
            EXPECT_EQ(got, "error: " + io::os_error_text(ENOSPC));
            EXPECT_FALSE(path_exists(d + "/photo_1.jpg"));
        }
        if (run % 2 || got != target) {
            EXPECT_EQ(text_of(fs.file("photo.jpg")), earlier);
        }
        EXPECT_TRUE(temporaries(d).empty());
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    std::printf("%d outputs written, %d refused for want of space\n", written, refused);
}

// A writer killed at any moment of "overwrite" leaves the earlier file whole
// or the new one complete, never a part at the final name; its temporary file
// goes with the next writer's clean-up.
TEST(PlaceOutput, KilledWritersLeaveWholeFilesOnly) {
    TempDir dir;
    const std::string d = dir.path().string();
    const std::string earlier(200000, 'e'), fresh(8 << 20, 'n');
    auto start_writer = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            auto r = place_output(d, "overwrite", "photo.jpg", bytes_of(fresh));
            ::_exit(r ? 0 : 1);
        }
        return child;
    };
    // How long one write takes here, to spread the kills over it.
    testing::write_text(dir.file("photo.jpg"), earlier);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t timed = start_writer();
    ASSERT_GT(timed, 0);
    int status = 0;
    ::waitpid(timed, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

    std::mt19937 rng(9);
    std::uniform_int_distribution<long long> moment(0, took.count() * 6 / 5);
    int killed = 0, finished = 0;
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        testing::write_text(dir.file("photo.jpg"), earlier);
        const pid_t child = start_writer();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        const bool was_killed = WIFSIGNALED(status);
        killed += was_killed, finished += !was_killed;
        const std::string now = text_of(dir.file("photo.jpg"));
        EXPECT_TRUE(now == earlier || now == fresh) << now.size();
        if (!was_killed) {
            EXPECT_EQ(now, fresh);
        }
        for (const auto& e : std::filesystem::directory_iterator(d)) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "photo.jpg" || name.starts_with(kTemporaryPrefix)) << name;
        }
        remove_stale_temporaries(d);
        EXPECT_TRUE(temporaries(d).empty());
    }
    EXPECT_GT(killed, 0);
    std::printf("%d writers killed, %d finished first\n", killed, finished);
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
