// Shared helpers of the workspace tests: temporary folders, small files,
// captured diagnostics and running a step as an unprivileged user (the tests
// often run as root, which ignores permission bits).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include "support/files.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace vel::workspace::testing {

namespace fs = std::filesystem;

inline constexpr uid_t kUnprivileged = 65534;

// Workspace tests build expected messages from paths, so names join as text.
class TempDir : public vel::test::TempDir {
public:
    std::string operator/(const std::string& name) const { return str() + "/" + name; }
};

using vel::test::read_file;
using vel::test::write_file;

inline bool exists_no_follow(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline bool running_as_root() { return ::geteuid() == 0; }

// Hands a path (not following links) to the unprivileged user when running as root.
inline void give_away(const std::string& path) {
    if (running_as_root()) (void)::lchown(path.c_str(), kUnprivileged, kUnprivileged);
}

struct ChildRun {
    bool ok = false;
    std::string out;  // what the step returned
    std::string err;  // what it printed on stderr
};

// Runs `step` in a child process that drops to the unprivileged user first
// (when running as root); its stderr is captured.
inline ChildRun run_unprivileged(const std::function<std::string()>& step) {
    ChildRun run;
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) return run;
    char err_tmpl[] = "/tmp/vel-ws-err-XXXXXX";
    const int err_fd = ::mkstemp(err_tmpl);
    if (err_fd < 0) return run;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out_pipe[0]);
        ::dup2(err_fd, 2);
        if (running_as_root()) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivileged, kUnprivileged, kUnprivileged) != 0 ||
                ::setresuid(kUnprivileged, kUnprivileged, kUnprivileged) != 0)
                ::_exit(3);
        }
        const std::string out = step();
        std::fflush(stderr);
        size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(out_pipe[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(4);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(out_pipe[1]);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_pipe[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
    ::close(out_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.err = read_file(err_tmpl);
    ::close(err_fd);
    ::unlink(err_tmpl);
    return run;
}

using vel::test::shell_output;

}  // namespace vel::workspace::testing
