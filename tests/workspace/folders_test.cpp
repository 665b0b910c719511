/*
 * Checks how folders and photos are listed, how navigator roots are built, and how paths are
 * classified and resolved. The tests build small trees with symbolic links, hidden entries,
 * misleading names and closed folders, then compare whole ordered results. Where order or a
 * failure must be predictable, a Lister made by ordered_lister replaces the plain directory
 * listing. Cases that rest on permission bits run through run_unprivileged, because root would
 * pass them.
 */
#include "workspace/folders.h"

#include <errno.h>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/headless.h"
#include "support.h"
#include "workspace/dir_listing.h"
#include "workspace/path_text.h"

namespace vel::workspace {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::Pair;

void touch(const std::string& path) { write_file(path, "x"); }
// A fatal assertion here leaves just this helper, not the calling test, which carries on after the
// failure is recorded.
void make_dir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

TEST(ListImages, KeepsPhotoFilesSortedByBytesAndGrantsTheFolder) {
    TempDir dir;
    for (const char* name : {"a.JPG", "B.jpeg", "c.png", "d.DNG", "e.Tif", "f.tiff", "_a.jpg", "g.heic", "._a.JPG",
                             "._b.png", "noext", ".jpg", "photo.jpg.velmor", "\xC3\x89t\xC3\xA9.jpg", "bad\xFF.png"})
        touch(dir / name);
    // A folder with a photo extension, a link to a photo and a link to nothing: just the middle
    // one may appear in the list.
    make_dir(dir / "h.jpg");
    ASSERT_EQ(::symlink((dir / "a.JPG").c_str(), (dir / "link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone.jpg").c_str(), (dir / "dangling.jpg").c_str()), 0);

    shell::HeadlessApp app;
    const auto listed = list_images(app, dir.str());
    const std::string d = dir.str() + "/";
    // Byte order puts "B" (0x42) before "_" (0x5F) before "a" (0x61), and the accented name last,
    // as its first byte is 0xC3. The stray 0xFF byte comes back as U+FFFD, written here as its
    // three UTF-8 bytes.
    EXPECT_THAT(listed, ElementsAre(d + "B.jpeg", d + "_a.jpg", d + "a.JPG", d + "bad\xEF\xBF\xBD.png", d + "c.png",
                                    d + "d.DNG", d + "e.Tif", d + "f.tiff", d + "link.jpg",
                                    d + "\xC3\x89t\xC3\xA9.jpg"));
    // Listing has a side effect: it creates the hidden folder, and the grants below cover the
    // photo folder first and the hidden one second.
    EXPECT_TRUE(path_is_dir(dir / ".velmorant"));
    EXPECT_THAT(app.grants(), ElementsAre(Pair(fs::path(dir.str()), false), Pair(fs::path(dir / ".velmorant"), false)));
}

TEST(ListImages, MissingAndReadOnlyFolders) {
    TempDir dir;
    shell::HeadlessApp app;
    // A missing folder inside a writable one is created with its hidden folder.
    EXPECT_TRUE(list_images(app, dir / "new/deeper").empty());
    EXPECT_TRUE(path_is_dir(dir / "new/deeper/.velmorant"));

    // As a user without write access: nothing is created, the photos still list.
    const std::string ro = dir / "ro";
    make_dir(ro);
    touch(ro + "/x.jpg");
    // When the test runs as root, the folder belongs to root with mode 0755, which already keeps
    // the unprivileged user from writing. Otherwise the user owns it and the write bit has to be
    // removed.
    if (!running_as_root()) ::chmod(ro.c_str(), 0555);
    auto run = run_unprivileged([&] {
        shell::HeadlessApp inner;
        // The result is packed into one string: each path ends with ";", then "|" and the number
        // of photos found in the missing folder.
        std::string out;
        for (const auto& p : list_images(inner, ro)) out += p + ";";
        out += "|" + std::to_string(list_images(inner, ro + "/missing").size());
        return out;
    });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, ro + "/x.jpg;|0");
    // Checked from outside the unprivileged run, to show that neither listing left a folder
    // behind.
    EXPECT_FALSE(exists_no_follow(ro + "/.velmorant"));
    EXPECT_FALSE(exists_no_follow(ro + "/missing"));
}

// Lists real folders but in a fixed order, and fails for the named ones.
Lister ordered_lister(std::vector<std::string> fail_for = {}) {
    // The list of failing folders is captured by value because the lister outlives the parameter.
    // An error from list_dir passes through untouched; entries are sorted by descending name, the
    // reverse of the usual order, so a test can tell sorting from mere luck.
    return [fail_for](const std::string& dir) -> std::variant<std::vector<DirEntry>, IoError> {
        if (std::find(fail_for.begin(), fail_for.end(), dir) != fail_for.end()) return IoError::os(EACCES);
        auto r = list_dir(dir);
        if (auto* v = std::get_if<std::vector<DirEntry>>(&r))
            std::sort(v->begin(), v->end(), [](const DirEntry& a, const DirEntry& b) { return a.name > b.name; });
        return r;
    };
}

TEST(ListDirectories, NamesCountsChildrenAndOrder) {
    TempDir dir;
    for (const char* name : {"alpha", "Beta", "gamma", ".git", ".velmorant", "locked", "Same", "same",
                             "\xC3\x84pfel", "zebra", "dotted"})
        make_dir(dir / name);
    touch(dir / "file.jpg");
    ASSERT_EQ(::symlink((dir / "alpha").c_str(), (dir / "linked").c_str()), 0);
    // Of what alpha holds, one file counts as an image: x.jpg. The "._" file, the text file and
    // the folder named z.jpg do not, while the folders give it children.
    make_dir(dir / "alpha/one");
    touch(dir / "alpha/x.jpg");
    touch(dir / "alpha/._x.jpg");
    touch(dir / "alpha/y.txt");
    make_dir(dir / "alpha/z.jpg");
    // A hidden folder as sole content must not make its parent expandable.
    make_dir(dir / "dotted/.cache");
    touch(dir / "gamma/a.PNG");
    touch(dir / "gamma/b.dng");

    // The lister fails for the content of "locked" but not for its parent, so the folder still
    // appears, with no images and no children.
    const auto entries = list_directories(dir.str(), ordered_lister({dir / "locked"}));
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // Lower-cased byte order; "Same" and "same" keep the listing's order
    // (the lister lists in descending bytes, so "same" comes first).
    EXPECT_THAT(names, ElementsAre("alpha", "Beta", "dotted", "gamma", "linked", "locked", "same", "Same", "zebra",
                                   "\xC3\x84pfel"));
    // The name must be in the list, since the search result is dereferenced without a check for
    // the end.
    auto find = [&](const std::string& n) {
        return *std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == n; });
    };
    EXPECT_EQ(find("alpha").to_json().dump(),
              R"({"name":"alpha","path":")" + dir / "alpha" + R"(","image_count":1,"has_children":true})");
    // The link is followed for counting, so it shows the same count and children as alpha.
    EXPECT_EQ(find("linked").image_count, 1u);
    EXPECT_TRUE(find("linked").has_children);
    EXPECT_FALSE(find("dotted").has_children);
    EXPECT_EQ(find("gamma").image_count, 2u);
    EXPECT_FALSE(find("gamma").has_children);
    EXPECT_EQ(find("locked").image_count, 0u);
    EXPECT_FALSE(find("locked").has_children);

    EXPECT_TRUE(list_directories(dir / "nope").empty());
}

TEST(NavigatorRoots, HomeThenMountedFoldersInListingOrder) {
    TempDir dir;
    const std::string media = dir / "media";
    make_dir(media);
    make_dir(media + "/USB");
    make_dir(media + "/Card");
    touch(media + "/file");
    // A link to nothing and a plain file must be dropped from the roots, while the link to a real
    // folder below is kept.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (media + "/dangling").c_str()), 0);
    make_dir(dir / "elsewhere2");
    ASSERT_EQ(::symlink((dir / "elsewhere2").c_str(), (media + "/Linked").c_str()), 0);

    // The home entry takes its name from the last part of the path. The second mount folder does
    // not exist and must add nothing.
    RootPlaces places{std::string("/Users/ann"), {media, dir / "absent"}};
    const auto roots = navigator_roots(places, ordered_lister());
    std::vector<std::string> dumped;
    for (const auto& e : roots) dumped.push_back(e.to_json().dump());
    // USB, Linked, Card is the descending order of the lister; sorting by name would have put Card
    // first. The mounted folders are empty and yet marked as having children, so that flag does
    // not come from looking inside.
    EXPECT_THAT(dumped,
                ElementsAre(R"({"name":"ann","path":"/Users/ann","image_count":0,"has_children":true})",
                            R"({"name":"USB","path":")" + media + R"(/USB","image_count":0,"has_children":true})",
                            R"({"name":"Linked","path":")" + media + R"(/Linked","image_count":0,"has_children":true})",
                            R"({"name":"Card","path":")" + media + R"(/Card","image_count":0,"has_children":true})"));

    EXPECT_TRUE(navigator_roots(RootPlaces{std::nullopt, {dir / "absent"}}).empty());
}

TEST(NavigatorRoots, SystemPlacesFollowTheUser) {
    const char* old_user = std::getenv("USER");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old_user ? old_user : "";
    ::setenv("USER", "ann", 1);
    const auto places = system_root_places();
    // An unset variable is restored by unsetting it, as an empty value would be a different state
    // for later tests.
    if (old_user) {
        ::setenv("USER", saved.c_str(), 1);
    } else {
        ::unsetenv("USER");
    }
    EXPECT_THAT(places.mount_roots, ElementsAre("/media/ann", "/run/media/ann", "/mnt"));
}

TEST(FolderCheck, Words) {
    TempDir dir;
    make_dir(dir / "empty");
    make_dir(dir / "full");
    touch(dir / "full/a.jpg");
    touch(dir / "file");
    // Created and removed again, so the path once named a real folder.
    make_dir(dir / "deleted");
    ASSERT_EQ(::rmdir((dir / "deleted").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "full").c_str(), (dir / "link").c_str()), 0);
    // A plain file counts as missing because it is not a folder, and so does a path below it. A
    // link to a folder is as good as the folder.
    struct Case {
        std::string path, word;
    } cases[] = {
        {dir / "empty", "ok"},      {dir / "full", "ok"},         {dir / "link", "ok"},
        {dir / "deleted", "missing"}, {dir / "file", "missing"}, {dir / "file/below", "missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_check_of(c.path), c.word) << c.path;

    // EPERM and EACCES read alike but lead to different words, and an error without a system code
    // falls back to "unreadable".
    struct Err {
        IoError e;
        std::string word;
    } errors[] = {
        {IoError::os(ENOENT), "missing"},    {IoError::os(ENOTDIR), "missing"},
        {IoError::os(EPERM), "denied"},      {IoError::os(EACCES), "unreadable"},
        {IoError::os(EIO), "unreadable"},    {IoError::other("no code"), "unreadable"},
    };
    for (const auto& c : errors) EXPECT_EQ(classify_folder_error(c.e), c.word) << c.e.text();

    // Permission bits only bind a user without privileges.
    const std::string closed = dir / "closed";
    make_dir(closed);
    ::chmod(closed.c_str(), 0);
    // Without search permission on the folder, the system cannot say whether "x" exists, so the
    // path below it must be "unreadable" and not "missing".
    auto run = run_unprivileged([&] { return folder_check_of(closed) + "," + folder_check_of(closed + "/x"); });
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.out, "unreadable,unreadable");
}

TEST(PathChecks, FollowLinks) {
    TempDir dir;
    make_dir(dir / "real");
    touch(dir / "real/f.jpg");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    // A path that cannot be resolved comes back as it was given. In the second case the link is
    // followed before "..", which leads from real back to dir. The expected values assume that dir
    // itself contains no links.
    struct Case {
        std::string path;
        bool exists, is_dir;
        std::string real;
    } cases[] = {
        {dir / "to-dir", true, true, dir / "real"},
        {dir / "to-dir/../real/./f.jpg", true, false, dir / "real/f.jpg"},
        {dir / "dangling", false, false, dir / "dangling"},
        {dir / "missing/x", false, false, dir / "missing/x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_exists(c.path), c.exists) << c.path;
        EXPECT_EQ(path_is_dir(c.path), c.is_dir) << c.path;
        EXPECT_EQ(real_path_of(c.path), c.real) << c.path;
    }
}

// Names that are not UTF-8 list with U+FFFD; their listed text leads back to
// the bytes on disk, per component, and only to a name that is unambiguous.
TEST(PathChecks, ListedTextBackToTheRealBytes) {
    TempDir dir;
    const std::string folder = dir / "d\xE9j\xE0";  // Latin-1 "déjà"
    make_dir(folder);
    touch(folder + "/caf\xE9.jpg");
    touch(folder + "/x\xFF.jpg");
    touch(folder + "/x\xFE.jpg");  // lists as the same text as x\xFF.jpg
    touch(folder + "/real\xEF\xBF\xBD.jpg");  // a name that holds U+FFFD itself
    const std::string r = "\xEF\xBF\xBD";
    // The lone bytes 0xE9 and 0xE0 are not valid UTF-8 here, and each is shown as one U+FFFD.
    const std::string listed_folder = dir / ("d" + r + "j" + r);
    // Parts are resolved separately: when the last name has no match or two matches, it keeps its
    // listed text while the folder before it still turns into real bytes. That is how the path of
    // a file not yet created can be formed.
    struct Case {
        std::string listed, real;
    } cases[] = {
        {listed_folder + "/caf" + r + ".jpg", folder + "/caf\xE9.jpg"},
        {listed_folder + "/caf" + r + ".jpg.velmor", folder + "/caf" + r + ".jpg.velmor"},  // no such name
        {listed_folder + "/x" + r + ".jpg", folder + "/x" + r + ".jpg"},               // two names list so
        {listed_folder + "/real" + r + ".jpg", folder + "/real" + r + ".jpg"},
        {listed_folder, folder},
        {dir / "plain.jpg", dir / "plain.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_bytes_of(c.listed), c.real) << lossy_utf8(c.listed);
    // Relative texts are looked up from the working folder.
    EXPECT_EQ(real_bytes_of("no-such-" + r), "no-such-" + r);
}

}  // namespace
}  // namespace vel::workspace
