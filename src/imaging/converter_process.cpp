/*
 * Runs an external converter program that turns a raw photo into a JPEG and returns the JPEG's
 * bytes. dng_decode_via_sips makes a temporary folder, has run_converter write the output there,
 * reads it back and lets a guard object remove the folder. run_converter alternates between asking
 * whether the child has ended and collecting its stderr, until exit, a wait error or the timeout.
 * Its outcome must be read in order, since the exit status means something only once the spawn,
 * wait and timeout flags are ruled out.
 */
#include "imaging/converter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "codec/decode.h"
#include "common/diagnostics.h"
#include "imaging/cache_paths.h"
#include "io/read_capped_file.h"

// POSIX leaves this declaration to the program. It is passed on so that the converter inherits the
// environment.
extern char** environ;

namespace vel::imaging {
namespace {

// Enough for any diagnostic; the rest is read and dropped so the converter
// never blocks on a full pipe.
constexpr std::size_t kStderrCap = 64 * 1024;
constexpr std::uint64_t kMaxJpegBytes = 512ull * 1024 * 1024;

// Reads until the pipe is empty for now, so the descriptor must be non-blocking. Setting fd to -1
// at the end of the stream tells the callers not to poll or close it again.
void drain(int& fd, std::string& into) {
    if (fd < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // With 65000 bytes held, room is 536 and the rest of the chunk is dropped; at the cap
            // it is 0 and reading still goes on.
            const std::size_t room = kStderrCap - std::min(kStderrCap, into.size());
            into.append(buf, std::min<std::size_t>(room, std::size_t(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ::close(fd);  // end of stream or a read error: nothing more will come
        fd = -1;
        return;
    }
}

// Waits up to `span`, reading stderr as it arrives.
void wait_draining(int& fd, std::chrono::milliseconds span, std::string& into) {
    const auto end = std::chrono::steady_clock::now() + span;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // With the pipe closed there is nothing to poll, so sleeping keeps the caller's loop from
        // spinning.
        if (fd < 0) {
            ::usleep(static_cast<useconds_t>(left.count()) * 1000);
            return;
        }
        pollfd p{fd, POLLIN, 0};
        // A timeout or an interrupted poll falls through to the loop, which works out the time
        // left again. A hang-up also counts as ready, and drain then closes the descriptor.
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) drain(fd, into);
    }
}

std::string trim(std::string s) {
    const char* ws = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string file_stem_text(const std::string& source) {
    const std::filesystem::path p(source);
    if (!p.has_filename() || p.filename() == "." || p.filename() == "..") return "sips_out";
    return lossy_utf8(p.stem().native());
}

}  // namespace

std::string exit_status_text(int status) {
    // Takes the raw waitpid value, not an exit code: on Linux 256 reads "exit status: 1" and 9
    // reads "signal: 9 (SIGKILL)".
    if (WIFEXITED(status)) return fmt::format("exit status: {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* abbrev = sigabbrev_np(sig);
        return abbrev ? fmt::format("signal: {} (SIG{})", sig, abbrev) : fmt::format("signal: {}", sig);
    }
    return fmt::format("unknown status: {}", status);
}

std::string converter_program() {
    // An empty variable counts as unset; after it comes the program beside the running executable.
    if (const char* env = std::getenv("VELMORANT_RAWCONV"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "velmorant-rawconv";
    return (exe.parent_path() / "velmorant-rawconv").string();
}

ProcessOutcome run_converter(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll_every) {
    ProcessOutcome out;
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the converter; the copy made on its stderr does
    // not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        out.spawn_error = codec::os_error_text(errno);
        return out;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns the error number itself instead of setting errno, which is why rc is what gets
    // translated below.
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The parent's write end had to be closed above, or reading would never reach the end of the
    // stream.
    int fd = fds[0];
    if (rc != 0) {
        ::close(fd);
        out.spawn_error = codec::os_error_text(rc);
        return out;
    }
    out.spawned = true;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            out.wait_failed = true;
            out.wait_error = codec::os_error_text(errno);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        // Tested before the timeout, so a converter that has just finished counts as finished even
        // if it ran late. The last drain picks up what it wrote since the previous poll.
        if (w == pid) {
            out.status = status;
            drain(fd, out.stderr_text);
            break;
        }
        if (std::chrono::steady_clock::now() - start > timeout) {
            out.timed_out = true;
            ::kill(pid, SIGKILL);
            // Reap it so no zombie is left behind.
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        wait_draining(fd, poll_every, out.stderr_text);
    }
    if (fd >= 0) ::close(fd);
    return out;
}

RawResult<std::vector<std::uint8_t>> dng_decode_via_sips(const std::string& source) {
    // A private folder per run: nobody else can plant a file or link under
    // the output name, and two conversions never share an output.
    std::error_code ec;
    auto tmp_root = std::filesystem::temp_directory_path(ec);
    if (ec) tmp_root = "/tmp";
    std::string templ = (tmp_root / "velmorant_sips_XXXXXX").string();
    diag("sips", "Decoding: {}", source.c_str());
    // mkdtemp replaces the X's in place, so the folder's real name can be taken from templ only
    // after this call.
    if (!::mkdtemp(templ.data()))
        return DngDecodeError{DngDecodeError::Decode,
                              fmt::format("sips spawn failed: {}", codec::os_error_text(errno))};
    const std::filesystem::path work(templ);
    const auto output = work / (file_stem_text(source) + ".jpg");
    // Removes the folder on each return below, errors included; the JPEG is in memory by then.
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code e;
            std::filesystem::remove_all(dir, e);
        }
    } cleanup{work};

    // The arguments go to the program without a shell, so spaces or quotes in the source path need
    // no escaping.
    const auto r = run_converter({converter_program(), "-s", "format", "jpeg", "-s", "formatOptions", "95",
                                  source, "--out", output.string()},
                                 std::chrono::seconds(60), std::chrono::milliseconds(200));
    if (!r.spawned)
        return DngDecodeError{DngDecodeError::Decode, fmt::format("sips spawn failed: {}", r.spawn_error)};
    if (r.wait_failed)
        return DngDecodeError{DngDecodeError::Decode, fmt::format("sips wait error: {}", r.wait_error)};
    if (r.timed_out) {
        diag("sips", "Timeout after 60s \u2014 killing process");
        return DngDecodeError{DngDecodeError::Decode, "sips timeout (60s)"};
    }
    if (!(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)) {
        const std::string status = exit_status_text(r.status);
        const std::string text = trim(lossy_utf8(r.stderr_text));
        diag("sips", "Failed ({}): {}", status.c_str(), text.c_str());
        return DngDecodeError{DngDecodeError::Decode, fmt::format("sips exited with: {} \u2014 {}", status, text)};
    }
    // A zero exit does not prove that a file was written, so a failed or oversized read is still
    // an error, reported as Convert where the earlier ones are Decode.
    auto bytes = io::read_regular_file(output.string(), kMaxJpegBytes);
    if (!bytes)
        return DngDecodeError{DngDecodeError::Convert, fmt::format("sips output read failed: {}", bytes.error())};
    diag("sips", "Decoded {} bytes ({:.1f} MB)", bytes->size(), double(bytes->size()) / 1048576.0);
    return std::move(*bytes);
}

}  // namespace vel::imaging
