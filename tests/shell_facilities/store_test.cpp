// The key-value store: values survive a reopen, malformed or oversized files
// are refused without being replaced, planted links are not followed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "call.h"
#include "shell/facilities/store.h"
#include "support/temp_dir.h"

namespace vel::shell::facilities {
namespace {

// Binary mode lets the tests below compare refused files byte for byte. A missing file reads as
// empty.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The steps build on each other: the keys set and deleted early on decide what the file must hold
// at the end.
TEST(Store, ThroughTheFacilityValuesPersist) {
    test::TempDir tmp;
    // Must come before the first load, because the store's file is placed under this folder, in a
    // subfolder named after the app identifier.
    setenv("XDG_DATA_HOME", tmp.path().c_str(), 1);
    auto rid = test::call("store", "load", {{"path", "settings.json"}});
    ASSERT_TRUE(rid.ok) << rid.value;
    EXPECT_EQ(test::call("store", "load", {{"path", "settings.json"}}).value, rid.value);  // same store

    // Answers are json::Ordered but arguments are json::Value, so the id is taken out as a number
    // and wrapped again.
    const json::Value r = rid.value.get<long long>();
    // get answers with a pair, the value and whether the key exists. Only the second element tells
    // an unset key, [null,false], from a stored null, [null,true].
    EXPECT_EQ(test::call("store", "get", {{"rid", r}, {"key", "theme"}}).value, json::Ordered::parse("[null,false]"));
    ASSERT_TRUE(test::call("store", "set", {{"rid", r}, {"key", "theme"}, {"value", {{"dark", true}}}}).ok);
    ASSERT_TRUE(test::call("store", "set", {{"rid", r}, {"key", "empty"}, {"value", nullptr}}).ok);
    EXPECT_EQ(test::call("store", "get", {{"rid", r}, {"key", "theme"}}).value,
              json::Ordered::parse(R"([{"dark":true},true])"));
    EXPECT_EQ(test::call("store", "get", {{"rid", r}, {"key", "empty"}}).value, json::Ordered::parse("[null,true]"));
    // delete reports whether the key was there, hence true and then false. It also leaves "theme"
    // as the only key for the file comparison below.
    EXPECT_EQ(test::call("store", "delete", {{"rid", r}, {"key", "empty"}}).value, true);
    EXPECT_EQ(test::call("store", "delete", {{"rid", r}, {"key", "empty"}}).value, false);

    // Written to the file at once; a fresh reader sees the same object.
    const auto file = tmp.path() / std::string(app_identifier()) / "settings.json";
    EXPECT_EQ(json::Value::parse(slurp(file)), json::Value::parse(R"({"theme":{"dark":true}})"));
    auto reopened = KeyValueFile::open(file);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ((*reopened)->get("theme"), json::Value::parse(R"({"dark":true})"));

    // A store name must be a plain file name in the app's own folder: parent steps, absolute
    // paths, hidden names, subfolders and the empty name are all refused.
    for (const char* bad : {"../escape.json", "/etc/passwd", ".hidden", "a/b.json", ""}) {
        auto a = test::call("store", "load", {{"path", bad}});
        EXPECT_FALSE(a.ok) << bad;
    }
    EXPECT_EQ(test::call("store", "get", {{"rid", 999999}, {"key", "x"}}).value, "no store 999999");
}

TEST(Store, UnreadableFilesAreRefusedAndKept) {
    test::TempDir tmp;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // The last row is valid JSON, so only its size can get it refused: the text around the filler
    // adds 8 bytes, which puts the file at kMaxStoreBytes + 8.
    const std::vector<Case> cases{
        {"truncated.json", R"({"a": [1, 2)", "store truncated.json is not a JSON object"},
        {"array.json", "[1,2]", "store array.json is not a JSON object"},
        {"binary.json", std::string("\x89PNG\r\n\x1a\n", 8), "store binary.json is not a JSON object"},
        {"huge.json", "{\"a\":\"" + std::string(kMaxStoreBytes, 'x') + "\"}", "store huge.json is too large"},
    };
    for (const auto& c : cases) {
        const auto file = tmp.write(c.name, c.bytes);
        auto kv = KeyValueFile::open(file);
        ASSERT_FALSE(kv.ok()) << c.name;
        EXPECT_EQ(kv.error(), c.error);
        // Opening must not repair or reset a file it refuses, so the bytes are compared after the
        // failure.
        EXPECT_EQ(slurp(file), c.bytes) << c.name;
    }
    // A planted link is not followed, so its target is neither read nor replaced.
    const auto target = tmp.write("target.txt", "{\"secret\":1}");
    // The target holds a valid JSON object, so the refusal must come from the link and not from
    // the content.
    std::filesystem::create_symlink(target, tmp.path() / "link.json");
    EXPECT_FALSE(KeyValueFile::open(tmp.path() / "link.json").ok());
    EXPECT_EQ(slurp(target), "{\"secret\":1}");
    // An absent file is an empty store.
    auto fresh = KeyValueFile::open(tmp.path() / "new.json");
    ASSERT_TRUE(fresh.ok());
    EXPECT_FALSE((*fresh)->get("x").has_value());
}

}  // namespace
}  // namespace vel::shell::facilities
