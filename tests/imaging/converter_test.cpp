/*
 * Runs the external converter with small shell scripts in its place, chosen through
 * VELMORANT_RAWCONV, and checks what the caller gets back. dng_decode_via_sips answers with either
 * the JPEG bytes or a DngDecodeError, whose text is compared literally. The time-out test calls
 * run_converter directly with short limits. Two tests end by checking that no child process is
 * left.
 */
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "imaging/converter_process.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

// A result with bytes gives "(bytes)", so an unexpected success shows up as a text mismatch
// instead of an exception from std::get.
std::string error_of(const RawResult<std::vector<std::uint8_t>>& r) {
    if (!std::holds_alternative<DngDecodeError>(r)) return "(bytes)";
    return std::get<DngDecodeError>(r).display();
}

// True when this process has no child left, running or unreaped.
bool no_children() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(Converter, FailuresBecomeDecodeErrors) {
    TempDir dir;
    // An empty want marks the script whose message is too long to spell out; it is checked by its
    // start and length. The first case also shows that blanks and newlines around "boom" are
    // trimmed.
    const struct {
        std::string name, body, want;
    } cases[] = {
        {"msg.sh", "printf '  boom\\n\\n' >&2; exit 3", "Decode: sips exited with: exit status: 3 \u2014 boom"},
        {"quiet.sh", "exit 1", "Decode: sips exited with: exit status: 1 \u2014 "},
        {"signal.sh", "kill -9 $$", "Decode: sips exited with: signal: 9 (SIGKILL) \u2014 "},
        // Success without output: the read of the output file fails.
        {"no-output.sh", "exit 0", "Convert: sips output read failed: No such file or directory (os error 2)"},
        // Much more stderr than a pipe holds: drained while waiting, capped.
        {"chatty.sh", "head -c 300000 /dev/zero | tr '\\0' x >&2; exit 2", ""},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv env("VELMORANT_RAWCONV", testing::write_script(dir, c.name, c.body));
        ::testing::internal::CaptureStderr();
        const auto r = dng_decode_via_sips(dir.file("photo.dng"));
        ::testing::internal::GetCapturedStderr();
        if (c.want.empty()) {
            const auto e = error_of(r);
            EXPECT_TRUE(e.starts_with("Decode: sips exited with: exit status: 2 \u2014 xxxx")) << c.name;
            // The script writes 300000 bytes, so a message this short shows that the text was cut.
            EXPECT_LT(e.size(), 70000u);
        } else {
            EXPECT_EQ(error_of(r), c.want) << c.name;
        }
    }
    // A program that cannot be started must be reported as a failed spawn with the system's error,
    // not as an exit status.
    testing::ScopedEnv env("VELMORANT_RAWCONV", dir.file("does-not-exist"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(error_of(dng_decode_via_sips(dir.file("photo.dng"))),
              "Decode: sips spawn failed: No such file or directory (os error 2)");
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(no_children());
}

TEST(Converter, PassesTheToolContractAndUsesAPrivateOutput) {
    TempDir dir;
    const auto record = dir.file("args.txt");
    // Records its arguments and the output folder's mode, then writes a JPEG.
    const auto script = testing::write_script(
        dir, "record.sh",
        fmt::format("for a in \"$@\"; do echo \"$a\"; done > {0}\n"
                    "stat -c %a \"$(dirname \"$9\")\" >> {0}\nprintf '\\377\\330fake\\377\\331' > \"$9\"",
                    record));
    testing::ScopedEnv env("VELMORANT_RAWCONV", script);
    const auto src = dir.file("DJI_0042.DNG");
    ::testing::internal::CaptureStderr();
    const auto r = dng_decode_via_sips(src);
    const auto log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(std::holds_alternative<DngDecodeError>(r)) << error_of(r);
    EXPECT_EQ(std::get<0>(r), (std::vector<std::uint8_t>{0xFF, 0xD8, 'f', 'a', 'k', 'e', 0xFF, 0xD9}));
    EXPECT_EQ(log, "[sips] Decoding: " + src + "\n[sips] Decoded 8 bytes (0.0 MB)\n");

    const auto args = testing::read_bytes(record);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : args) {
        if (c == '\n') lines.push_back(cur), cur.clear();
        else cur += c;
    }
    // Nine arguments, one per line, and then the folder's mode. "$9" in the script is the path
    // after "--out".
    ASSERT_EQ(lines.size(), 10u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"-s", "format", "jpeg", "-s", "formatOptions", "95", src, "--out"}));
    const std::filesystem::path out(lines[8]);
    EXPECT_EQ(out.filename(), "DJI_0042.jpg");
    EXPECT_TRUE(out.parent_path().filename().string().starts_with("velmorant_sips_"));
    // Mode 700 gives access to the owner alone.
    EXPECT_EQ(lines[9], "700");
    EXPECT_FALSE(std::filesystem::exists(out.parent_path()));  // removed afterwards
}

TEST(Converter, TimeOutKillsAndReaps) {
    TempDir dir;
    // exec turns the shell itself into sleep, so killing the one child leaves no grandchild
    // holding stderr open.
    const auto script = testing::write_script(dir, "hang.sh", "echo started >&2\nexec sleep 30");
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = run_converter({script}, std::chrono::milliseconds(300), std::chrono::milliseconds(50));
    // Far below the 30 s sleep, so passing means the child was killed and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_TRUE(r.spawned);
    EXPECT_TRUE(r.timed_out);
    // What the child wrote before it was killed is still returned.
    EXPECT_EQ(r.stderr_text, "started\n");
    EXPECT_TRUE(no_children());
}

}  // namespace
}  // namespace vel::imaging
