// The asset library store: content identifiers, the manifest reader and
// writer, the two folders, the asset-name rule and the manifest locks.
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include "libraries/asset_store.h"
#include "libraries/bundles.h"
#include "libraries/font_library.h"
#include "libraries/logo_library.h"
#include "support.h"
#include "support/small_tmpfs.h"

namespace vel::libraries {
namespace {

using namespace testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The view's own size sets the span, so NUL bytes and bytes above 0x7f reach the hash unchanged.
std::string hash_of(std::string_view s) {
    return hash_file_bytes(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

TEST(LibraryStore, ContentHashMatchesIndependentSipHash) {
    // Reference values from the fixture script's own SipHash-1-3.
    std::string kb;
    // Builds 1024 bytes that run through every byte value four times, including NUL and the values
    // that are negative in a signed char, so sign extension or stopping at a NUL would change the
    // hash.
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 256; ++i) kb.push_back(static_cast<char>(i));
    EXPECT_EQ(hash_of("abc"), "4aa3e4b34416e6c9");
    EXPECT_EQ(hash_of(""), "bd60acb658c79e45");
    EXPECT_EQ(hash_of("abcdefg"), "513c7fe946689722");  // tail of 7 after the length block
    EXPECT_EQ(hash_of("abcdefgh"), "c1a21d009ceb0ef5");  // exactly two blocks
    EXPECT_EQ(hash_of(kb), "20f477026c51eba7");
}

TEST(LibraryStore, ManifestReaderCases) {
    struct Case {
        const char* text;
        const char* error;  // null: accepted
    };
    // An entry given as an array is read by position: id, name, filename, time. The same holds at
    // the top level, which is why the third row complains about its first element instead of about
    // the array. `added_at` and `addedAt` fill one field, so either is accepted but both together
    // count as a duplicate. Unknown keys are ignored at both levels, whatever their value.
    const Case cases[] = {
        {R"({"logos":[]})", nullptr},
        {R"({"logos":[["a","n","a.png",5]]})", nullptr},  // array form
        {R"(["logos-as-array-form-is-a-list"])", "invalid type: string \"logos-as-array-form-is-a-list\", expected a sequence"},
        {R"({})", "missing field `logos`"},
        {R"({"logos":[{"id":"a","filename":"a.png","addedAt":1}]})", "missing field `name`"},
        {R"({"logos":[{"id":"a","name":"n","filename":"a.png","added_at":1}]})", nullptr},
        {R"({"logos":[{"id":"a","name":"n","filename":"a.png","added_at":1,"addedAt":2}]})", "duplicate field `addedAt`"},
        {R"({"logos":[{"id":"a","id":"b","name":"n","filename":"a.png","addedAt":1}]})", "duplicate field `id`"},
        {R"({"logos":[{"id":"a","name":"n","filename":"a.png","addedAt":-1}]})", "invalid value"},
        {R"({"logos":[{"id":"a","name":"n","filename":"a.png","addedAt":1.5}]})", "invalid type"},
        {R"({"logos":[{"id":"a","name":7,"filename":"a.png","addedAt":1}]})", "invalid type: integer `7`, expected a string"},
        {R"({"logos":[],"logos":[]})", "duplicate field `logos`"},
        {R"({"logos":[{"id":"a","name":"n","filename":"a.png","addedAt":1,"extra":{"x":1}}],"more":0})", nullptr},
    };
    for (const Case& c : cases) {
        auto m = parse_logos_manifest(c.text);
        if (!c.error) {
            EXPECT_TRUE(m.ok()) << c.text << ": " << (m ? "" : m.error());
        } else {
            // Stops here if the text was accepted, because the next line needs a result that holds
            // an error.
            ASSERT_FALSE(m.ok()) << c.text;
            EXPECT_THAT(m.error(), HasSubstr(c.error)) << c.text;
        }
    }
    auto fonts = parse_fonts_manifest(R"({"fonts":[]})");
    ASSERT_TRUE(fonts.ok());
    // `styledNames` may be absent and then reads as false, unlike `fonts`, `logos` and the entry
    // fields, which must be present.
    EXPECT_FALSE(fonts->styled_names);
    EXPECT_THAT(parse_fonts_manifest(R"({"fonts":[{"id":"custom:a","name":"n","filename":"a.ttf","addedAt":1}]})").error(),
                HasSubstr("missing field `family`"));
}

TEST(LibraryStore, WrittenFormAndRoundTrip) {
    // The input has its keys out of order, uses the alternative time key and carries an unknown
    // field. Writing it back must give the fixed key order and `addedAt`, and drop the extra
    // field.
    auto m = parse_logos_manifest(
        R"({"logos":[{"extra":1,"added_at":7,"filename":"ab.png","name":"Ünï \"q\"\n","id":"ab"}]})");
    ASSERT_TRUE(m.ok()) << m.error();
    // Only the quotes and the newline in the name are escaped; the non-ASCII letters stay as raw
    // UTF-8. The text ends at the closing brace with no newline after it.
    EXPECT_EQ(serialize(*m),
              "{\n"
              "  \"logos\": [\n"
              "    {\n"
              "      \"id\": \"ab\",\n"
              "      \"name\": \"Ünï \\\"q\\\"\\n\",\n"
              "      \"filename\": \"ab.png\",\n"
              "      \"addedAt\": 7\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(serialize(LogosManifest{}), "{\n  \"logos\": []\n}");
    EXPECT_EQ(serialize(FontsManifest{}), "{\n  \"fonts\": [],\n  \"styledNames\": false\n}");
}

TEST(LibraryStore, FoldersAndMissingManifests) {
    testing::TempDir dir;
    testing::DataDirApp app(dir / "data");
    // Loading creates the logos folder, here together with its missing parent, but does not create
    // a manifest. A manifest that isn't there reads as an empty library.
    auto logos = load_logos_manifest(app);
    ASSERT_TRUE(logos.ok()) << logos.error();
    EXPECT_TRUE(logos->logos.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "data/logos"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/logos/logos.json"));

    // Only a missing file counts as empty. A manifest that exists without its `logos` field is a
    // parse error.
    testing::write_file(dir / "data/logos/logos.json", "{}");
    EXPECT_THAT(load_logos_manifest(app).error(), StartsWith("Parse manifest: missing field `logos`"));

    // The byte 0xff can't occur in UTF-8. The text before it is a complete manifest, so the error
    // shows that the whole file is checked before parsing starts.
    testing::write_file(dir / "data/logos/logos.json", "{\"logos\":[]}\xff");
    EXPECT_EQ(load_logos_manifest(app).error(), "Read manifest: stream did not contain valid UTF-8");

    // Something other than a folder in the way.
    testing::TempDir other;
    testing::write_file(other / "logos", "x");
    testing::write_file(other / "fonts", "x");
    testing::DataDirApp blocked(other.str());
    // The two folders differ here: `logos_dir` still returns its path when a plain file is in the
    // way, so the problem surfaces only at the write, while `fonts_dir` itself fails and loading
    // passes that error on.
    EXPECT_EQ(logos_dir(blocked).value(), std::filesystem::path(other / "logos"));
    EXPECT_THAT(save_logos_manifest(blocked, {}).error(), StartsWith("Write manifest: Not a directory (os error 20)"));
    EXPECT_EQ(fonts_dir(blocked).error(), "Create fonts dir: File exists (os error 17)");
    EXPECT_EQ(load_fonts_manifest(blocked).error(), "Create fonts dir: File exists (os error 17)");
}

TEST(LibraryStore, AssetNameRule) {
    struct Case {
        const char* filename;
        const char* id;
        bool font;
        bool ok;
    };
    // A logo's filename must be its id plus a lowercase `.png`. A font's id must be `custom:` plus
    // the filename without `.ttf` or `.otf`. The shared part can't be empty or hold dots, slashes,
    // spaces or non-ASCII bytes, so `abc.png.png` fails even though its id matches, and
    // `../abc.png` can't lead out of the folder.
    const Case cases[] = {
        {"abc123.png", "abc123", false, true},
        {"ABCdef.png", "ABCdef", false, true},
        {"abc.PNG", "abc", false, false},
        {"../abc.png", "../abc", false, false},
        {"a b.png", "a b", false, false},
        {".png", "", false, false},
        {"abc", "abc", false, false},
        {"abc.png", "abd", false, false},
        {"abc.png.png", "abc.png", false, false},
        {"abc.ttf", "custom:abc", true, true},
        {"abc.otf", "custom:abc", true, true},
        {"abc.ttf", "abc", true, false},
        {"abc.png", "custom:abc", true, false},
        {"ab\xc3\xa9.ttf", "custom:ab\xc3\xa9", true, false},
    };
    for (const Case& c : cases) {
        // The display names are left empty on purpose: rows that expect true show that the rule
        // looks only at id and filename.
        const bool got = c.font ? valid_font_name(FontEntry{c.id, "", "", c.filename, 0})
                                : valid_logo_name(LogoEntry{c.id, "", c.filename, 0});
        EXPECT_EQ(got, c.ok) << c.filename << " / " << c.id;
    }
}

TEST(LibraryStore, QuotedLiteral) {
    EXPECT_EQ(quoted_literal("../evil.png"), "\"../evil.png\"");
    EXPECT_EQ(quoted_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The explicit length of 11 keeps the final NUL in the string; built from the literal alone,
    // it would end after `z`.
    EXPECT_EQ(quoted_literal(std::string("n\n r\r t\t z\0", 11)), "\"n\\n r\\r t\\t z\\0\"");
    EXPECT_EQ(quoted_literal("bell\x07 del\x7f nbsp\xc2\xa0 é"), "\"bell\\u{7} del\\u{7f} nbsp\\u{a0} é\"");
    EXPECT_EQ(quoted_literal("\xe2\x80\x8b"), "\"\\u{200b}\"");  // zero-width space (format)
}

TEST(LibraryStore, ConcurrentAddsKeepEveryEntry) {
    // A picker task and inline commands can add at the same time; the lock
    // around load-change-save must not let one save drop another's entry.
    testing::TempDir dir;
    testing::DataDirApp app(dir / "data");
    const std::string png = testing::read_file(testing::fixture("assets/logo.png"));
    constexpr int kEach = 12;
    auto worker = [&](int who) {
        for (int i = 0; i < kEach; ++i) {
            // Each copy gets an extra chunk after IEND so its content hash differs.
            const std::string path = dir / ("src" + std::to_string(who) + "_" + std::to_string(i) + ".png");
            // Worker 0 appends 1 to 12 bytes and worker 1 appends 13 to 24, so all 24 files differ
            // in length, across the threads as well as within one.
            std::string bytes = png + std::string(1 + who * kEach + i, 'x');
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before `add_logo` opens it.
            std::ofstream(path, std::ios::binary) << bytes;
            auto r = add_logo(app, path, "n");
            EXPECT_TRUE(r.ok()) << r.error();
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    auto m = load_logos_manifest(app);
    ASSERT_TRUE(m.ok());
    // A save based on an outdated load would drop an entry and leave fewer than 24, even though
    // every add had reported success.
    EXPECT_EQ(m->logos.size(), 2u * kEach);
}

// A write refuses what its own reader would refuse, so nothing the program
// writes can lock the library out.
TEST(LibraryStore, WritesNothingItCouldNotReadBack) {
    testing::TempDir dir;
    testing::DataDirApp app(dir / "data");
    auto logo = add_logo(app, testing::fixture("assets/logo.png"), "Mark");
    auto font = add_font(app, testing::fixture("fonts/static_bold.ttf"));
    ASSERT_TRUE(logo.ok() && font.ok());
    const std::string logos_before = testing::read_file(dir / "data/logos/logos.json");
    const std::string fonts_before = testing::read_file(dir / "data/fonts/fonts.json");

    std::string limit;
    for (std::size_t i = 0; i < kMaxNameChars; ++i) limit += "\u00e9";  // 1000 characters, 2000 bytes
    // 17 MiB is more than the 16 MiB manifest cap, so this name alone would make the file
    // unreadable if it were stored.
    const std::string huge(17u << 20, 'x');
    EXPECT_EQ(rename_logo(app, logo->id, huge).error(), "Logo name is too long (at most 1000 characters)");
    // One character past the limit, 1001 in all, is already refused.
    EXPECT_EQ(rename_logo(app, logo->id, limit + "e").error(), "Logo name is too long (at most 1000 characters)");
    EXPECT_EQ(rename_font(app, font->id, huge).error(), "Font name is too long (at most 1000 characters)");
    EXPECT_EQ(add_logo(app, testing::fixture("assets/rotated.png"), huge).error(),
              "Logo name is too long (at most 1000 characters)");
    // Comparing whole files shows that the refused calls left both manifests byte for byte as they
    // were.
    EXPECT_EQ(testing::read_file(dir / "data/logos/logos.json"), logos_before);
    EXPECT_EQ(testing::read_file(dir / "data/fonts/fonts.json"), fonts_before);
    // Exactly 1000 characters are accepted although they take 2000 bytes, so the limit counts
    // characters.
    EXPECT_EQ(rename_logo(app, logo->id, limit).value().name, limit);

    // However the entries got there, a manifest past the read cap is not written.
    auto m = load_logos_manifest(app).value();
    const std::string after_rename = testing::read_file(dir / "data/logos/logos.json");
    while (m.logos.size() < 20000) m.logos.push_back(m.logos.front());
    // Each of the 20000 copies carries the 2000-byte name, about 40 million bytes in total, well
    // past the cap of 16777216.
    EXPECT_EQ(save_logos_manifest(app, m).error(),
              "Write manifest: the manifest would be larger than 16777216 bytes, more than can be read back");
    EXPECT_EQ(testing::read_file(dir / "data/logos/logos.json"), after_rename);
    EXPECT_EQ(list_logos(app).value().size(), 1u);
    EXPECT_TRUE(list_fonts(app).ok());
}

// A data folder on a full disk: a failed add or import leaves no asset file
// without an entry, and listing still answers from what it read.
TEST(LibraryStore, FullDataFolderLeavesNoOrphans) {
    vel::test::SmallTmpfs fs(64 << 10);
    if (!fs.available()) GTEST_SKIP() << fs.why();
    testing::DataDirApp app(fs.str());
    ASSERT_TRUE(list_logos(app).ok());
    // The logos folder and its manifest must exist before the disk is filled, since nothing new
    // could be written afterwards.
    ASSERT_TRUE(save_logos_manifest(app, {}).ok());
    // Written before display names carried the style, so listing wants to save.
    std::filesystem::create_directories(fs.file("fonts"));
    testing::write_file(fs.file("fonts/fonts.json"), R"({"fonts":[]})");
    // Lists every file in the folder, so a leftover temporary file would show up too. Sorting is
    // needed because directory iteration has no fixed order.
    auto files_in = [&](const std::string& sub) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(fs.file(sub))) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> only_logos{"logos.json"}, only_fonts{"fonts.json"};
    ASSERT_TRUE(fs.fill());
    const std::string full = "No space left on device (os error 28)";
    // Listing succeeds although the save it wants can't go through, and the next check shows that
    // the failed save didn't truncate the old manifest.
    EXPECT_EQ(list_fonts(app).value().size(), 0u);
    EXPECT_EQ(testing::read_file(fs.file("fonts/fonts.json")), R"({"fonts":[]})");
    // The asset file is written before the manifest, so on a full disk the error names the asset
    // step.
    EXPECT_EQ(add_font(app, testing::fixture("fonts/static_bold.ttf")).error(), "Write font: " + full);
    EXPECT_EQ(add_logo(app, testing::fixture("assets/logo.png"), "L").error(), "Write logo file: " + full);
    EXPECT_EQ(files_in("fonts"), only_fonts);
    EXPECT_EQ(files_in("logos"), only_logos);

    // Room for the asset file but not for the manifest after it.
    const std::string filler = fs.file(".filler");
    // Shrinking the filler by 4096 bytes frees just enough for one small asset file.
    ASSERT_EQ(::truncate(filler.c_str(), off_t(std::filesystem::file_size(filler) - 4096)), 0);
    EXPECT_EQ(add_font(app, testing::fixture("fonts/static_bold.ttf")).error(), "Write manifest: " + full);
    // Reaching the manifest step again shows that the failed font add gave its space back; a font
    // file left behind would make this fail at `Write logo file` instead.
    EXPECT_EQ(add_logo(app, testing::fixture("assets/logo.png"), "L").error(), "Write manifest: " + full);
    EXPECT_EQ(import_library_assets(app, testing::fixture("bundles/stored.zip"), true, true).error(),
              "Write manifest: " + full);
    EXPECT_EQ(files_in("fonts"), only_fonts);
    EXPECT_EQ(files_in("logos"), only_logos);
    EXPECT_TRUE(list_logos(app).value().empty());
}

}  // namespace
}  // namespace vel::libraries
