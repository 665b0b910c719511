// Which asset URLs the page may load: decoding, the grant check and links.
#include "shell/asset_scope.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace vel::shell {
namespace {

// Percent-encodes every byte outside the unreserved set, including the slash, which becomes %2F.
// The whole absolute path thus follows the host as a single segment, and resolve() must decode it
// to find the real separators.
std::string encode(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out = "asset://localhost/";
    // Reading bytes as unsigned keeps c >> 4 within 0..15 for the non-ASCII bytes of a name such
    // as été.png; a negative char would index outside kHex.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

TEST(AssetScope, GrantsLinksAndMalformedPaths) {
    test::TempDir tmp;
    const auto g = tmp.path() / "granted";
    const auto deep = tmp.path() / "deep";
    const auto out = tmp.path() / "outside";
    tmp.write("granted/direct.jpg");
    tmp.write("granted/Shot One.JPEG");
    tmp.write("granted/été.png");
    tmp.write("granted/scan.tif");
    tmp.write("granted/notes.txt");
    tmp.write("granted/sub/inner.png");
    tmp.write("deep/a/b/c.webp");
    tmp.write("outside/photo.gif");
    tmp.write("outside/secret.txt");
    // A folder with an image's name shows that the extension alone is not enough: the target must
    // be a regular file.
    std::filesystem::create_directories(g / "folder.jpg");
    // The link's name says jpg but its target is a gif, so the expected type shows which of the
    // two names decides.
    std::filesystem::create_symlink(out / "photo.gif", g / "linked.jpg");
    std::filesystem::create_symlink(out / "secret.txt", g / "evil.png");
    std::filesystem::create_symlink(out, g / "dirlink.png");
    std::filesystem::create_symlink(g / "missing.jpg", g / "dangling.jpg");

    AssetScope scope;
    // Without recursion a grant covers files directly in the folder, so sub/inner.png is refused,
    // while the recursive grant on the other folder reaches a/b/c.webp.
    scope.allow(g, false);
    scope.allow(deep, true);

    // The grant is matched against the requested path: linked.jpg is accepted though its target
    // lies outside, and that same target is refused when asked for directly. The target must still
    // be an image file, so evil.png fails. A ".." part is refused even where it leads back into
    // the granted folder, while "." is accepted. Query and fragment are dropped, and an encoded
    // NUL or an incomplete or non-hex escape is refused.
    struct Case {
        std::string url;
        bool ok;
        std::string type;
    } cases[] = {
        {encode((g / "direct.jpg").string()), true, "image/jpeg"},
        {encode((g / "direct.jpg").string()) + "?v=3#x", true, "image/jpeg"},
        {encode((g / "Shot One.JPEG").string()), true, "image/jpeg"},
        {encode((g / "été.png").string()), true, "image/png"},
        {encode((g / "scan.tif").string()), true, "image/png"},
        {encode((g / "linked.jpg").string()), true, "image/gif"},
        {"asset://localhost/" + (g / "direct.jpg").string().substr(1), false, ""},  // not absolute
        {encode((deep / "a/b/c.webp").string()), true, "image/webp"},               // recursive grant
        {encode((g / "sub/inner.png").string()), false, ""},
        {encode((g / "sub/../direct.jpg").string()), false, ""},
        {encode((g / "./direct.jpg").string()), true, "image/jpeg"},
        {encode((g / "notes.txt").string()), false, ""},
        {encode((g / "evil.png").string()), false, ""},
        {encode((g / "dirlink.png").string()), false, ""},
        {encode((g / "folder.jpg").string()), false, ""},
        {encode((g / "dangling.jpg").string()), false, ""},
        {encode((g / "absent.jpg").string()), false, ""},
        {encode((out / "photo.gif").string()), false, ""},
        {encode(g.string()), false, ""},
        {encode((g / "direct.jpg").string()) + "%00.png", false, ""},
        {encode((g / "direct.jpg").string()) + "%4", false, ""},
        {encode((g / "direct").string()) + "%zz.jpg", false, ""},
        {"file://" + (g / "direct.jpg").string(), false, ""},
        {"asset://localhost/", false, ""},
    };
    for (const auto& c : cases) {
        auto r = scope.resolve(c.url);
        EXPECT_EQ(r.ok(), c.ok) << c.url << (r.ok() ? "" : " -> " + r.error());
        // The type is read only when the result holds a value, so a wrong outcome is reported
        // above without touching a failed result.
        if (r.ok() && c.ok) {
            EXPECT_EQ(r->content_type, c.type) << c.url;
        }
    }
    // TIFF is announced as image/png, so the flag must be set too; otherwise the bytes sent would
    // not match the declared type.
    auto tif = scope.resolve(encode((g / "scan.tif").string()));
    ASSERT_TRUE(tif.ok());
    EXPECT_TRUE(tif->transcode_to_png);
    // A link is served from its target, so the file opened is the one checked.
    auto linked = scope.resolve(encode((g / "linked.jpg").string()));
    ASSERT_TRUE(linked.ok());
    // The expected side is canonicalised as well, because the temp folder's own path may run
    // through links.
    EXPECT_EQ(linked->path, std::filesystem::canonical(out / "photo.gif"));
}

TEST(AssetScope, NothingIsGrantedAtStart) {
    test::TempDir tmp;
    auto p = tmp.write("a.jpg");
    AssetScope scope;
    EXPECT_FALSE(scope.resolve(encode(p.string())).ok());
    // The folder x is never created, so the grant works only if ".." is removed from the text of
    // the path without consulting the disk.
    scope.allow(tmp.path() / "x" / "..", false);  // grants are compared lexically normalised
    EXPECT_TRUE(scope.resolve(encode(p.string())).ok());
}

}  // namespace
}  // namespace vel::shell
