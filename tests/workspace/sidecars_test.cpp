/*
 * Checks how the edits of a photo, kept beside it in a file named after the photo plus .velmor,
 * are saved, loaded, deleted and found by a folder scan. Each test builds real files in its own
 * temporary folder and compares results, and mostly whole error texts and stderr logs, exactly.
 * Only entries that cannot be read are simulated, by passing the scan a lister that wraps the real
 * one.
 */
#include "workspace/sidecars.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "workspace/os_error.h"

namespace vel::workspace {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Loading has three outcomes: an error, success with an empty optional when there is no sidecar,
// and success with the text. The log expected at the end shows that neither the absent load nor
// the second delete prints anything, though both succeed.
TEST(Sidecars, SaveLoadDeleteRoundTrip) {
    TempDir dir;
    const std::string photo = dir / "a.jpg";
    const std::string text = "{\"version\":3,\"name\":\"caf\xC3\xA9\"}";

    ::testing::internal::CaptureStderr();
    auto absent = load_sidecar(photo);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->has_value());
    ASSERT_TRUE(save_sidecar(photo, text));
    EXPECT_EQ(read_file(photo + ".velmor"), text);
    // A finished save leaves no .part file behind. The check uses lstat, so even a dangling link
    // of that name would count as present.
    EXPECT_FALSE(exists_no_follow(photo + ".velmor.part"));
    auto loaded = load_sidecar(photo);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value_or("<none>"), text);
    EXPECT_TRUE(delete_sidecar(photo));
    EXPECT_TRUE(delete_sidecar(photo));
    EXPECT_FALSE(exists_no_follow(photo + ".velmor"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[Sidecar] Saved: a.jpg.velmor\n[Sidecar] Loaded: a.jpg.velmor\n[Sidecar] Deleted: a.jpg.velmor\n");
}

// A boundary above the point limit is refused on loading, counted where the
// reader finds it (edit.boundary.points), not wherever a "points" key appears.
TEST(Sidecars, BoundaryAboveThePointLimitIsNotLoaded) {
    TempDir dir;
    // Any value of where other than "boundary" puts the points one level deeper, under
    // edit.other.boundary, where the limit must not apply.
    auto doc = [](size_t n, const std::string& where) {
        std::string points;
        for (size_t i = 0; i < n; ++i) points += std::string(i ? "," : "") + "{\"x\":1,\"y\":2,\"smooth\":false}";
        if (where == "boundary") return "{\"edit\":{\"boundary\":{\"id\":\"b\",\"points\":[" + points + "]}}}";
        return "{\"edit\":{\"other\":{\"boundary\":{\"points\":[" + points + "]}}}}";
    };
    // The limit is inclusive: 10,000 points load and 10,001 are refused, while 20,000 in the other
    // place load. Only the middle case fails, which is why the expected message can spell out
    // 10001.
    struct Case {
        size_t points;
        std::string where;
        bool refused;
    } cases[] = {{10'000, "boundary", false}, {10'001, "boundary", true}, {20'000, "elsewhere", false}};
    for (const auto& c : cases) {
        const std::string photo = dir / "a.jpg";
        write_file(photo + ".velmor", doc(c.points, c.where));
        ::testing::internal::CaptureStderr();
        auto r = load_sidecar(photo);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!r, c.refused) << c.points << " " << c.where;
        if (!r)
            EXPECT_EQ(r.error(), "Failed to read sidecar " + photo +
                                     ".velmor: the boundary has 10001 points, more than the 10000 a boundary may have");
    }
}

TEST(Sidecars, FailuresNameTheSidecar) {
    TempDir dir;
    const std::string bad = dir / "bad.jpg";
    // C3 opens a two-byte UTF-8 sequence, but 28 is a plain "(" and cannot continue it.
    write_file(bad + ".velmor", "{\"x\":\"\xC3\x28\"}");
    const std::string folder_named = dir / "dir.jpg";
    ASSERT_EQ(::mkdir((folder_named + ".velmor").c_str(), 0755), 0);
    const std::string fifo = dir / "fifo.jpg";
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that did so
    // would hang here instead of reporting an error.
    ASSERT_EQ(::mkfifo((fifo + ".velmor").c_str(), 0644), 0);
    const std::string huge = dir / "huge.jpg";
    write_file(huge + ".velmor", "");
    // Extends the empty file to one byte over the limit without writing any data.
    ASSERT_EQ(::truncate((huge + ".velmor").c_str(), static_cast<off_t>(kMaxSidecarBytes) + 1), 0);

    struct Case {
        std::string photo, cause;
    } loads[] = {
        {bad, "stream did not contain valid UTF-8"},
        {folder_named, os_error_text(EISDIR)},
        {fifo, "not a regular file"},
        {huge, "the file is larger than " + std::to_string(kMaxSidecarBytes) + " bytes"},
    };
    for (const auto& c : loads) {
        auto r = load_sidecar(c.photo);
        ASSERT_FALSE(r) << c.photo;
        EXPECT_EQ(r.error(), "Failed to read sidecar " + c.photo + ".velmor: " + c.cause);
    }

    auto save = save_sidecar(dir / "missing/a.jpg", "{}");
    ASSERT_FALSE(save);
    // The / binds tighter than +, so the folder is joined with the whole text
    // "missing/a.jpg.velmor: ", colon and space included, before the cause is appended.
    EXPECT_EQ(save.error(), "Failed to write sidecar " + dir / "missing/a.jpg.velmor: " + os_error_text(ENOENT));

    // A text the loader would refuse is not written: the earlier edits stay
    // readable.
    write_file(bad + ".velmor", "{\"earlier\":1}");
    auto too_big = save_sidecar(bad, std::string(kMaxSidecarBytes + 1, ' '));
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error(), "Failed to write sidecar " + bad + ".velmor: the text is larger than " +
                                   std::to_string(kMaxSidecarBytes) + " bytes, the most a sidecar may hold");
    EXPECT_EQ(load_sidecar(bad).value().value_or(""), "{\"earlier\":1}");

    auto del = delete_sidecar(folder_named);
    ASSERT_FALSE(del);
    EXPECT_EQ(del.error(), "Failed to delete sidecar " + folder_named + ".velmor: " + os_error_text(EISDIR));
}

// The real listing with the named entries replaced by unreadable ones.
Lister lister_hiding(std::vector<std::string> hidden) {
    // The names are captured by value because the returned function outlives the parameter. A
    // replaced entry loses its name and carries only EIO, so the scan cannot tell which file it
    // was; a failed listing passes through unchanged.
    return [hidden](const std::string& dir) -> std::variant<std::vector<DirEntry>, IoError> {
        auto r = list_dir(dir);
        if (auto* v = std::get_if<std::vector<DirEntry>>(&r)) {
            for (auto& e : *v)
                if (std::find(hidden.begin(), hidden.end(), e.name) != hidden.end())
                    e = DirEntry{{}, IoError::os(EIO)};
        }
        return r;
    };
}

// Left out are b.png, which has no photo, c.txt for its extension, D.JPG because the sidecar
// suffix is matched by case, and h.jpg, a link to nothing. g.TIF shows that the photo extension
// may be upper case, and e.jpg is found although its suffix is doubled.
TEST(ScanSidecars, FindsPhotosThatHaveSidecars) {
    TempDir dir;
    for (const char* name : {"a.jpg", "a.jpg.velmor", "b.png.velmor", "c.txt", "c.txt.velmor", "._d.jpg.velmor",
                             "D.JPG", "D.JPG.VELMOR", "e.jpg", "e.jpg.velmor.velmor", ".velmor", "g.TIF",
                             "g.TIF.velmor"})
        write_file(dir / name, "{}");
    ASSERT_EQ(::symlink((dir / "gone.jpg").c_str(), (dir / "h.jpg").c_str()), 0);
    write_file(dir / "h.jpg.velmor", "{}");
    ASSERT_EQ(::mkdir((dir / "sub.jpg").c_str(), 0755), 0);
    // Without its suffix this name is empty, and joined to the folder it would give sub.jpg
    // itself, which exists and ends like a photo. The scan of that folder must still find nothing.
    write_file(dir / "sub.jpg/.velmor", "{}");

    ::testing::internal::CaptureStderr();
    auto found = scan_sidecars(dir.str(), std::nullopt);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(found) << found.error();
    EXPECT_THAT(*found, UnorderedElementsAre(dir / "a.jpg", dir / "e.jpg", dir / "g.TIF"));
    EXPECT_EQ(log, "[Sidecar] Scan found 3 sidecars in " + dir.str() + "\n");

    auto in_sub = scan_sidecars(dir / "sub.jpg", std::nullopt);
    ASSERT_TRUE(in_sub);
    EXPECT_TRUE(in_sub->empty());

    auto missing = scan_sidecars(dir / "nope", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Failed to list the sidecars in " + dir / "nope: " + os_error_text(ENOENT));
}

TEST(ScanSidecars, UnreadableEntriesNeedThePhotoList) {
    TempDir dir;
    for (const char* name : {"a.jpg", "a.jpg.velmor", "f.jpg", "f.jpg.velmor", "g.jpg", "notes.txt.velmor"})
        write_file(dir / name, "{}");
    const auto lister = lister_hiding({"f.jpg.velmor"});

    ::testing::internal::CaptureStderr();
    auto without = scan_sidecars(dir.str(), std::nullopt, lister);
    auto with = scan_sidecars(
        dir.str(), std::vector<std::string>{dir / "a.jpg", dir / "f.jpg", dir / "g.jpg", dir / "notes.txt"}, lister);
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_FALSE(without);
    EXPECT_EQ(without.error(), "Failed to list the sidecars in " + dir.str() + ": 1 entries could not be read");
    ASSERT_TRUE(with) << with.error();
    // Folder results first, then the listed photos whose sidecar exists; the
    // photo list skips the extension test.
    EXPECT_THAT(*with, ElementsAre(dir / "a.jpg", dir / "f.jpg", dir / "notes.txt"));
    // The line is expected twice, once for each scan; the failed scan prints no closing count.
    const std::string skipped = "[Sidecar] Scan skipped an entry it could not read: " + os_error_text(EIO) + "\n";
    EXPECT_EQ(log, skipped + skipped + "[Sidecar] Scan found 3 sidecars in " + dir.str() + "\n");
}

}  // namespace
}  // namespace vel::workspace
