/*
 * Checks how a converted photo's cache file gets its name: the path text, modification time and
 * size are hashed into 16 hex digits plus ".jpg" inside the cache folder. The expected keys come
 * from a python3 child process, so the hash is not tested against itself. Further tests feed the
 * hasher in pieces and check the replacement of broken UTF-8.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "imaging/cache_paths.h"
#include "imaging/siphash.h"
#include "support.h"

namespace vel::imaging {
namespace {

using testing::TempDir;

struct KeyInput {
    std::string path;
    std::uint64_t mtime, size;
};

// Python's own hash of bytes is SipHash-1-3 with a zero key when
// PYTHONHASHSEED=0: an independent reference for the key. One interpreter
// for all inputs.
std::vector<std::uint64_t> python_keys(const std::vector<KeyInput>& inputs) {
    std::string list;
    // Paths travel as hex, so quotes, spaces and bytes that are not UTF-8 survive both the shell
    // and Python's source: "/a.dng" becomes 2f612e646e67.
    for (const auto& in : inputs) {
        std::string hex;
        // The loop variable must be unsigned: a negative char would print with a minus sign and
        // spoil the hex.
        for (unsigned char c : in.path) hex += fmt::format("{:02x}", c);
        list += fmt::format("('{}',{},{}),", hex, in.mtime, in.size);
    }
    // The hashed message is the path, a 0xFF byte, time and size as little-endian 64-bit numbers,
    // then "m2" and another 0xFF. Python's hash is signed; the mask turns it into the unsigned
    // value.
    const auto r = testing::run(fmt::format(
        "PYTHONHASHSEED=0 python3 -c \"import struct\n"
        "for p,t,s in [{}]: print(hash(bytes.fromhex(p)+b'\\xff'+struct.pack('<QQ',t,s)+b'm2\\xff') "
        "& 0xffffffffffffffff)\"",
        list));
    EXPECT_EQ(r.status, 0);
    std::vector<std::uint64_t> out;
    std::size_t at = 0;
    while (at < r.out.size()) {
        const auto nl = r.out.find('\n', at);
        out.push_back(std::stoull(r.out.substr(at, nl - at)));
        at = nl + 1;
    }
    return out;
}

std::uint64_t python_key(const std::string& path, std::uint64_t mtime, std::uint64_t size) {
    return python_keys({{path, mtime, size}}).at(0);
}

TEST(CacheKey, WorkedExampleAndPythonReference) {
    EXPECT_EQ(fmt::format("{:016x}", cache_key("/a.dng", 0, 0)), "4145d34ac1dbf43b");
    const std::vector<KeyInput> cases = {
        {"", 0, 0},
        {"/a.dng", 1700000000, 123456789},
        {"/photos/DJI_0001.DNG", 0xFFFFFFFFFFFFFFFFull, 1},
        {"/ünïcode/\xFF\xFE bad utf8.dng", 42, 7},
        {std::string(300, 'x'), 1, 2},  // many compression blocks
    };
    const auto want = python_keys(cases);
    // Stops here if Python printed too few keys, since the loop below indexes want by case.
    ASSERT_EQ(want.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cache_key(cases[i].path, cases[i].mtime, cases[i].size), want[i]) << cases[i].path;
}

TEST(CacheKey, StreamingMatchesOneBuffer) {
    // SipHash takes in 8-byte words. 37 bytes are four words and five bytes over, so the cuts fall
    // on word borders, inside words and in the tail; cuts 0 and 37 make one write empty.
    std::vector<std::uint8_t> all(37);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = std::uint8_t(i * 7 + 3);
    for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        SipHasher13 h;
        h.write(std::span(all).first(cut));
        h.write(std::span(all).subspan(cut));
        EXPECT_EQ(h.finish(), siphash13(all)) << cut;
    }
}

// Sets access and modification time to a whole second. A failed ASSERT leaves only this helper,
// not the calling test.
void set_mtime(const std::string& path, time_t secs) {
    const timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CachePathFor, FollowsPathTimeAndSize) {
    TempDir dir;
    const auto photo = dir.file("photo.dng");
    testing::write_text(photo, "abc");
    set_mtime(photo, 1700000000);

    const auto first = cache_path_for(photo);
    EXPECT_EQ(first.parent_path(), cache_folder());
    EXPECT_TRUE(std::regex_match(first.filename().string(), std::regex("[0-9a-f]{16}\\.jpg")));
    EXPECT_EQ(first.filename().string(), fmt::format("{:016x}.jpg", python_key(photo, 1700000000, 3)));

    // Rewritten within the same second at the same size: the same name.
    testing::write_text(photo, "xyz");
    // Writing moved the time to now, so it is set back before comparing.
    set_mtime(photo, 1700000000);
    EXPECT_EQ(cache_path_for(photo), first);

    // Touched, or resized: a new name.
    set_mtime(photo, 1700000001);
    EXPECT_NE(cache_path_for(photo), first);
    testing::write_text(photo, "abcd");
    // Back to the first time, so that only the size, now 4 instead of 3, can change the name.
    set_mtime(photo, 1700000000);
    EXPECT_NE(cache_path_for(photo), first);

    // One file under two path texts has two names.
    EXPECT_NE(cache_path_for(dir.file("./photo.dng")), cache_path_for(photo));

    // A time before the epoch and an unreadable source both count as 0.
    set_mtime(photo, -5);
    EXPECT_EQ(cache_path_for(photo).filename().string(), fmt::format("{:016x}.jpg", cache_key(photo, 0, 4)));
    const auto missing = dir.file("missing.dng");
    EXPECT_EQ(cache_path_for(missing).filename().string(), fmt::format("{:016x}.jpg", cache_key(missing, 0, 0)));
}

TEST(LossyUtf8, ReplacesEachBrokenSequence) {
    // "\xE2\x82" is a valid start cut short and counts as one fault, but 0xA0 may not follow 0xED,
    // so there each byte is a fault of its own. The literal before "b" is split because "b" would
    // be read as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},                         // truncated 3-byte sequence: one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate: each byte replaced
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(lossy_utf8(in), want);
}

}  // namespace
}  // namespace vel::imaging
