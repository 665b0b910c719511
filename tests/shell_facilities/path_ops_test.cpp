// The path facility's text operations and known folders.
#include <gtest/gtest.h>

#include "call.h"
#include "shell/facilities/path_ops.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

// Runs each operation through the facility's call interface, so argument checking is covered
// together with the path logic.
TEST(PathOps, TextOperations) {
    struct Case {
        const char* op;
        json::Value args;
        bool ok;
        // The result when ok is true, otherwise the error text; both arrive in the same field of
        // the answer.
        json::Ordered value;
    };
    // The rows fix the edge rules: a trailing slash does not count as a name, an extension comes
    // back without its dot and in its own case, ".." at the root stays at the root, and an empty
    // path normalizes to ".". In join an absolute part discards what came before it, so "/a" and
    // "/b" give "/b".
    const std::vector<Case> cases{
        {"basename", {{"path", "/photos/shoot/a.jpg"}}, true, "a.jpg"},
        {"basename", {{"path", "/photos/shoot/"}}, true, "shoot"},
        {"basename", {{"path", "/photos/a.tar.gz"}, {"ext", ".gz"}}, true, "a.tar"},
        {"dirname", {{"path", "/photos/shoot/a.jpg"}}, true, "/photos/shoot"},
        {"dirname", {{"path", "a.jpg"}}, false, "the path has no parent folder"},
        {"extname", {{"path", "/p/a.JPG"}}, true, "JPG"},
        {"extname", {{"path", "/p/README"}}, false, "the path has no extension"},
        {"is_absolute", {{"path", "/p"}}, true, true},
        {"is_absolute", {{"path", "p/q"}}, true, false},
        {"normalize", {{"path", "/a//b/./c/../d/"}}, true, "/a/b/d"},
        {"normalize", {{"path", "/../x"}}, true, "/x"},
        {"normalize", {{"path", ""}}, true, "."},
        {"join", {{"paths", {"/a", "b", "../c", "d.txt"}}}, true, "/a/c/d.txt"},
        {"join", {{"paths", {"/a", "/b"}}}, true, "/b"},
        {"resolve", {{"paths", {"/x", "y", ".."}}}, true, "/x"},
        {"basename", json::Value::object(), false, "missing argument path"},
        {"join", {{"paths", {"/a", 3}}}, false, "argument paths must be a list of texts"},
    };
    for (const auto& c : cases) {
        auto a = test::call("path", c.op, c.args);
        EXPECT_EQ(a.ok, c.ok) << c.op << " " << c.args.dump();
        EXPECT_EQ(a.value, c.value) << c.op << " " << c.args.dump();
    }
}

TEST(PathOps, KnownFolders) {
    test::TempDir tmp;
    // Both variables have to be set before the first lookup below, and they stay set for the rest
    // of the process, so another test that depends on them must set its own.
    setenv("XDG_DATA_HOME", (tmp.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (tmp.path() / "cache").c_str(), 1);
    const std::string id(app_identifier());
    struct Case {
        const char* dir;
        std::string expected;
    };
    // The resource row only shows that the call agrees with resource_dir(); where that folder lies
    // is checked in the next test.
    const std::vector<Case> cases{
        {"appData", (tmp.path() / "data" / id).string()},
        {"appCache", (tmp.path() / "cache" / id).string()},
        {"resource", resource_dir().string()},
    };
    for (const auto& c : cases) {
        auto a = test::call("path", "resolve_directory", {{"directory", c.dir}});
        EXPECT_TRUE(a.ok) << c.dir << " " << a.value;
        EXPECT_EQ(a.value, c.expected) << c.dir;
    }
    // An optional path is appended below the known folder, here giving data/<id>/stores/x.json, a
    // file that need not exist.
    auto a = test::call("path", "resolve_directory", {{"directory", "appData"}, {"path", "stores/x.json"}});
    EXPECT_EQ(a.value, (tmp.path() / "data" / id / "stores/x.json").string());
    a = test::call("path", "resolve_directory", {{"directory", "root"}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value, "unknown folder root");
}

// The page is given this folder as its resource folder, and the interface
// opens the walkthrough's sample from "resources/onboarding-sample" under it:
// the build puts the sample there beside every build tree's bin/, as the
// install does beside the installed program.
TEST(PathOps, ResourceFolderIsShareBesideBinAndHoldsTheSample) {
    const auto bin = std::filesystem::path(VELMORANT_BIN_DIR);
    // Paths compare as text, so the expected one is normalized too. parent_path() drops "bin" only
    // if VELMORANT_BIN_DIR has no trailing slash.
    EXPECT_EQ(resource_dir(), (bin.parent_path() / "share" / "velmorant").lexically_normal());
    EXPECT_TRUE(std::filesystem::is_regular_file(resource_dir() / "resources" / "onboarding-sample" / "riverstage.jpg"))
        << resource_dir();
}

}  // namespace
}  // namespace vel::shell::facilities
