// Replacing a file the user named: the target holds either its earlier
// content or the complete new one, whatever stops the write on the way.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "io/read_capped_file.h"
#include "io/replace_file.h"
#include "support/temp_dir.h"

namespace vel::io {
namespace {

using vel::test::TempDir;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Names in the folder other than `keep`: leftovers of a write.
std::vector<std::string> others(const TempDir& dir, const std::string& keep) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename() != keep) out.push_back(e.path().filename().string());
    return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

Result<void> write_text(int fd, const std::string& s) {
    return ::write(fd, s.data(), s.size()) == ssize_t(s.size()) ? Result<void>() : err("short write");
}

TEST(ReplaceFile, NewContentArrivesWholeAndKeepsThePermissions) {
    TempDir dir;
    const std::string target = dir.file("library.zip");
    ASSERT_TRUE(replace_file(target, bytes_of("first, the longer content")));
    EXPECT_EQ(read_all(target), "first, the longer content");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(replace_file(target, bytes_of("second")));
    EXPECT_EQ(read_all(target), "second");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(others(dir, "library.zip").empty());
    // A symbolic link at the name is replaced itself; what it pointed at stays.
    const std::string aside = dir.file("aside.txt");
    std::ofstream(aside) << "aside";
    std::filesystem::remove(target);
    std::filesystem::create_symlink(aside, target);
    ASSERT_TRUE(replace_file(target, bytes_of("new")));
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(read_all(target), "new");
    EXPECT_EQ(read_all(aside), "aside");
}

TEST(ReplaceFile, AFailedWriteLeavesTheEarlierFileAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.file("b.zip");
    ASSERT_TRUE(replace_file(target, bytes_of("earlier bundle")));
    ReplaceStep step = ReplaceStep::Create;
    const auto r = replace_file_with(
        target,
        [](int fd) -> Result<void> {
            if (auto w = write_text(fd, "half of"); !w) return w;
            return err("Bundle entry fonts/x.ttf is too large");
        },
        &step);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Bundle entry fonts/x.ttf is too large");
    EXPECT_EQ(step, ReplaceStep::Write);
    EXPECT_EQ(read_all(target), "earlier bundle");
    EXPECT_TRUE(others(dir, "b.zip").empty());
    // A folder that cannot take the temporary file fails before any writing.
    const auto missing = replace_file_with(dir.file("no/such/b.zip"), [](int) { return Result<void>(); }, &step);
    ASSERT_FALSE(missing);
    EXPECT_EQ(step, ReplaceStep::Create);
    EXPECT_EQ(missing.error().rfind("No such file or directory", 0), 0u) << missing.error();
}

// Nothing is opened at a FIFO, a device or a folder: the answer comes at
// once (a FIFO opened for writing would wait for a reader) and they stay.
TEST(ReplaceFile, SpecialFilesAreRefusedBeforeAnythingIsMade) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.zip");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("folder.zip"));
    struct Case {
        std::string path, want;
    };
    const Case cases[] = {
        {fifo, kNotRegularText},
        {"/dev/null", kNotRegularText},
        {dir.file("folder.zip"), os_error_text(EISDIR)},
    };
    for (const auto& c : cases) {
        ReplaceStep step = ReplaceStep::Finish;
        bool wrote = false;
        const auto r = replace_file_with(c.path, [&](int) { wrote = true; return Result<void>(); }, &step);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.want) << c.path;
        EXPECT_EQ(step, ReplaceStep::Create);
        EXPECT_FALSE(wrote);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(others(dir, "pipe.zip").size(), 1u);  // the folder alone
}

// A process killed in the middle of the write leaves the earlier file whole;
// only its temporary file remains beside it.
TEST(ReplaceFile, KilledMidWriteKeepsTheEarlierFile) {
    TempDir dir;
    const std::string target = dir.file("b.zip");
    ASSERT_TRUE(replace_file(target, bytes_of("earlier bundle")));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)replace_file_with(target, [&](int fd) -> Result<void> {
            (void)write_text(fd, "the first part of a new bundle");
            (void)!::write(ready[1], "x", 1);
            ::pause();
            return {};
        });
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_all(target), "earlier bundle");
    const auto left = others(dir, "b.zip");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".b.zip.", 0), 0u) << left[0];
    EXPECT_EQ(left[0].substr(left[0].size() - 5), ".part");
}

}  // namespace
}  // namespace vel::io
