// The cache folder: set once, the private fallback, and the setup step.
#include "shell/cache_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "shell/headless.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

namespace vel::shell {
namespace {

// Runs `fn` in a child process (the cache folder is set at most once per
// process) and returns what it wrote, or "child failed".
std::string in_child(const std::function<std::string()>& fn) {
    // The child sends its result through a pipe as text, since a failed expectation there would
    // not reach the parent's test report. Environment changes made by fn also end with the child,
    // so cases do not affect each other.
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string s = fn();
        (void)!write(fds[1], s.data(), s.size());
        // _exit skips exit handlers and the flushing of inherited stdio buffers, which would
        // otherwise print the parent's pending test output twice.
        _exit(0);
    }
    // The parent has to drop its own write end, or read() would not see end of file and the loop
    // below would hang.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    // Waiting comes after the pipe is drained; a child blocked on a full pipe would never exit if
    // the order were reversed.
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return "child failed";
    return out;
}

std::string mode_of(const std::filesystem::path& p) {
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder is reported as "link" and not with
    // its target's mode.
    if (lstat(p.c_str(), &st) != 0) return "missing";
    if (S_ISLNK(st.st_mode)) return "link";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03o", st.st_mode & 0777);
    return buf;
}

TEST(CacheDir, SetOnceAndCreatedOnUse) {
    test::TempDir tmp;
    auto r = in_child([&] {
        // Neither "a" nor "b" exists yet. The second call must return false and leave the first
        // path in force, and the folder with its missing parent must be there once cache_dir() has
        // returned.
        const bool first = set_cache_dir_once(tmp.path() / "a" / "dng-cache");
        const bool second = set_cache_dir_once(tmp.path() / "b");
        const auto dir = cache_dir();
        return std::string(first ? "set" : "unset") + (second ? " set" : " kept") + " " + dir.string() + " " +
               (std::filesystem::is_directory(dir) ? "exists" : "missing");
    });
    EXPECT_EQ(r, "set kept " + (tmp.path() / "a" / "dng-cache").string() + " exists");
}

TEST(CacheDir, FallbackIsPrivateAndNeverBorrowed) {
    const std::string name = "velmorant_cache-" + std::to_string(geteuid());
    // Each case plants something under the fixed name before cache_dir() first looks. The too-open
    // folder needs chmod after mkdir because the umask would strip bits from the requested 0777;
    // being our own, it is tightened to 700 and kept. A link or a plain file is passed over for a
    // fresh folder, even when the link leads to a folder of ours.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& taken)> plant;
        bool expect_named;  // the fixed name is used (otherwise a fresh folder)
    } cases[] = {
        {"absent", [](const auto&) {}, true},
        {"our own folder, too open", [](const auto& p) { mkdir(p.c_str(), 0777), chmod(p.c_str(), 0777); }, true},
        {"a symlink to a folder",
         [](const auto& p) {
             std::filesystem::create_directory(p.string() + "-target");
             std::filesystem::create_directory_symlink(p.string() + "-target", p);
         },
         false},
        {"a plain file", [](const auto& p) { std::ofstream(p) << "x"; }, false},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        const auto taken = tmp.path() / name;
        c.plant(taken);
        auto r = in_child([&] {
            setenv("TMPDIR", tmp.path().c_str(), 1);
            const auto dir = cache_dir();
            // The second call must give the same folder, which matters most when a fresh one was
            // made: a new folder per call would scatter the cache.
            return dir.string() + "|" + mode_of(dir) + "|" + (cache_dir() == dir ? "stable" : "changes");
        });
        const auto bar = r.find('|');
        // The failure texts from in_child contain no bar, so a broken child stops the test here,
        // before the path is cut out.
        ASSERT_NE(bar, std::string::npos) << c.what << ": " << r;
        const std::filesystem::path dir = r.substr(0, bar);
        EXPECT_EQ(r.substr(bar), "|700|stable") << c.what;
        EXPECT_EQ(dir.parent_path(), tmp.path()) << c.what;
        if (c.expect_named)
            EXPECT_EQ(dir, taken) << c.what;
        else
            EXPECT_NE(dir, taken) << c.what;
    }
}

TEST(CacheDir, FallbackOwnedBySomeoneElseIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a folder of another user";
    test::TempDir tmp;
    const auto taken = tmp.path() / ("velmorant_cache-" + std::to_string(geteuid()));
    // Mode 0700 is already what the fallback wants, so the owner is the one thing wrong with this
    // folder. Root could still write to it, so it has to be refused by an ownership check and not
    // by a failed access.
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0);
    ASSERT_EQ(chown(taken.c_str(), 4242, 4242), 0);
    auto r = in_child([&] {
        setenv("TMPDIR", tmp.path().c_str(), 1);
        return cache_dir().string();
    });
    EXPECT_NE(r, taken.string());
    EXPECT_EQ(std::filesystem::path(r).parent_path(), tmp.path());
}

TEST(SetupStep, FixesTheCacheFolderAndGrantsItAlone) {
    struct Case {
        const char* what;
        bool cache_home;
        std::string expect;  // relative to the temp folder
    } cases[] = {
        {"cache folder resolves", true, "cache/" + std::string(app_identifier()) + "/dng-cache"},
        {"nothing resolves", false, "tmp/velmorant_cache-" + std::to_string(geteuid())},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        // This folder serves as TMPDIR and must exist beforehand, as the fallback is created
        // inside it.
        std::filesystem::create_directory(tmp.path() / "tmp");
        auto r = in_child([&] {
            setenv("TMPDIR", (tmp.path() / "tmp").c_str(), 1);
            // Dropping both variables leaves no base for a per-user cache folder, which forces the
            // fallback. The environment is set before the app object is built, so nothing can read
            // the old values first.
            if (c.cache_home)
                setenv("XDG_CACHE_HOME", (tmp.path() / "cache").c_str(), 1);
            else
                unsetenv("XDG_CACHE_HOME"), unsetenv("HOME");
            HeadlessApp app;
            setup_step(app);
            // In the fallback case the setting stays unset, yet the folder is still created and
            // granted.
            std::string out = cache_dir_setting() ? "set " + cache_dir_setting()->string() : "unset";
            // Every grant is appended to the text, so the comparison below also fails on an extra
            // grant, a recursive one or a folder that does not exist.
            for (const auto& [dir, recursive] : app.grants())
                out += "|" + dir.string() + (recursive ? " recursive" : " direct") +
                       (std::filesystem::is_directory(dir) ? " exists" : " missing");
            return out;
        });
        const auto want = (tmp.path() / c.expect).string();
        EXPECT_EQ(r, (c.cache_home ? "set " + want : std::string("unset")) + "|" + want + " direct exists") << c.what;
    }
}

}  // namespace
}  // namespace vel::shell
