// The folder pickers through the real dispatcher, with scripted answers.
#include "shell/dialogs.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// Each dialog answer is produced by a real child process, so the scripted reply travels through
// the environment and a shell command line. The helper puts the environment text in front of the
// command, collects standard output and returns it with the exit status, or -1 if the child did
// not exit normally. The tests compare whole output lines, newline included. The path text test is
// the exception and calls the shell's function directly.
std::pair<int, std::string> invoke(const std::string& env, const std::string& name) {
    const std::string cmd = env + " " + VELMORANT_BIN_DIR + "/velmorant-invoke " + name + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    // An int, so that EOF stays distinct from the byte 0xFF.
    int c;
    while (p && (c = fgetc(p)) != EOF) out.push_back(static_cast<char>(c));
    const int st = p ? pclose(p) : -1;
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(FolderDialogs, AnswerThePickedPathOrNull) {
    struct Case {
        std::string env;
        std::string answer;
    } cases[] = {
        {"VELMORANT_TEST_DIALOG='/photos/Shoot 2024/été'", R"({"ok":true,"value":"/photos/Shoot 2024/été"})"},
        {"VELMORANT_TEST_DIALOG=cancel", R"({"ok":true,"value":null})"},
        // Without a window there is no picker: the same as cancelling.
        {"env -u VELMORANT_TEST_DIALOG", R"({"ok":true,"value":null})"},
    };
    for (const char* name : {"open_folder", "pick_export_folder"}) {
        for (const auto& c : cases) {
            auto [status, out] = invoke(c.env, name);
            EXPECT_EQ(status, 0) << name << " " << c.env;
            EXPECT_EQ(out, c.answer + "\n") << name << " " << c.env;
        }
    }
}

TEST(FolderDialogs, AQueueFileAnswersInOrderThenCancels) {
    char dir[] = "/tmp/vel-dialog-queue-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string queue = std::string(dir) + "/answers";
    {
        // The inner block closes the stream, which flushes the three lines before the first child
        // reads them.
        std::ofstream f(queue);
        f << "/photos/first\ncancel\n/photos/third\n";
    }
    const std::string env = "VELMORANT_TEST_DIALOG=@" + queue;
    const char* want[] = {
        R"({"ok":true,"value":"/photos/first"})", R"({"ok":true,"value":null})",
        R"({"ok":true,"value":"/photos/third"})",
        // Used up: a cancel, and the file stays (the test may add more).
        R"({"ok":true,"value":null})",
    };
    // Every call is a new process, so the position in the queue can only survive in the file
    // itself: answered lines are gone from it by the next call.
    for (const char* w : want) EXPECT_EQ(invoke(env, "open_folder").second, std::string(w) + "\n");
    std::ifstream left(queue);
    EXPECT_TRUE(left.good());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), "");
    std::filesystem::remove_all(dir);
}

TEST(FolderDialogs, PathTextReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(vel::shell::display_path("/p/caf\xc3\xa9"), "/p/caf\xc3\xa9");
    // The lone byte E9 starts no valid sequence before the slash, so it becomes EF BF BD (U+FFFD)
    // and the text after it is kept.
    EXPECT_EQ(vel::shell::display_path("/p/caf\xe9/x"), "/p/caf\xef\xbf\xbd/x");
}

}  // namespace
