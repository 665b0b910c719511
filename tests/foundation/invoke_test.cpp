// The headless harness, run as a program the way tests and scripts use it.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The status is the exit code, or -1 when the command could not be started or did not exit
// normally. Text after the last newline is not kept.
struct Run {
    int status;
    std::vector<std::string> lines;
};

// The command goes through the shell, so callers quote the JSON in args themselves, and stdin_text
// must not contain a single quote. printf '%s' passes percent signs and backslashes on unchanged.
Run invoke(const std::string& args, const std::string& stdin_text = "") {
    std::string cmd = std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke " + args + " 2>/dev/null";
    if (!stdin_text.empty()) cmd = "printf '%s' '" + stdin_text + "' | " + cmd;
    FILE* p = popen(cmd.c_str(), "r");
    Run run{-1, {}};
    if (!p) return run;
    std::string line;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(p)) != EOF) {
        if (c == '\n') {
            run.lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // Reached only after the output has been read to its end. For a pipeline the shell reports the
    // status of the last command, which is the harness and not printf.
    int st = pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

TEST(Invoke, AnswerRejectionAndNotFound) {
    // Exit status 0 means an answer, 1 a rejection by a known command and 2 an unknown name.
    struct Case {
        std::string args;
        int status;
        std::string last;
    } cases[] = {
        {R"(velmorant_test_echo '{"value":"hi \u00e9"}')", 0, R"({"ok":true,"value":"hi é"})"},
        {R"(velmorant_test_fail '{"message":"Logo not found: x"}')", 1, R"({"ok":false,"error":"Logo not found: x"})"},
        {R"(velmorant_test_echo '{}')", 1,
         R"({"ok":false,"error":"invalid args `value` for command `velmorant_test_echo`: command velmorant_test_echo missing required key value"})"},
        {"read_exifx", 2, R"({"ok":false,"error":"command read_exifx not found"})"},
    };
    for (const auto& c : cases) {
        auto r = invoke(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        ASSERT_EQ(r.lines.size(), 1u) << c.args;
        EXPECT_EQ(r.lines.back(), c.last) << c.args;
    }
}

TEST(Invoke, ArgumentsFromStdin) {
    auto r = invoke("velmorant_test_echo -", R"({"value":"piped"})");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], R"({"ok":true,"value":"piped"})");
}

TEST(Invoke, MisuseExitsTwo) {
    // The four misuses are no command, malformed JSON, JSON that is not an object, and an option
    // without its value.
    EXPECT_EQ(invoke("").status, 2);
    EXPECT_EQ(invoke("velmorant_test_echo '{bad'").status, 2);
    EXPECT_EQ(invoke("velmorant_test_echo '[1]'").status, 2);
    EXPECT_EQ(invoke("velmorant_test_echo '{}' --timeout").status, 2);
}

TEST(Invoke, EventsOfBackgroundWorkComeBeforeTheAnswer) {
    auto r = invoke(R"(velmorant_test_emit_later '{"ticks":["a","b","c"]}')");
    EXPECT_EQ(r.status, 0);
    // Three ticks plus the final answer make four lines.
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], R"({"event":"test_tick","payload":{"n":"a"}})");
    EXPECT_EQ(r.lines[2], R"({"event":"test_tick","payload":{"n":"c"}})");
    EXPECT_EQ(r.lines[3], R"({"ok":true,"value":null})");
}

TEST(Invoke, TaskCommandsAnswer) {
    auto r = invoke(R"(velmorant_test_sleep '{"ms":"30"}')");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    // The duration goes in as a string and comes back as a number.
    EXPECT_EQ(r.lines[0], R"({"ok":true,"value":30})");
}

// Tasks and inline commands alike: an inline one runs on the caller's thread.
TEST(Invoke, TimeOut) {
    for (const char* name : {"velmorant_test_sleep", "velmorant_test_sleep_inline"}) {
        const auto t0 = std::chrono::steady_clock::now();
        auto r = invoke(std::string(name) + R"( '{"ms":"60000"}' --timeout 0.3)");
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(r.status, 2) << name;
        ASSERT_EQ(r.lines.size(), 1u) << name;
        EXPECT_EQ(r.lines[0], R"({"ok":false,"error":"no answer within the time-out"})") << name;
        // Far above the 0.3 s limit to tolerate a slow machine, yet well below the 60 s sleep, so
        // waiting the sleep out would fail.
        EXPECT_LT(took, std::chrono::seconds(30)) << name;
    }
}

}  // namespace
