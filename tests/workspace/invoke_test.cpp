// The workspace commands through the headless harness, checked against
// independent tools: sha256sum, find, strace.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support.h"
#include "workspace/os_error.h"

namespace vel::workspace {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using nlohmann::json;

// Wraps text for the shell. Nothing can be escaped inside single quotes, so a quote closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// The arguments travel as a single shell word holding JSON, so spaces and quotes in paths survive.
std::string invoke_cmd(const std::string& name, const json& args) {
    return std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke " + name + " " + quoted(args.dump());
}

// The final answer line of a harness run, as printed.
std::string answer_line(const std::string& prefix, const std::string& name, const json& args) {
    // The prefix lands directly before the program, which lets callers put an environment setting,
    // setpriv or strace there. Error output is discarded so it cannot mix with the answer.
    std::string out = shell_output(prefix + invoke_cmd(name, args) + " 2>/dev/null");
    // The final newline goes first, otherwise the search below would find it and return an empty
    // line. From "log\nanswer\n" this leaves "answer"; output of a single line is returned whole.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    const size_t start = out.rfind('\n');
    return out.substr(start == std::string::npos ? 0 : start + 1);
}

json answer(const std::string& prefix, const std::string& name, const json& args) {
    // With exceptions turned off, unreadable output gives a discarded value instead of a throw,
    // and the assertions in the tests then fail normally.
    return json::parse(answer_line(prefix, name, args), nullptr, false);
}

json answer(const std::string& name, const json& args) { return answer("", name, args); }

TEST(WorkspaceInvoke, Sha256BatchMatchesSha256sum) {
    TempDir dir;
    write_file(dir / "a.jpg", "alpha");
    write_file(dir / "b.jpg", std::string(3'000'000, 'b'));
    const json paths = {dir / "b.jpg", dir / "a.jpg", dir / "b.jpg", dir.str(), dir / "missing.jpg"};
    // The raw line is kept because a parsed json object sorts its keys, which would hide the order
    // in which they were printed.
    const std::string line = answer_line("", "file_sha256_batch", {{"paths", paths}});
    // Keys in their documented order.
    EXPECT_THAT(line, HasSubstr(R"({"path":")" + dir.str() +
                                R"(","sha256":null,"file_size":null,"modified_ms":null,"error":"Not a file"})"));
    const json r = json::parse(line, nullptr, false);
    ASSERT_EQ(r["ok"], true) << r.dump();
    const json& v = r["value"];
    ASSERT_EQ(v.size(), 5u);
    // The three readable slots, including the repeated path, are compared with stat and sha256sum;
    // the two failures are checked after the loop.
    for (size_t i : {0u, 1u, 2u}) {
        const std::string p = paths[i];
        struct stat st;
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        EXPECT_EQ(v[i]["path"], p);
        EXPECT_EQ(v[i]["sha256"], "sha256:" + shell_output("sha256sum " + quoted(p)).substr(0, 64));
        EXPECT_EQ(v[i]["file_size"], static_cast<uint64_t>(st.st_size));
        EXPECT_EQ(v[i]["modified_ms"], static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
        EXPECT_TRUE(v[i]["error"].is_null());
    }
    EXPECT_EQ(v[3]["error"], "Not a file");
    EXPECT_TRUE(v[3]["file_size"].is_null());
    EXPECT_EQ(v[4]["error"], "Could not read the file: No such file or directory (os error 2)");
    EXPECT_TRUE(v[4]["sha256"].is_null());
}

TEST(WorkspaceInvoke, ListImagesMatchesFind) {
    TempDir dir;
    for (const char* name : {"a.JPG", "B.jpeg", "c.png", "d.DNG", "e.Tif", "f.tiff", "g.heic", "._a.JPG", "_z.jpg",
                             "x.jpg.velmor", "noext", "Q.PNG"})
        write_file(dir / name, "x");
    ASSERT_EQ(::mkdir((dir / "h.jpg").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "a.JPG").c_str(), (dir / "link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling.jpg").c_str()), 0);

    // With -L, find follows links, so link.jpg counts as a file and the dangling link does not.
    // The greps keep photo extensions in either case and drop "._" names, and LC_ALL=C makes sort
    // compare bytes.
    const std::string expected_text = shell_output(
        "find -L " + quoted(dir.str()) +
        R"( -maxdepth 1 -type f | grep -iE '\.(jpe?g|png|dng|tiff?)$' | grep -v '/\._' | LC_ALL=C sort)");
    std::vector<std::string> expected;
    // Splits the text at newlines. Each line sort prints ends with one, so the search succeeds for
    // each start position.
    for (size_t i = 0, j; i < expected_text.size(); i = j + 1) {
        j = expected_text.find('\n', i);
        expected.push_back(expected_text.substr(i, j - i));
    }
    const json r = answer("list_images", {{"folderPath", dir.str()}});
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_EQ(r["value"].get<std::vector<std::string>>(), expected);
    // A fixed count guards against both sides being empty or wrong in the same way: eight regular
    // photos plus the link.
    EXPECT_EQ(expected.size(), 9u);
    struct stat st;
    EXPECT_EQ(::stat((dir / ".velmorant").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // The hidden folder created by list_images a moment ago must not show up here, and the folder
    // with a photo extension must.
    EXPECT_EQ(answer_line("", "list_directories", {{"parentPath", dir.str()}}),
              R"({"ok":true,"value":[{"name":"h.jpg","path":")" + dir / "h.jpg" +
                  R"(","image_count":0,"has_children":false}]})");
}

TEST(WorkspaceInvoke, FolderCheckAsUnprivilegedUser) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "open").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0), 0);
    ::chmod((dir / "closed").c_str(), 0);
    // Root would get past the closed folder, so the harness is started under another user and
    // group id. HOME is replaced so that the process does not use root's home folder. For an
    // ordinary user no prefix is needed.
    const std::string as_user =
        running_as_root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent " : "";
    struct Case {
        std::string path, word;
    } cases[] = {{dir / "open", "ok"}, {dir / "gone", "missing"}, {dir / "closed", "unreadable"}};
    for (const auto& c : cases) {
        const json r = answer(as_user, "folder_check", {{"path", c.path}});
        EXPECT_EQ(r.dump(), json({{"ok", true}, {"value", c.word}}).dump()) << c.path;
    }
}

TEST(WorkspaceInvoke, SidecarSaveCreatesFlushesAndRenames) {
    TempDir dir;
    const std::string photo = dir / "a.jpg";
    const std::string sidecar = photo + ".velmor";
    const std::string victim = dir / "victim.txt";
    write_file(victim, "precious");
    // A link already sits at the temporary name. If the save wrote through it, the victim's text
    // would change, which is checked below.
    ASSERT_EQ(::symlink(victim.c_str(), (sidecar + ".part").c_str()), 0);
    const json args = {{"imagePath", photo}, {"data", "{\"v\":1}"}};

    const std::string trace = dir / "trace.txt";
    // Tracing can be barred, for example in containers, so a trial run on a trivial command
    // decides whether to use it.
    const bool traced = std::system(("strace -o /dev/null true >/dev/null 2>&1")) == 0;
    // With -f the threads and child processes are traced too, and -o sends the trace to a file so
    // that it stays out of the answer.
    const std::string prefix = traced ? "strace -f -qq -e trace=unlink,openat,fsync,close,rename -o " + quoted(trace) + " " : "";
    const json r = answer(prefix, "save_sidecar", args);
    EXPECT_EQ(r.dump(), R"({"ok":true,"value":null})");
    EXPECT_EQ(read_file(sidecar), "{\"v\":1}");
    EXPECT_EQ(read_file(victim), "precious");
    EXPECT_FALSE(exists_no_follow(sidecar + ".part"));
    // The results above are checked in either case; just the order of system calls depends on the
    // trace.
    if (!traced) GTEST_SKIP() << "strace cannot trace here";

    // The calls on the temporary file, in order.
    std::vector<std::string> steps;
    // Stays empty until the temporary file has been created, so an fsync on another descriptor
    // before that is not counted.
    std::string fd;
    const std::string log = read_file(trace);
    for (size_t i = 0, j; i < log.size(); i = j + 1) {
        j = log.find('\n', i);
        const std::string line = log.substr(i, j - i);
        // strace prints paths in double quotes and in full, so the complete name can be searched
        // for.
        const std::string quoted_part = "\"" + sidecar + ".part\"";
        if (line.find("unlink(" + quoted_part) != std::string::npos) steps.push_back("unlink");
        if (line.find("openat(AT_FDCWD, " + quoted_part) != std::string::npos) {
            EXPECT_THAT(line, HasSubstr("O_CREAT|O_EXCL|O_NOFOLLOW"));
            // The return value follows the last "= " of the line: a call ending in "= 7" gives
            // "7", and the fsync searched for is then "fsync(7)".
            const size_t eq = line.rfind("= ");
            fd = line.substr(eq + 2);
            steps.push_back("create");
        }
        if (!fd.empty() && line.find("fsync(" + fd + ")") != std::string::npos) steps.push_back("fsync");
        if (line.find("rename(" + quoted_part + ", \"" + sidecar + "\")") != std::string::npos)
            steps.push_back("rename");
    }
    // The order carries the guarantees. O_EXCL refuses an existing name, so the old link must be
    // unlinked first; fsync has to come before rename, or a crash could leave the final name
    // pointing at content that never reached the disk.
    EXPECT_THAT(steps, ElementsAre("unlink", "create", "fsync", "rename"));
}

// A photo whose name is not UTF-8 (Latin-1 "café.jpg"): the interface gets its
// name with U+FFFD and names it so in every later command; each reads the real
// file, and its sidecar takes the real name plus ".velmor".
TEST(WorkspaceInvoke, NamesThatAreNotUtf8AreReadAndKeepTheirBytes) {
    TempDir dir;
    const std::string real = dir / "caf\xE9.jpg";
    // A real photo is copied rather than filler text, so that read_exif has something to parse.
    write_file(real, read_file(std::string(VELMORANT_TEST_DATA) + "/../../resources/onboarding-sample/riverstage.jpg"));
    const std::string listed = dir / "caf\xEF\xBF\xBD.jpg";

    const json images = answer("list_images", {{"folderPath", dir.str()}});
    ASSERT_EQ(images.dump(), json({{"ok", true}, {"value", {listed}}}).dump());
    const json exif = answer("read_exif", {{"path", listed}});
    ASSERT_EQ(exif["ok"], true) << exif.dump();
    EXPECT_TRUE(exif["value"].is_object()) << exif.dump();
    const json fp = answer("get_file_fingerprint", {{"imagePath", listed}});
    EXPECT_TRUE(fp["value"].is_object()) << fp.dump();
    const json ids = answer("file_sha256_batch", {{"paths", {listed}}});
    ASSERT_EQ(ids["value"].size(), 1u) << ids.dump();
    // The answer repeats the path as it was asked for, while the digest is that of the file under
    // its real bytes.
    EXPECT_EQ(ids["value"][0]["path"], listed);
    EXPECT_EQ(ids["value"][0]["sha256"], "sha256:" + shell_output("sha256sum " + quoted(real)).substr(0, 64));

    EXPECT_EQ(answer("save_sidecar", {{"imagePath", listed}, {"data", "{}"}}).dump(), R"({"ok":true,"value":null})");
    // Read through the real name, which shows that the sidecar was not created under the U+FFFD
    // text.
    EXPECT_EQ(read_file(real + ".velmor"), "{}");
    EXPECT_EQ(answer("load_sidecar", {{"imagePath", listed}}).dump(), R"({"ok":true,"value":"{}"})");
    // The scan names the photo, in its listed form and without the ".velmor" ending, so the result
    // can be matched with that of list_images.
    EXPECT_EQ(answer("scan_sidecars", {{"folderPath", dir.str()}}).dump(), json({{"ok", true}, {"value", {listed}}}).dump());
    EXPECT_EQ(answer("delete_sidecar", {{"imagePath", listed}}).dump(), R"({"ok":true,"value":null})");
    EXPECT_FALSE(exists_no_follow(real + ".velmor"));
}

#ifdef VELMORANT_TEST_HOOKS
// The test build's hook, as the app meets it: read from the environment of a
// fresh process at its first listing.
TEST(WorkspaceInvoke, ForcedScanFailureComesFromTheEnvironment) {
    TempDir dir;
    const json args = {{"folderPath", dir.str()}};
    // The shell applies the setting before the command to that one process, so the test's own
    // environment and the next call stay unaffected.
    EXPECT_EQ(answer("VELMORANT_TEST_FAIL_SCAN=1 ", "scan_sidecars", args).dump(),
              json({{"ok", false},
                    {"error", "Failed to list the sidecars in " + dir.str() +
                                  ": failure forced by VELMORANT_TEST_FAIL_SCAN"}})
                  .dump());
    // The value 0 leaves the failure off: being set is not enough to trigger it.
    EXPECT_EQ(answer("VELMORANT_TEST_FAIL_SCAN=0 ", "scan_sidecars", args).dump(), R"({"ok":true,"value":[]})");
}
#endif

}  // namespace
}  // namespace vel::workspace
