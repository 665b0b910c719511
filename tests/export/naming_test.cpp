#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "export_support.h"
#include "host_export/output_naming.h"

namespace vel::host_export {
namespace {

using testing::TempDir;

TEST(OutputName, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        std::string folder, name;
        const char* want;  // "" for accepted
    };
    const Case cases[] = {
        {"/out", "photo.jpg", ""},
        {"/out/sub.dir", "a..b.jpg", ""},
        {"/out", "../photo.jpg", "Invalid output name: ../photo.jpg"},
        {"/out", "sub/photo.jpg", "Invalid output name: sub/photo.jpg"},
        {"/out", "..", "Invalid output name: .."},
        {"/out", ".", "Invalid output name: ."},
        {"/out", "", "Invalid output name: "},
        {"/out", std::string("a\0b.jpg", 7), "Invalid output name: "},
        {"/out/../etc", "photo.jpg", "Invalid output name: /out/../etc"},
        {"..", "photo.jpg", "Invalid output name: .."},
        {"/out/..", "photo.jpg", "Invalid output name: /out/.."},
    };
    for (const auto& c : cases) {
        auto r = check_output_name(c.folder, c.name);
        if (!*c.want) {
            EXPECT_TRUE(r) << c.folder << " " << c.name;
        } else {
            ASSERT_FALSE(r) << c.folder << " " << c.name;
            EXPECT_EQ(r.error().substr(0, std::string(c.want).size()), c.want);
        }
    }
}

TEST(OutputName, NumberedNamesSplitAtTheLastDot) {
    EXPECT_EQ(numbered_name("photo.jpg", 2), "photo_2.jpg");
    EXPECT_EQ(numbered_name("archive", 1), "archive_1");
    EXPECT_EQ(numbered_name("a.b.jpg", 1), "a.b_1.jpg");
    EXPECT_EQ(numbered_name(".jpg", 3), "_3.jpg");
}

std::string named_path(const std::variant<NamedOutput, NamingError>& r) {
    if (auto* e = std::get_if<NamingError>(&r)) return "error: " + e->message;
    return std::get<NamedOutput>(r).path;
}

TEST(NameOutput, Policies) {
    TempDir dir;
    const std::string out = (dir.path() / "new" / "deeper").string();
    testing::write_text(dir.file("photo.jpg"), "x");
    testing::write_text(dir.file("photo_1.jpg"), "x");
    testing::write_text(dir.file("archive"), "x");
    const std::string d = dir.path().string();

    EXPECT_EQ(named_path(name_output(d, "rename", "photo.jpg")), d + "/photo_2.jpg");
    EXPECT_EQ(named_path(name_output(d, "rename", "archive")), d + "/archive_1");
    EXPECT_EQ(named_path(name_output(d, "rename", "fresh.jpg")), d + "/fresh.jpg");
    // The rename policy reserves what it hands out.
    EXPECT_TRUE(path_exists(d + "/photo_2.jpg"));
    EXPECT_EQ(named_path(name_output(d, "rename", "photo.jpg")), d + "/photo_3.jpg");
    // Other policies take the plain name whatever is there.
    EXPECT_EQ(named_path(name_output(d, "overwrite", "photo.jpg")), d + "/photo.jpg");
    EXPECT_EQ(named_path(name_output(d, "whatever", "photo.jpg")), d + "/photo.jpg");
    // Missing folders are made, parents included.
    EXPECT_EQ(named_path(name_output(out, "overwrite", "p.jpg")), out + "/p.jpg");
    EXPECT_TRUE(path_exists(out));
    // A file where the folder should be.
    auto blocked = name_output(dir.file("archive") + "/sub", "overwrite", "p.jpg");
    ASSERT_TRUE(std::holds_alternative<NamingError>(blocked));
    EXPECT_TRUE(std::get<NamingError>(blocked).folder);
}

// Many workers asking for one name at once each get a file of their own.
TEST(NameOutput, ConcurrentRenamesNeverShareAName) {
    TempDir dir;
    const std::string d = dir.path().string();
    constexpr int kThreads = 16;
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { got[i] = named_path(name_output(d, "rename", "same.jpg")); });
    for (auto& t : threads) t.join();
    std::set<std::string> distinct(got.begin(), got.end());
    EXPECT_EQ(distinct.size(), std::size_t(kThreads));
    EXPECT_TRUE(distinct.count(d + "/same.jpg"));
    EXPECT_TRUE(distinct.count(d + "/same_15.jpg"));
}

}  // namespace
}  // namespace vel::host_export
