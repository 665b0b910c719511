/*
 * Checks file digests, sizes and times against independent sources: the sha256sum tool, stat and
 * hand-computed values. Most tests write files into a TempDir, ask an IdentityCache about them and
 * compare the fields or the JSON text of the answer. The cache keeps state between calls, so the
 * order inside a test matters: one call fills an entry, the file or its timestamps then change,
 * and a later call shows whether the entry was reused. The last test covers the pool of hashing
 * threads and reads their names from /proc.
 */
#include "workspace/file_identity.h"

#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "workspace/hashing_pool.h"
#include "workspace/os_error.h"

namespace vel::workspace {
namespace {

using namespace testing;

// The tool prints the hex digest first, 64 characters for 256 bits, then the file name, so cutting
// there drops the name. The path goes between single quotes and must not contain one itself.
std::string sha256sum_of(const std::string& path) {
    const std::string out = shell_output("sha256sum '" + path + "'");
    return "sha256:" + out.substr(0, 64);
}

// Deterministic bytes that are not a repeating pattern within a chunk.
std::string pseudo_random(size_t n) {
    std::string s(n, '\0');
    // The xorshift state must start non-zero, since zero would stay zero through the shifts. The
    // fixed seed gives the same bytes on every run.
    uint32_t x = 2463534242u;
    for (auto& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

uint64_t stat_ms(const std::string& path) {
    struct stat st;
    ::stat(path.c_str(), &st);
    // Both parts are cut to whole milliseconds: 1 s and 999999999 ns give 1000 + 999 = 1999, not
    // 2000.
    return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

TEST(FileIdentity, DigestsMatchSha256sum) {
    TempDir dir;
    // Sizes around the edges of block-wise reading: nothing, a few bytes, exactly 1 MiB, and 3 MiB
    // plus 17 bytes, which leaves a short last piece.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"abc", "abc"},
        {"one-chunk", pseudo_random(1u << 20)},
        {"chunks-and-a-tail", pseudo_random(3u * (1u << 20) + 17)},
    };
    IdentityCache cache;
    for (const auto& c : cases) {
        const std::string p = dir / c.name;
        write_file(p, c.bytes);
        const auto id = cache.identify(p);
        EXPECT_EQ(id.sha256.value_or("<none>"), sha256sum_of(p)) << c.name;
        EXPECT_EQ(id.file_size, c.bytes.size());
        EXPECT_EQ(id.modified_ms, stat_ms(p));
        EXPECT_EQ(id.error, std::nullopt);
    }
    // A literal digest ties the result to SHA-256 itself, without going through the external tool.
    // The loop has already identified this path with the same cache.
    EXPECT_EQ(cache.identify(dir / "empty").sha256,
              "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FileIdentity, BatchKeepsOrderAndReportsEachFailure) {
    TempDir dir;
    write_file(dir / "a", "a bytes");
    write_file(dir / "b", "b");
    // One path is listed twice and two paths cannot be hashed, so the test shows that duplicates
    // keep their own slots and that a failure does not shift or drop its neighbours.
    const std::vector<std::string> paths = {dir / "b", dir / "a", dir / "b", dir.str(), dir / "missing"};
    IdentityCache cache;
    const auto ids = cache.identify_all(paths);
    ASSERT_EQ(ids.size(), 5u);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i].path, paths[i]);
    // Slots 0 and 2 name the same file, so their whole JSON text has to agree, not just the
    // digest.
    EXPECT_EQ(ids[0].to_json().dump(), ids[2].to_json().dump());
    EXPECT_EQ(ids[1].to_json().dump(), R"({"path":")" + dir / "a" + R"(","sha256":")" + sha256sum_of(dir / "a") +
                                           R"(","file_size":7,"modified_ms":)" + std::to_string(stat_ms(dir / "a")) +
                                           R"(,"error":null})");
    EXPECT_EQ(ids[3].to_json().dump(), R"({"path":")" + dir.str() +
                                           R"(","sha256":null,"file_size":null,"modified_ms":null,"error":"Not a file"})");
    EXPECT_EQ(ids[4].error, "Could not read the file: " + os_error_text(ENOENT));
    EXPECT_EQ(ids[4].file_size, std::nullopt);

    // A file that cannot be opened keeps the size and time of its metadata.
    const std::string locked = dir / "locked";
    write_file(locked, "secret");
    ::chmod(locked.c_str(), 0);
    // Root ignores permission bits, so the call has to run without privileges for the open to
    // fail. Reading metadata needs no read permission on the file itself, which is why the 6 bytes
    // of size are still reported.
    auto run = run_unprivileged([&] { return IdentityCache().identify(locked).to_json().dump(); });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, R"({"path":")" + locked + R"(","sha256":null,"file_size":6,"modified_ms":)" +
                           std::to_string(stat_ms(locked)) + R"(,"error":"Could not read the file: )" +
                           os_error_text(EACCES) + R"("})");
}

TEST(FileIdentity, CacheIsKeyedByPathAndValidatedByStamp) {
    TempDir dir;
    const std::string p = dir / "photo.jpg";
    write_file(p, "first content");
    struct stat st;
    // The original times are taken before the rewrite below, because they are what gets put back
    // afterwards.
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    IdentityCache cache;
    const auto first = cache.identify(p);

    // Same size and time: answered from the cache without reading, so the
    // stale digest shows that the file was not hashed again.
    write_file(p, "other content");
    // Both contents are 13 bytes long, so restoring the modification time makes size and time
    // equal to the cached ones. This has to follow the write, which sets a new time.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    for (const std::string& alias : {p, dir.str() + "//photo.jpg", dir.str() + "/./photo.jpg"})
        EXPECT_EQ(cache.identify(alias).sha256, first.sha256) << alias;
    // A fresh cache has no entry and must hash, which proves that the content really differs and
    // that the matches above came from the cache.
    EXPECT_NE(IdentityCache().identify(p).sha256, first.sha256);

    // A new time invalidates the entry and replaces it.
    const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), later, 0), 0);
    const auto second = cache.identify(p);
    EXPECT_EQ(second.sha256, sha256sum_of(p));
    EXPECT_EQ(cache.identify(p).sha256, second.sha256);
}

TEST(FileIdentity, PathKeysCompareByComponents) {
    // Repeated slashes, inner dots and trailing slashes vanish, while a leading dot stays. Two
    // dots are kept as well, because /a/../b need not be /b when a is a symbolic link.
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"}, {"./a", "./a"}, {"a/./b/.", "a/b"},
        {"/a/../b", "/a/../b"}, {"/", "/"}, {"a", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(IdentityCache::path_key(c.path), c.key) << c.path;
}

TEST(FileIdentity, FileChangedWhileRead) {
    TempDir dir;
    const std::string p = dir / "growing.jpg";
    write_file(p, "start");
    // Builds a callback that appends 5 bytes during the attempts named in the set. The set is
    // captured by value because the parameter is gone by the time the callback runs; p is captured
    // by reference and must outlive it.
    auto grow_on = [&](std::set<int> attempts) {
        return [&p, attempts](int attempt) {
            if (!attempts.count(attempt)) return;
            std::ofstream(p, std::ios::app) << "+more";
        };
    };
    IdentityCache cache;
    // Changed once: hashed again and answered for the grown file.
    const auto once = cache.identify_observed(p, grow_on({1}));
    EXPECT_EQ(once.sha256, sha256sum_of(p));
    // 5 bytes of "start" plus 5 of "+more" make 10, so the metadata comes from the second attempt.
    EXPECT_EQ(once.file_size, 10u);

    // Changed on both attempts: no digest, the second attempt's metadata.
    write_file(p, "restarted");
    const auto twice = cache.identify_observed(dir / "growing.jpg", grow_on({1, 2}));
    EXPECT_EQ(twice.sha256, std::nullopt);
    EXPECT_EQ(twice.error, "The file changed while it was being read");
    // 9 bytes plus the 5 added in the first attempt make 14. The second attempt adds 5 more, yet
    // 14 is expected, so its size was taken before the callback ran.
    EXPECT_EQ(twice.file_size, 14u);
    // The failed read did not poison the cache.
    EXPECT_EQ(cache.identify(p).sha256, sha256sum_of(p));
}

TEST(FileIdentity, ModifiedMilliseconds) {
    // No time and a time before 1970 both give no value, fractions are cut off (1 s 999999999 ns
    // is 1999), and a product too large for 64 bits stops at the maximum instead of wrapping.
    struct Case {
        std::optional<FileTime> t;
        std::optional<uint64_t> ms;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {FileTime{-1, 999'999'999}, std::nullopt},
        {FileTime{0, 0}, 0},
        {FileTime{1, 999'999'999}, 1999},
        {FileTime{1'700'000'000, 123'456'789}, 1'700'000'000'123},
        {FileTime{INT64_MAX, 0}, UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(modified_ms(c.t), c.ms);
}

TEST(HashingPool, SizeOrderAndThreadNames) {
    // The reported thread count is clamped to the range 2 to 4: 0 and 1 become 2, 3 stays 3, 16
    // becomes 4.
    struct Case {
        unsigned reported;
        size_t size;
    } sizes[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {16, 4}};
    for (const auto& c : sizes) EXPECT_EQ(hashing_pool_size(c.reported), c.size) << c.reported;

    std::vector<int> items(200);
    for (int i = 0; i < 200; ++i) items[i] = i;
    const std::function<int(const int&)> square = [](const int& v) { return v * v; };
    HashingPool small(3, "test-pool-");
    // A null pool must give the same results as a real one, so callers can go on without threads.
    // Squares differ per index, which exposes a result stored in the wrong slot.
    for (HashingPool* pool : {static_cast<HashingPool*>(nullptr), &small}) {
        const auto out = in_parallel<int, int>(items, square, pool);
        ASSERT_EQ(out.size(), items.size());
        for (int i = 0; i < 200; ++i) EXPECT_EQ(out[i], i * i);
    }

    HashingPool* pool = hashing_pool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->size(), hashing_pool_size(std::thread::hardware_concurrency()));
    // A multiset keeps repeats, so two threads sharing a name would fail the comparison.
    std::multiset<std::string> names;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) {
            std::string comm = read_file(std::string("/proc/self/task/") + e->d_name + "/comm");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            // The prefix filter leaves out the main thread and the workers of the small pool
            // above, which is still alive here.
            if (comm.starts_with("file-sha256-")) names.insert(comm);
        }
        ::closedir(d);
    }
    std::multiset<std::string> expected;
    for (size_t i = 0; i < pool->size(); ++i) expected.insert("file-sha256-" + std::to_string(i));
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace vel::workspace
