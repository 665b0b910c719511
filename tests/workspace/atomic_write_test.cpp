/*
 * Checks that saving a file leaves either the complete new text or the old one, and no temporary
 * file beside it. The normal path writes to the target's name plus ".part", flushes that and
 * renames it over the target. Flush and rename failures are injected through write_atomic_impl and
 * write_atomic_with, which take replacements for those steps. The last two tests use real folder
 * permissions and a full file system instead, to reach the fallback that rewrites an existing
 * target in place. Messages on stderr are compared too, because they tell an atomic save from a
 * degraded one.
 */
#include "workspace/atomic_write.h"

#include <errno.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"
#include "support/small_tmpfs.h"
#include "workspace/os_error.h"

namespace vel::workspace {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// The lengths matter: 5 bytes over 5000, or over a stale 10000-byte temporary file, would show a
// leftover tail if old content survived.
TEST(AtomicWrite, ReplacesTheTargetWhole) {
    struct Case {
        const char* what;
        std::optional<std::string> before;
        std::optional<std::string> stale_part;
        std::string content;
    } cases[] = {
        {"new target", std::nullopt, std::nullopt, "{\"a\":1}"},
        {"shorter over longer", std::string(5000, 'x'), std::nullopt, "short"},
        {"empty content", std::string("old"), std::nullopt, ""},
        {"stale temporary file", std::string("old"), std::string(10000, 'z'), "fresh"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir / "a.jpg.velmor";
        if (c.before) write_file(target, *c.before);
        if (c.stale_part) write_file(target + ".part", *c.stale_part);
        auto r = write_atomic(target, c.content);
        ASSERT_TRUE(r) << c.what << ": " << r.error();
        EXPECT_EQ(read_file(target), c.content) << c.what;
        EXPECT_FALSE(exists_no_follow(target + ".part")) << c.what;
    }
}

TEST(AtomicWrite, PlantedLinksNeverRedirectTheWrite) {
    // A link planted as the temporary file, or as the target itself, must not
    // let the write land in the file it points to.
    for (bool link_is_target : {false, true}) {
        TempDir dir;
        const std::string victim = dir / "victim.txt";
        write_file(victim, "precious");
        const std::string target = dir / "a.jpg.velmor";
        // The link sits either at the target or at its temporary name, and both the file it points
        // to and the saved text are checked afterwards.
        ASSERT_EQ(::symlink(victim.c_str(), (link_is_target ? target : target + ".part").c_str()), 0);
        ASSERT_TRUE(write_atomic(target, "sidecar"));
        EXPECT_EQ(read_file(victim), "precious");
        EXPECT_EQ(read_file(target), "sidecar");
        struct stat st;
        // lstat looks at the entry itself; stat would follow a surviving link to the victim and
        // report a regular file anyway.
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_FALSE(exists_no_follow(target + ".part"));
    }
}

// Codes meaning that the file system cannot flush are tolerated with a message, while real write
// errors such as EIO and ENOSPC make the save fail.
TEST(AtomicWrite, FlushFailures) {
    struct Case {
        int code;
        bool saved;
    } cases[] = {{EINVAL, true}, {ENOTTY, true}, {ENOTSUP, true}, {EOPNOTSUPP, true}, {ENOSYS, true},
                 {EIO, false},   {ENOSPC, false}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir / "t.json";
        write_file(target, "old");
        ::testing::internal::CaptureStderr();
        // The rename is the real one, so only the flush result decides the outcome; the lambda
        // returns an error code and does not set errno.
        auto r = detail::write_atomic_impl(target, "new", detail::system_rename, [&](int) { return c.code; });
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(exists_no_follow(target + ".part")) << c.code;
        if (c.saved) {
            EXPECT_TRUE(r) << c.code;
            EXPECT_EQ(read_file(target), "new");
            EXPECT_EQ(log, "[AtomicWrite] Flush not supported for " + target + ".part: " + os_error_text(c.code) +
                               "; saving without it\n");
        } else {
            ASSERT_FALSE(r) << c.code;
            EXPECT_EQ(r.error(), os_error_text(c.code));
            // The failed flush has to stop the save before the rename, which is why the old text
            // is still there.
            EXPECT_EQ(read_file(target), "old");
            EXPECT_EQ(log, "");
        }
    }
}

// A permission error on an existing target leads to a rewrite in place. EXDEV does not, even
// though the target exists, and the save fails with the old content kept.
TEST(AtomicWrite, RenameFailures) {
    struct Case {
        int code;
        bool target_exists;
        bool in_place;
    } cases[] = {
        {EACCES, true, true},
        {EPERM, true, true},
        {EACCES, false, false},  // nothing to rewrite in place
        {EXDEV, true, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir / "t.json";
        if (c.target_exists) write_file(target, "old content");
        int renames = 0;
        ::testing::internal::CaptureStderr();
        // This rename moves nothing, so when the target later reads "new", the text can only have
        // come from the rewrite in place.
        auto r = write_atomic_with(target, "new", [&](const std::string&, const std::string&) {
            ++renames;
            return c.code;
        });
        const std::string log = ::testing::internal::GetCapturedStderr();
        // A refused rename is not tried again, whichever way the save then goes.
        EXPECT_EQ(renames, 1);
        EXPECT_FALSE(exists_no_follow(target + ".part")) << c.code;
        if (c.in_place) {
            EXPECT_TRUE(r);
            EXPECT_EQ(read_file(target), "new");
            EXPECT_EQ(log, "[AtomicWrite] Cannot rename " + target + ".part: " + os_error_text(c.code) +
                               "; writing " + target + " in place, not atomic\n");
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), os_error_text(c.code));
            // A failed save must not leave a new, perhaps empty, target where there was none.
            EXPECT_EQ(exists_no_follow(target), c.target_exists);
            if (c.target_exists) {
                EXPECT_EQ(read_file(target), "old content");
            }
            EXPECT_EQ(log, "");
        }
    }
}

// A folder that lets the user rewrite an existing file but not create one.
TEST(AtomicWrite, FolderRefusingNewFiles) {
    TempDir dir;
    const std::string sub = dir / "photos";
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string target = sub + "/a.jpg.velmor";
    write_file(target, "old old old");
    // The files and the link have to exist before the folder is closed to new entries further
    // down.
    give_away(target);
    const std::string victim = dir / "victim.txt";
    write_file(victim, "precious");
    give_away(victim);
    const std::string linked = sub + "/b.jpg.velmor";
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    // A folder made by root with mode 0755 already refuses new entries from other users. An
    // ordinary user owns the folder, so the write permission has to be taken away.
    if (!running_as_root()) ::chmod(sub.c_str(), 0555);

    // The three outcomes are joined with "|" into one string, which the run hands back for
    // checking outside.
    auto run = run_unprivileged([&] {
        std::string out;
        auto rewrite = write_atomic(target, "new");
        out += rewrite ? "ok" : rewrite.error();
        out += "|";
        auto missing = write_atomic(sub + "/c.jpg.velmor", "x");
        out += missing ? "ok" : missing.error();
        out += "|";
        // Neither creating a temporary file nor following the link is acceptable here, so this
        // must fail with ELOOP and leave the victim as it was.
        auto via_link = write_atomic(linked, "evil");
        out += via_link ? "ok" : via_link.error();
        return out;
    });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, "ok|" + os_error_text(EACCES) + "|" + os_error_text(ELOOP));
    // The new text is shorter than the old, so this also shows that the rewrite in place cut off
    // the rest.
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(exists_no_follow(sub + "/c.jpg.velmor"));
    EXPECT_FALSE(exists_no_follow(sub + "/c.jpg.velmor.part"));
    EXPECT_EQ(read_file(victim), "precious");
    // Only a substring is required, since the other two writes may print lines of their own.
    EXPECT_THAT(run.err, HasSubstr("[AtomicWrite] Cannot create " + target + ".part: " + os_error_text(EACCES) +
                                   "; writing " + target + " in place, not atomic\n"));
}

// The in-place rewrite on a full disk: the new length is reserved before the
// old text is touched, so the sidecar keeps its earlier text whole.
TEST(AtomicWrite, InPlaceRewriteOnAFullDiskKeepsTheOldText) {
    // 64 KiB is enough for the 6014 bytes of earlier text and small enough to fill quickly.
    vel::test::SmallTmpfs fs(64 << 10);
    if (!fs.available()) GTEST_SKIP() << fs.why();
    const std::string sub = fs.file("photos");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string target = sub + "/a.jpg.velmor";
    const std::string earlier = "{\"earlier\":\"" + std::string(6000, 'e') + "\"}";
    write_file(target, earlier);
    give_away(target);
    // Filling comes after the earlier text is stored, as there would be no room for it otherwise.
    ASSERT_TRUE(fs.fill());
    if (!running_as_root()) ::chmod(sub.c_str(), 0555);

    auto run = run_unprivileged([&] {
        auto grown = write_atomic(target, std::string(40000, 'n'));
        std::string out = grown ? "ok" : grown.error();
        // Read between the two writes, because the second one replaces the text and a later check
        // could not tell whether the first had damaged it.
        out += read_file(target) == earlier ? "|intact" : "|torn";
        // Two bytes fit in the space the file already holds, so a full disk must not stop a
        // shrinking save.
        auto shrunk = write_atomic(target, "{}");
        return out + "|" + (shrunk ? "ok" : shrunk.error());
    });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, os_error_text(ENOSPC) + "|intact|ok");
    // Confirms that the rewrite in place was really taken and that the results do not come from
    // the rename path.
    EXPECT_THAT(run.err, HasSubstr("writing " + target + " in place, not atomic"));
    EXPECT_EQ(read_file(target), "{}");  // the shorter text, without the old tail
}

}  // namespace
}  // namespace vel::workspace
