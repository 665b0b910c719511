// Update manifests, version order and the atomic replacement of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "shell/facilities/updater.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

TEST(Updater, VersionOrder) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.5.0", "1.4.7", true},   {"1.4.7", "1.4.7", false},  {"1.4.6", "1.4.7", false},
        {"1.10.0", "1.9.9", true},  {"v1.4.8", "1.4.7", true},  {"2", "1.99.99", true},
        {"1.4.7.1", "1.4.7", true}, {"1.4.7-beta", "1.4.7", false}, {"1.4.8-beta", "1.4.7", true},
        {"1.4.7", "1.4.7-rc1", true}, {"garbage", "1.4.7", false},
    };
    for (const auto& c : cases) EXPECT_EQ(version_newer(c.candidate, c.current), c.newer) << c.candidate;
}

TEST(Updater, ManifestReading) {
    const std::string good = R"({"version":"1.5.0","notes":"Faster","pub_date":"2026-12-01T00:00:00Z",
      "platforms":{"linux-x86_64":{"url":"https://velmorant.app/dl/v.bin","signature":"untrusted comment: x\n"}}})";
    auto offer = read_manifest(good, "1.4.7");
    // There are two levels to check: the outer result says whether the manifest could be read, the
    // inner optional whether it offers something newer.
    ASSERT_TRUE(offer.ok()) << offer.error();
    ASSERT_TRUE(offer->has_value());
    EXPECT_EQ((*offer)->version, "1.5.0");
    EXPECT_EQ((*offer)->url, "https://velmorant.app/dl/v.bin");
    EXPECT_EQ((*offer)->notes, "Faster");

    // The same manifest read by a program already at 1.5.0 is still valid; it just holds no offer.
    auto same = read_manifest(good, "1.5.0");
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(same->has_value());

    struct Bad {
        std::string text;
        const char* error;
    };
    // The rows that reach the platform check use 2.0.0, newer than the current 1.4.7, so they
    // cannot pass as "no update". The last row is well-formed JSON padded to over a million
    // characters, which leaves its size as the reason for refusal.
    const std::vector<Bad> bad{
        {"", "the release manifest is not JSON"},
        {"{\"version\": 1}", "the release manifest has no version"},
        {R"({"version":"2.0.0","platforms":{"darwin-aarch64":{}}})", "the release manifest has no package for linux-x86_64"},
        {R"({"version":"2.0.0","platforms":{"linux-x86_64":{"url":"https://x/y"}}})",
         "the release manifest's package for linux-x86_64 needs a url and a signature"},
        {"{\"version\":\"2.0.0\",\"pad\":\"" + std::string(1100000, 'x') + "\"}", "the release manifest is too large"},
    };
    for (const auto& b : bad) {
        auto r = read_manifest(b.text, "1.4.7");
        ASSERT_FALSE(r.ok()) << b.text.substr(0, 40);
        // Only the start of the message is compared, so it may go on with details.
        EXPECT_EQ(r.error().rfind(b.error, 0), 0u) << r.error();
    }
}

TEST(Updater, ReplacesTheExecutableInOneStep) {
    test::TempDir tmp;
    const auto exe = tmp.write("bin/velmorant", "old program");
    ::chmod(exe.c_str(), 0755);
    // Someone still running the old file keeps its bytes.
    std::ifstream running(exe, std::ios::binary);
    // The stream above was opened before this call and is read after it. It can still give the old
    // bytes only if the name now points to a new file; writing into the old one would change them.
    ASSERT_TRUE(replace_executable(exe, "new program").ok());
    std::stringstream now, old;
    now << std::ifstream(exe, std::ios::binary).rdbuf();
    old << running.rdbuf();
    EXPECT_EQ(now.str(), "new program");
    EXPECT_EQ(old.str(), "old program");
    struct stat st {};
    ASSERT_EQ(::stat(exe.c_str(), &st), 0);
    // The replacement must take over the old file's mode, or the program could no longer be
    // started. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(exe.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary file left behind

    // A folder that cannot be written: an error, the old file untouched.
    const auto ro = tmp.write("ro/velmorant", "kept");
    ::chmod(ro.parent_path().c_str(), 0555);
    // Root may write regardless of the folder's mode, so the failure cannot be provoked there.
    if (::geteuid() != 0) {
        EXPECT_FALSE(replace_executable(ro, "new").ok());
        std::stringstream kept;
        kept << std::ifstream(ro, std::ios::binary).rdbuf();
        EXPECT_EQ(kept.str(), "kept");
    }
    // A missing folder is an error and is not created. Only EXPECTs stand between the two chmod
    // calls on the read-only folder, so a failed check still reaches the second one, which lets
    // TempDir delete the contents.
    EXPECT_FALSE(replace_executable(tmp.path() / "missing" / "velmorant", "new").ok());
    ::chmod(ro.parent_path().c_str(), 0755);
}

}  // namespace
}  // namespace vel::shell::facilities
