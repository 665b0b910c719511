// The library commands through the headless harness, checked against
// independent tools: Python's SipHash of the fixture script, json, zipfile and
// base64, and unzip.
#include <sys/stat.h>

#include <ctime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "support.h"

namespace vel::libraries {
namespace {

using json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::fixture;
using testing::quoted;
using testing::read_file;
using testing::shell_output;
using testing::write_file;

// Start of the refusal for a bad asset name. The tests append the quoted file name and ". Nothing
// was imported from it."
const std::string kRefuse = "This library file was not made by Velmorant or is damaged: it lists an asset named ";

// One user's environment: a fresh data folder for the harness.
class Library {
public:
    // data_ is built from home_, so home_ has to stay declared before it: members are initialized
    // in declaration order.
    Library() : data_(home_ / "data") {}
    std::string data_dir() const { return data_ + "/" + std::string(shell::app_identifier()); }
    std::string logos() const { return data_dir() + "/logos"; }
    std::string fonts() const { return data_dir() + "/fonts"; }
    std::string tmp(const std::string& name) const { return home_ / name; }

    // The final answer line; `dialog` scripts the file dialog.
    json call(const std::string& name, const json& args = json::object(), const std::string& dialog = "",
              std::string* err = nullptr) const {
        // The variables are set on the command line of one process. Calls on the same Library
        // therefore share nothing but the files under home_, and two Library objects do not see
        // each other's data.
        std::string env = "XDG_DATA_HOME=" + quoted(data_) + " XDG_CACHE_HOME=" + quoted(home_ / "cache") + " ";
        if (!dialog.empty()) env += "VELMORANT_TEST_DIALOG=" + quoted(dialog) + " ";
        // Standard error goes to a file, overwritten by the next call, so that log lines cannot
        // mix with the answer on standard output.
        const std::string errfile = home_ / "stderr.txt";
        std::string out = shell_output(env + std::string(VELMORANT_BIN_DIR) + "/velmorant-invoke " + name + " " +
                                       quoted(args.dump()) + " 2>" + quoted(errfile));
        if (err) *err = read_file(errfile);
        // The last line of the output is the answer. From "note\n{...}\n" the final newline is
        // dropped, rfind then finds the one after "note", and parsing starts behind it. With a
        // single line there is no newline left and parsing starts at 0. Text that is not JSON
        // gives a discarded value instead of an exception from the parser.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        const size_t start = out.rfind('\n');
        return json::parse(out.substr(start == std::string::npos ? 0 : start + 1), nullptr, false);
    }
    json ok(const std::string& name, const json& args = json::object(), const std::string& dialog = "") const {
        json r = call(name, args, dialog);
        // EXPECT and not ASSERT, since a fatal assertion needs a function returning void. A failed
        // command is reported with its arguments and full answer, and the test goes on with
        // whatever value is there.
        EXPECT_EQ(r["ok"], true) << name << " " << args.dump() << " -> " << r.dump();
        return r["value"];
    }
    std::string error(const std::string& name, const json& args = json::object()) const {
        json r = call(name, args);
        EXPECT_EQ(r["ok"], false) << name << " " << args.dump() << " -> " << r.dump();
        // An error that is not a string comes back as "", so a comparison with the expected
        // message fails instead of throwing.
        return r["error"].is_string() ? r["error"].get<std::string>() : "";
    }

    // Puts a fixture's bytes under a chosen file name, for tests where the name or extension of
    // the source matters.
    std::string copy_in(const std::string& from, const std::string& name) const {
        write_file(tmp(name), read_file(from));
        return tmp(name);
    }

private:
    testing::TempDir home_;
    std::string data_;
};

// Runs the code in a separate interpreter and drops the newline that print adds, so results
// compare directly with strings.
std::string python(const std::string& code) {
    std::string out = shell_output("/usr/bin/python3 -c " + quoted(code));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string independent_id(const std::string& path) {
    // The script's folder goes first on sys.path so that make_fixtures can be imported. Paths pass
    // through json(...).dump(), whose quoted and escaped form also reads as a Python string
    // literal.
    const std::string dir = std::filesystem::path(VEL_FIXTURE_SCRIPT).parent_path().string();
    return python("import sys; sys.path.insert(0, " + json(dir).dump() + "); import make_fixtures as m; print(m.content_id(open(" +
                  json(path).dump() + ", 'rb').read()))");
}

std::string base64_file(const std::string& path) {
    return python("import base64; print(base64.b64encode(open(" + json(path).dump() + ", 'rb').read()).decode())");
}

TEST(LibraryInvoke, AddLogoIdentifiesStoresAndDeduplicates) {
    Library lib;
    const std::string src = lib.copy_in(fixture("assets/logo.png"), "Brand Mark.png");
    const std::string id = independent_id(src);
    // Stops the test if Python gave no proper id; otherwise the comparisons below would run
    // against an empty or partial string.
    ASSERT_EQ(id.size(), 16u);
    const json entry = lib.ok("add_logo", {{"sourcePath", src}, {"displayName", "  Brand "}});
    EXPECT_EQ(entry["id"], id);
    EXPECT_EQ(entry["name"], "  Brand ");  // stored as given
    EXPECT_EQ(entry["filename"], id + ".png");
    // The time is in whole seconds since the epoch; five seconds of slack cover a slow process
    // start.
    EXPECT_NEAR(entry["addedAt"].get<double>(), static_cast<double>(std::time(nullptr)), 5);
    // The json alias is ordered_json, which keeps keys as they were parsed, so this checks the
    // order of the fields as well as their names.
    std::vector<std::string> keys;
    for (const auto& [k, v] : entry.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "filename", "addedAt"}));
    const std::string stored = lib.logos() + "/" + id + ".png";
    // Compared inside EXPECT_TRUE, so a mismatch does not print the binary contents into the log.
    EXPECT_TRUE(read_file(stored) == read_file(src));

    // The manifest is exactly what Python writes for the same document.
    const std::string manifest = lib.logos() + "/logos.json";
    // Python reads the manifest and writes it back with two spaces of indent and non-ASCII text
    // unescaped. Equality fixes the layout, the escaping and the absence of a final newline.
    EXPECT_EQ(read_file(manifest),
              python("import json,sys; d=json.load(open(" + json(manifest).dump() +
                     ", encoding='utf-8')); sys.stdout.write(json.dumps(d, indent=2, ensure_ascii=False))"));

    // The same bytes again, from another path and name: nothing changes.
    struct stat before, after;
    ASSERT_EQ(::stat(stored.c_str(), &before), 0);
    const std::string manifest_text = read_file(manifest);
    // The copy has another path, another stem and an upper-case extension, yet the answer is the
    // first entry with its first name: the content decides, and "Other" is dropped.
    const json again = lib.ok("add_logo", {{"sourcePath", lib.copy_in(src, "LOGO.PNG")}, {"displayName", "Other"}});
    EXPECT_EQ(again, entry);
    ASSERT_EQ(::stat(stored.c_str(), &after), 0);
    // An unchanged modification time shows that the stored file was not even rewritten with equal
    // bytes.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(read_file(manifest), manifest_text);

    // A stored file that went missing is written again under the same entry.
    std::filesystem::remove(stored);
    // The entry still exists while its file does not. Adding the source again restores the file,
    // keeps the old name instead of "x", and must not add a second entry, which the listing at the
    // end confirms.
    EXPECT_EQ(lib.ok("add_logo", {{"sourcePath", src}, {"displayName", "x"}}), entry);
    EXPECT_TRUE(read_file(stored) == read_file(src));
    EXPECT_EQ(lib.ok("list_logos"), json::array({entry}));
}

TEST(LibraryInvoke, LogoRefusals) {
    Library lib;
    // Three sources that fail for different reasons: a .png name with text inside, a real PNG
    // without an extension, and a .jpg. The extension has to be right and the content has to be
    // readable.
    write_file(lib.tmp("text.png"), "not an image");
    write_file(lib.tmp("noext"), read_file(fixture("assets/logo.png")));
    write_file(lib.tmp("logo.jpg"), "\xff\xd8\xff");
    std::string err;
    const json r = lib.call("add_logo", {{"sourcePath", lib.tmp("text.png")}, {"displayName", "x"}}, "", &err);
    EXPECT_EQ(r["error"], "This file can't be read as an image. Save it as PNG and add it again.");
    // The user sees the plain sentence, while the log on standard error gets its own line about
    // the rejected file.
    EXPECT_THAT(err, HasSubstr("[Logos] Rejected logo file: "));
    EXPECT_EQ(lib.error("add_logo", {{"sourcePath", lib.tmp("logo.jpg")}, {"displayName", "x"}}),
              "Unsupported logo format: .jpg (PNG only)");
    // A name without an extension is reported as a bare dot, the same message with nothing after
    // the dot.
    EXPECT_EQ(lib.error("add_logo", {{"sourcePath", lib.tmp("noext")}, {"displayName", "x"}}),
              "Unsupported logo format: . (PNG only)");
    EXPECT_EQ(lib.error("add_logo", {{"sourcePath", lib.tmp("gone.png")}, {"displayName", "x"}}),
              "Source not found: " + lib.tmp("gone.png"));
    // Refused adds leave no manifest behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/logos.json"));
    EXPECT_EQ(lib.error("delete_logo", {{"id", "nope"}}), "Logo not found: nope");
    EXPECT_EQ(lib.error("get_logo_path", {{"id", "nope"}}), "Logo not found: nope");
}

TEST(LibraryInvoke, LogoCommands) {
    Library lib;
    const std::string rotated = fixture("assets/rotated.png");
    // An empty display name is accepted when adding, whereas the rename below refuses a blank one.
    const json e = lib.ok("add_logo", {{"sourcePath", rotated}, {"displayName", ""}});
    const std::string id = e["id"];
    const std::string path = lib.logos() + "/" + id + ".png";
    EXPECT_EQ(lib.ok("get_logo_path", {{"id", id}}), path);
    EXPECT_EQ(lib.ok("get_logo_data_url", {{"id", id}}), "data:image/png;base64," + base64_file(rotated));
    // EXIF orientation 6: the preview reports the turned size, the data URL the file.
    const json preview = lib.ok("get_logo_preview", {{"id", id}});
    // Comparing the dumps instead of the values also fixes the order of the three fields.
    EXPECT_EQ(preview.dump(), json::parse("{\"data_url\":\"data:image/png;base64," + base64_file(rotated) +
                                          "\",\"width\":2,\"height\":4}")
                                  .dump());

    // U+3000, the ideographic space, counts as blank here, so trimming is not limited to ASCII
    // spaces.
    EXPECT_EQ(lib.error("rename_logo", {{"id", id}, {"newName", " \u3000 "}}), "Logo name cannot be empty");
    json renamed = e;
    renamed["name"] = "Word";
    // The no-break space and the tab are trimmed from a new name. add_logo, by contrast, stores
    // the name with its spaces.
    EXPECT_EQ(lib.ok("rename_logo", {{"id", id}, {"newName", "\u00a0 Word\t"}}), renamed);

    std::filesystem::remove(path);
    // With the stored file gone, reading commands fail, but the entry stays listed and can still
    // be deleted. Otherwise a user could not get rid of it.
    EXPECT_THAT(lib.error("get_logo_preview", {{"id", id}}), StartsWith("Read logo: No such file or directory"));
    EXPECT_EQ(lib.ok("list_logos"), json::array({renamed}));
    EXPECT_EQ(lib.ok("delete_logo", {{"id", id}}), nullptr);  // file already gone
    EXPECT_EQ(lib.ok("list_logos"), json::array());

    // Pickers: cancelled, then a chosen file named by its stem.
    EXPECT_EQ(lib.ok("pick_and_add_logo", json::object(), "cancel"), nullptr);
    // Only the last extension is removed from the picked file's name: "Team.Crest.png" becomes
    // "Team.Crest".
    const std::string picked = lib.copy_in(fixture("assets/logo.png"), "Team.Crest.png");
    EXPECT_EQ(lib.ok("pick_and_add_logo", json::object(), picked)["name"], "Team.Crest");
}

TEST(LibraryInvoke, HandEditedFileNamesNeverLeaveTheFolder) {
    Library lib;
    lib.ok("list_logos");
    lib.ok("list_fonts");
    // The file lies one level above both asset folders, so "../victim.png" would reach it from
    // logos and from fonts alike.
    write_file(lib.data_dir() + "/victim.png", "keep me");
    write_file(lib.logos() + "/logos.json",
               R"({"logos":[{"id":"abc","name":"x","filename":"../victim.png","addedAt":1}]})");
    write_file(lib.fonts() + "/fonts.json",
               R"({"fonts":[{"id":"custom:abc","name":"x","family":"x","filename":"../victim.png","addedAt":1}],"styledNames":true})");
    // An entry whose file name leads out of the folder is answered as if it did not exist, for
    // deleting and for reading. The content check at the end shows that no delete got through.
    EXPECT_EQ(lib.error("delete_logo", {{"id", "abc"}}), "Logo not found: abc");
    EXPECT_EQ(lib.error("get_logo_data_url", {{"id", "abc"}}), "Logo not found: abc");
    EXPECT_EQ(lib.error("delete_font", {{"id", "custom:abc"}}), "Font not found: custom:abc");
    EXPECT_EQ(lib.error("get_font_data_url", {{"id", "custom:abc"}}), "Font not found: custom:abc");
    EXPECT_EQ(read_file(lib.data_dir() + "/victim.png"), "keep me");
}

TEST(LibraryInvoke, FontNamesAndFiles) {
    Library lib;
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    struct Case {
        std::string source, family, name;
    };
    // The sources cover a style taken into the display name, a typographic family, a font with Mac
    // records alone and a variable font.
    const Case cases[] = {
        {dejavu + "DejaVuSans-Bold.ttf", "DejaVu Sans", "DejaVu Sans Bold"},
        {dejavu + "DejaVuSansCondensed-Oblique.ttf", "DejaVu Sans", "DejaVu Sans Condensed Oblique"},
        {fixture("fonts/Mac-Only_Names.ttf"), "Mac Only Names", "Mac Only Names"},
        {fixture("fonts/variable.ttf"), "Vel Var", "Vel Var"},
    };
    for (const Case& c : cases) {
        const json e = lib.ok("add_font", {{"sourcePath", c.source}});
        EXPECT_EQ(e["family"], c.family) << c.source;
        EXPECT_EQ(e["name"], c.name) << c.source;
        const std::string id = e["id"];
        // A font id is "custom:" plus the same kind of content id that logos use.
        EXPECT_EQ(id, "custom:" + independent_id(c.source));
        // substr(7) skips the seven characters of "custom:", so the prefix belongs to the id and
        // not to the file name.
        EXPECT_EQ(e["filename"], id.substr(7) + ".ttf");
        EXPECT_EQ(lib.ok("get_font_data_url", {{"id", id}}), "data:font/ttf;base64," + base64_file(c.source));
        EXPECT_EQ(lib.ok("get_font_path", {{"id", id}}), lib.fonts() + "/" + id.substr(7) + ".ttf");
    }
    // Not a font: stored anyway, named from the file name, served as OpenType.
    write_file(lib.tmp("Brand-Sans_Condensed.OTF"), "no font here");
    // The upper-case extension is accepted, and hyphen and underscore turn into spaces in the
    // derived name.
    const json odd = lib.ok("add_font", {{"sourcePath", lib.tmp("Brand-Sans_Condensed.OTF")}});
    EXPECT_EQ(odd["family"], "Brand Sans Condensed");
    EXPECT_EQ(odd["name"], "Brand Sans Condensed");
    EXPECT_THAT(lib.ok("get_font_data_url", {{"id", odd["id"]}}).get<std::string>(), StartsWith("data:font/otf;base64,"));

    // Existence is checked before the format. The same path first gives "not found" and, once the
    // file has been written, the format error.
    EXPECT_EQ(lib.error("add_font", {{"sourcePath", lib.tmp("x.woff")}}), "Source font not found: " + lib.tmp("x.woff"));
    write_file(lib.tmp("x.woff"), "w");
    EXPECT_EQ(lib.error("add_font", {{"sourcePath", lib.tmp("x.woff")}}),
              "Unsupported font format: .woff (only TTF and OTF are allowed)");
    EXPECT_EQ(lib.error("rename_font", {{"id", odd["id"]}, {"newName", "  "}}), "Font name cannot be empty");
    EXPECT_EQ(lib.ok("pick_and_add_font", json::object(), "cancel"), nullptr);

    // Same bytes as .ttf and .otf: two entries, one id; a delete takes the first.
    const std::string a_ttf = lib.copy_in(fixture("fonts/static_bold.ttf"), "a.ttf");
    const std::string a_otf = lib.copy_in(fixture("fonts/static_bold.ttf"), "a.otf");
    const json t = lib.ok("add_font", {{"sourcePath", a_ttf}});
    const json o = lib.ok("pick_and_add_font", json::object(), a_otf);
    // The id depends on the bytes alone while the file name carries the extension, so equal ids go
    // with two different files.
    EXPECT_EQ(t["id"], o["id"]);
    EXPECT_NE(t["filename"], o["filename"]);
    EXPECT_EQ(lib.ok("add_font", {{"sourcePath", a_ttf}}), t);  // found by file name
    EXPECT_EQ(lib.ok("delete_font", {{"id", t["id"]}}), nullptr);
    const json listed = lib.ok("list_fonts");
    // Four table fonts, the file that is no font and two copies of static_bold make seven; the
    // delete took one, which leaves six.
    ASSERT_EQ(listed.size(), 6u);
    // The .otf entry was added last, so finding it at the back shows that the delete removed the
    // .ttf entry.
    EXPECT_EQ(listed.back()["filename"], o["filename"]);
    for (const json& f : listed) {
        // The field is optional. When present it holds one of two words, and a font that needs no
        // correction may lack it.
        if (f.contains("previewTracking")) {
            EXPECT_TRUE(f["previewTracking"] == "tighter" || f["previewTracking"] == "looser");
        }
    }
    // Index 4 follows the four table fonts, in the order they were added.
    EXPECT_FALSE(listed[4].contains("previewTracking"));  // the file that is no font
}

TEST(LibraryInvoke, ListFontsStylesOldNamesOnce) {
    Library lib;
    lib.ok("list_fonts");
    // Both fonts have the family "Vel Lib" but a style of their own, which makes a styled name
    // differ from the family name in the manifest. The file for dddd is deliberately not written.
    const std::string bold = read_file(fixture("fonts/static_bold.ttf"));
    const std::string italic = read_file(fixture("fonts/regular_italic.ttf"));
    write_file(lib.fonts() + "/aaaa.ttf", bold);
    write_file(lib.fonts() + "/bbbb.ttf", italic);
    write_file(lib.fonts() + "/cccc.ttf", "no names here");
    // Written before display names carried the style: no styledNames.
    write_file(lib.fonts() + "/fonts.json", R"({"fonts":[
        {"id":"custom:aaaa","name":"Vel Lib","family":"Vel Lib","filename":"aaaa.ttf","addedAt":1},
        {"id":"custom:bbbb","name":"Mine","family":"Vel Lib","filename":"bbbb.ttf","addedAt":2},
        {"id":"custom:cccc","name":"X","family":"X","filename":"cccc.ttf","addedAt":3},
        {"id":"custom:dddd","name":"Gone","family":"Gone","filename":"dddd.ttf","added_at":4}]})");
    // This listing does the conversion. Names equal to their family are redone from the stored
    // file, "Vel Lib" becoming "Vel Lib Bold", while "Mine" differs from its family and is left
    // alone.
    const json listed = lib.ok("list_fonts");
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0]["name"], "Vel Lib Bold");
    EXPECT_EQ(listed[1]["name"], "Mine");  // renamed by the user: kept
    EXPECT_EQ(listed[2]["name"], "cccc");  // no records: the stored file's stem
    EXPECT_EQ(listed[3]["name"], "Gone");  // file missing: left as it was
    // The old key added_at is still understood when reading, and the answer uses addedAt.
    EXPECT_EQ(listed[3]["addedAt"], 4);
    // Listing also saved the result: the manifest now carries the flag, and the old key has been
    // replaced by the new one.
    const json stored = json::parse(read_file(lib.fonts() + "/fonts.json"));
    EXPECT_EQ(stored["styledNames"], true);
    EXPECT_EQ(stored["fonts"][3].contains("added_at"), false);
    // Once styled, a rename back to the family stays.
    lib.ok("rename_font", {{"id", "custom:aaaa"}, {"newName", "Vel Lib"}});
    // The name equals the family again, the very state that was converted before. The stored flag
    // is what keeps this second listing from changing it.
    EXPECT_EQ(lib.ok("list_fonts")[0]["name"], "Vel Lib");
}

// ---- bundles ------------------------------------------------------------------

json zip_listing(const std::string& path) {
    // Each row holds name, compression method, date parts and content. Decoding as Latin-1 maps
    // one byte to one character, so binary entries survive the trip through JSON.
    return json::parse(python("import json, zipfile; z = zipfile.ZipFile(" + json(path).dump() +
                              "); print(json.dumps([[i.filename, i.compress_type, list(i.date_time), "
                              "z.read(i.filename).decode('latin-1')] for i in z.infolist()]))"));
}

TEST(LibraryInvoke, ExportWritesTheLayout) {
    Library lib;
    const json logo = lib.ok("add_logo", {{"sourcePath", fixture("assets/logo.png")}, {"displayName", "L"}});
    const json logo2 = lib.ok("add_logo", {{"sourcePath", fixture("assets/rotated.png")}, {"displayName", "R"}});
    const json font = lib.ok("add_font", {{"sourcePath", fixture("fonts/static_bold.ttf")}});
    const std::string out = lib.tmp("bundle.zip");
    // Taken before and after the export, so the time stamp can be checked against a window instead
    // of an exact second.
    const std::time_t start = std::time(nullptr);
    // Null for an id list means no selection, so all assets go in. The non-ASCII key tests how
    // library.json is encoded.
    const json args = {{"libraryJson", "{\"version\":1,\"é\":true}"}, {"onlyLogoIds", nullptr},
                       {"onlyFontIds", nullptr}, {"fileName", "Library.zip"}};
    EXPECT_EQ(lib.ok("export_library", args, out), out);
    const std::time_t end = std::time(nullptr);
    const json z = zip_listing(out);
    // Six entries: library.json, two manifests, two logos and one font.
    ASSERT_EQ(z.size(), 6u) << z.dump();
    const std::vector<std::string> names = {"library.json", "logos/logos.json",
                                            "logos/" + logo["filename"].get<std::string>(),
                                            "logos/" + logo2["filename"].get<std::string>(), "fonts/fonts.json",
                                            "fonts/" + font["filename"].get<std::string>()};
    for (size_t i = 0; i < names.size(); ++i) {
        // The order is fixed too: the library first, then each manifest followed by its files in
        // manifest order.
        EXPECT_EQ(z[i][0], names[i]);
        EXPECT_EQ(z[i][1], 8) << names[i];  // Deflate
        EXPECT_EQ(z[i][2], z[0][2]);        // one time for every entry
    }
    // The entries carry the time of the export, in UTC, to the two seconds a
    // DOS time can tell apart (however long a loaded machine takes over it).
    const json when = z[0][2];
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so the parts 2024, 3 become 124 and 2.
    // timegm then reads the fields as UTC, whatever the local time zone is.
    t.tm_year = when[0].get<int>() - 1900;
    t.tm_mon = when[1].get<int>() - 1;
    t.tm_mday = when[2].get<int>();
    t.tm_hour = when[3].get<int>();
    t.tm_min = when[4].get<int>();
    t.tm_sec = when[5].get<int>();
    const std::time_t stamped = timegm(&t);
    // An odd second is stored as the even one below it. An export that starts at second 11 may be
    // stamped 10, which the two seconds of slack allow.
    EXPECT_GE(stamped, start - 2);
    EXPECT_LE(stamped, end);
    EXPECT_EQ(z[0][3], "{\"version\":1,\"\xc3\x83\xc2\xa9\":true}");  // UTF-8 bytes, seen as Latin-1
    // Without a selection, the manifests in the bundle match the local ones byte for byte.
    EXPECT_EQ(z[1][3], read_file(lib.logos() + "/logos.json"));
    EXPECT_EQ(z[4][3], read_file(lib.fonts() + "/fonts.json"));
    EXPECT_THAT(shell_output("unzip -v " + quoted(out)), HasSubstr("Defl:N"));
    EXPECT_THAT(shell_output("unzip -tq " + quoted(out)), HasSubstr("No errors detected"));

    // A selection: one logo, no fonts.
    const std::string one = lib.tmp("one.zip");
    // An unknown id is ignored without an error. The empty font list selects nothing, unlike null,
    // which selects everything.
    lib.ok("export_library", {{"libraryJson", "{}"}, {"onlyLogoIds", {logo2["id"], "unknown"}},
                              {"onlyFontIds", json::array()}, {"fileName", "x.zip"}}, one);
    const json zo = zip_listing(one);
    // Four entries: library.json, the logo manifest, one logo and the font manifest, which is
    // written even when it lists no fonts.
    ASSERT_EQ(zo.size(), 4u) << zo.dump();
    EXPECT_EQ(json::parse(zo[1][3].get<std::string>())["logos"], json::array({logo2}));
    EXPECT_EQ(zo[2][0], "logos/" + logo2["filename"].get<std::string>());
    EXPECT_EQ(zo[3][3], "{\n  \"fonts\": [],\n  \"styledNames\": false\n}");

    // A logo whose file is gone stays listed without a file entry.
    std::filesystem::remove(lib.logos() + "/" + logo["filename"].get<std::string>());
    const std::string gone = lib.tmp("gone.zip");
    // The id lists are left out altogether, which acts like null. An empty libraryJson is accepted
    // as well.
    lib.ok("export_library", {{"libraryJson", ""}, {"fileName", "x.zip"}}, gone);
    const json zg = zip_listing(gone);
    // One less than the six above, since the missing logo file has no entry; the manifest still
    // lists both logos.
    EXPECT_EQ(zg.size(), 5u);
    EXPECT_EQ(json::parse(zg[1][3].get<std::string>())["logos"].size(), 2u);

    // A stored file larger than an import accepts stops the export rather
    // than writing a bundle no installation could read.
    const std::string big = lib.fonts() + "/" + font["filename"].get<std::string>();
    // 64 MiB plus one byte, or 67108865, is the smallest size over the limit. Growing the file
    // this way needs no data to be written.
    std::filesystem::resize_file(big, (64u << 20) + 1);
    EXPECT_EQ(lib.call("export_library", args, lib.tmp("big.zip"))["error"],
              "Bundle entry fonts/" + font["filename"].get<std::string>() + " is too large");

    // The font is still too large here. A cancel answers null all the same, so the dialog comes
    // before any asset is read.
    EXPECT_EQ(lib.ok("export_library", args, "cancel"), nullptr);
    // The target's missing folder is reported rather than the oversized font, because the output
    // is opened before the fonts are read.
    EXPECT_THAT(lib.call("export_library", args, lib.tmp("no/such/dir.zip"))["error"].get<std::string>(),
                StartsWith("Create bundle: No such file or directory"));
}

// A bundle is written beside the chosen path and takes its name only when
// complete: an export that fails midway leaves the earlier bundle byte for
// byte, and a FIFO at the path is refused instead of waited on.
TEST(LibraryInvoke, ExportReplacesAnEarlierBundleOnlyWhenComplete) {
    Library lib;
    lib.ok("add_logo", {{"sourcePath", fixture("assets/logo.png")}, {"displayName", "L"}});
    const json font = lib.ok("add_font", {{"sourcePath", fixture("fonts/static_bold.ttf")}});
    const json args = {{"libraryJson", "{\"version\":1}"}, {"fileName", "Library.zip"}};
    const std::string out = lib.tmp("bundle.zip");
    EXPECT_EQ(lib.ok("export_library", args, out), out);
    const std::string earlier = read_file(out);
    // Guards the comparisons below: two failed reads would both give an empty string and look
    // equal.
    ASSERT_GT(earlier.size(), 100u);
    // Lists the names of unfinished .part files in the folder of the chosen path. It must be empty
    // after a failure, or aborted exports would pile up there.
    auto leftovers = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(out).parent_path()))
            if (e.path().extension() == ".part") names.push_back(e.path().filename().string());
        return names;
    };

    // The font is read after library.json and the logos are in the archive.
    std::filesystem::resize_file(lib.fonts() + "/" + font["filename"].get<std::string>(), (64u << 20) + 1);
    EXPECT_EQ(lib.call("export_library", args, out)["error"],
              "Bundle entry fonts/" + font["filename"].get<std::string>() + " is too large");
    // The failure came after part of the new archive had been written, yet the old bundle is
    // intact.
    EXPECT_EQ(read_file(out), earlier);
    EXPECT_TRUE(leftovers().empty());
    // A manifest that cannot be read fails the same way.
    std::filesystem::remove(lib.fonts() + "/fonts.json");
    // A directory in place of the manifest exists but cannot be read as a file, unlike a missing
    // manifest. The error names the manifest although the font is still too large, so the manifest
    // is read first.
    std::filesystem::create_directory(lib.fonts() + "/fonts.json");
    EXPECT_THAT(lib.call("export_library", args, out)["error"].get<std::string>(), StartsWith("Read manifest: "));
    EXPECT_EQ(read_file(out), earlier);
    EXPECT_TRUE(leftovers().empty());

    const std::string fifo = lib.tmp("pipe.zip");
    // Nothing reads from this pipe, so opening it for writing in the usual way would block and
    // hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(lib.call("export_library", args, fifo)["error"], "Create bundle: Not a regular file");
    struct stat st {};
    // lstat shows that the pipe is still there: the refused export did not rename a bundle over
    // it.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(LibraryInvoke, ImportEveryMethodGivesIdenticalAssets) {
    const std::string logo = read_file(fixture("assets/logo.png"));
    const std::string font = read_file(fixture("fonts/static_bold.ttf"));
    for (const char* method : {"stored", "deflate", "bzip2", "lzma", "xz", "zstd", "deflate64"}) {
        // A fresh library per method; otherwise assets from the previous round would count as
        // already present and their extraction would go untested.
        Library lib;
        const std::string zip = fixture(std::string("bundles/") + method + ".zip");
        const json info = lib.ok("read_library_bundle", {{"zipPath", zip}});
        // library_json is handed over as the text of the entry, not as parsed JSON, hence the
        // escaped quotes. Comparing the dump also fixes the field order.
        EXPECT_EQ(info.dump(), R"({"library_json":"{\"version\":1,\"favorites\":[]}","logo_count":1,"font_count":1})")
            << method;
        EXPECT_EQ(lib.ok("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", true}}),
                  nullptr)
            << method;
        const json logos = lib.ok("list_logos");
        const json fonts = lib.ok("list_fonts");
        ASSERT_EQ(logos.size(), 1u) << method;
        ASSERT_EQ(fonts.size(), 1u) << method;
        EXPECT_EQ(logos[0]["name"], "Brand");
        // The time comes from the bundle's manifest, not from the moment of the import.
        EXPECT_EQ(logos[0]["addedAt"], 1700000000);
        EXPECT_TRUE(read_file(lib.logos() + "/" + logos[0]["filename"].get<std::string>()) == logo) << method;
        EXPECT_TRUE(read_file(lib.fonts() + "/" + fonts[0]["filename"].get<std::string>()) == font) << method;
        // A second import adds nothing.
        lib.ok("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", true}});
        // The assets are matched with the existing ones, so importing the same bundle twice is
        // harmless.
        EXPECT_EQ(lib.ok("list_logos").size(), 1u);
    }
}

// A bundle made with Python's zipfile: the given logo manifest, a valid font.
std::string make_bundle(const Library& lib, const std::string& name, const std::string& logos_json) {
    const std::string path = lib.tmp(name);
    const std::string font = fixture("fonts/static_bold.ttf");
    // The font's id is computed from its real bytes, so its entry stays valid while a test varies
    // the logo manifest.
    const std::string id = independent_id(font);
    // Besides abc.png, the logos folder gets a folder entry, a file one level deeper and a
    // symbolic link named def.png. The upper 16 bits of external_attr hold the Unix mode, where
    // 0o120000 marks a link. Tests use these to see what is counted and what is imported.
    python("import zipfile, json\n"
           "z = zipfile.ZipFile(" + json(path).dump() + ", 'w', zipfile.ZIP_DEFLATED)\n"
           "z.writestr('library.json', '{}')\n"
           "z.writestr('logos/logos.json', " + json(logos_json).dump() + ")\n"
           "z.writestr('logos/abc.png', open(" + json(fixture("assets/logo.png")).dump() + ", 'rb').read())\n"
           "z.writestr('logos/', '')\n"
           "z.writestr('logos/deeper/x.png', 'x')\n"
           "link = zipfile.ZipInfo('logos/def.png')\n"
           "link.external_attr = 0o120777 << 16\n"
           "z.writestr(link, '/etc/passwd')\n"
           "z.writestr('fonts/fonts.json', json.dumps({'fonts': [{'id': 'custom:" + id + "', 'name': 'F', "
           "'family': 'F', 'filename': '" + id + ".ttf', 'addedAt': 5}]}))\n"
           "z.writestr('fonts/" + id + ".ttf', open(" + json(font).dump() + ", 'rb').read())\n"
           "z.close()");
    return path;
}

TEST(LibraryInvoke, ImportRefusesBadNamesAndWritesNothing) {
    // This good entry comes first in the manifest, so its absence after the import proves that
    // names are checked before anything is written.
    const json valid = {{"id", "abc"}, {"name", "ok"}, {"filename", "abc.png"}, {"addedAt", 1}};
    // The bad names are, in turn: a path out of the folder, a space, an upper-case extension, a
    // stem that differs from the id ("abc" against "abd"), and a quote with a line break. Apart
    // from the fourth, stem and id agree, so the name itself is at fault.
    for (const auto& [filename, id] : std::vector<std::pair<std::string, std::string>>{
             {"../evil.png", "../evil"}, {"a b.png", "a b"}, {"x.PNG", "x"}, {"abc.png", "abd"}, {"q\"\n.png", "q\"\n"}}) {
        Library lib;
        const json bad = {{"id", id}, {"name", "bad"}, {"filename", filename}, {"addedAt", 1}};
        const std::string zip = make_bundle(lib, "bad.zip", json({{"logos", {valid, bad}}}).dump());
        json quoted_name = filename;
        std::string literal = quoted_name.dump();
        // The message shows the name quoted and escaped, so a line break appears as \n and the
        // error stays on one line. This literal spells that form out instead of relying on dump().
        if (filename.find('\n') != std::string::npos) literal = "\"q\\\"\\n.png\"";
        EXPECT_EQ(lib.error("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", true}}),
                  kRefuse + literal + ". Nothing was imported from it.");
        EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/abc.png")) << filename;
        EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/logos.json")) << filename;
        // The fonts in this bundle are valid, but one bad logo name stops them too: the import is
        // all or nothing.
        EXPECT_FALSE(std::filesystem::exists(lib.fonts() + "/fonts.json")) << filename;
        // Without logos the same bundle is fine, and only fonts come in.
        lib.ok("import_library_assets", {{"zipPath", zip}, {"importLogos", false}, {"importFonts", true}});
        EXPECT_EQ(lib.ok("list_fonts").size(), 1u);
        // Still absent: an import without logos does not create a logo manifest.
        EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/logos.json"));
    }
    // A font entry without the "custom:" prefix.
    Library lib;
    const std::string zip = lib.tmp("font.zip");
    // The bundle has nothing but a font manifest, so the refusal can come from that entry alone.
    // Its id and file stem agree; the missing prefix is the fault.
    python("import zipfile\nz = zipfile.ZipFile(" + json(zip).dump() + ", 'w')\n"
           "z.writestr('fonts/fonts.json', '{\"fonts\":[{\"id\":\"abc\",\"name\":\"n\",\"family\":\"f\","
           "\"filename\":\"abc.ttf\",\"addedAt\":1}]}')\nz.close()");
    EXPECT_EQ(lib.error("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", true}}),
              kRefuse + "\"abc.ttf\". Nothing was imported from it.");
}

TEST(LibraryInvoke, ImportMergeRules) {
    Library lib;
    const json first = {{"id", "abc"}, {"name", "first"}, {"filename", "abc.png"}, {"addedAt", 1}};
    const json twice = {{"id", "abc"}, {"name", "second"}, {"filename", "abc.png"}, {"addedAt", 2}};
    const json missing = {{"id", "def"}, {"name", "no file"}, {"filename", "def.png"}, {"addedAt", 3}};
    // The first two entries share id and file but differ in name and time, which shows which one
    // wins. The third names def.png, which make_bundle writes as a link.
    const std::string zip = make_bundle(lib, "merge.zip", json({{"logos", {first, twice, missing}}}).dump());
    const json info = lib.ok("read_library_bundle", {{"zipPath", zip}});
    EXPECT_EQ(info["library_json"], "{}");
    // abc.png and deeper/x.png; not the folder, the link or the manifest.
    EXPECT_EQ(info["logo_count"], 2);
    EXPECT_EQ(info["font_count"], 1);
    lib.ok("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", false}});
    // Comparing with the whole first entry shows that its name and time were kept and the
    // duplicate was dropped.
    EXPECT_EQ(lib.ok("list_logos"), json::array({first}));  // def.png is only a link: skipped
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/def.png"));
    // Fonts were not requested, so their manifest is not created although the bundle holds a valid
    // font.
    EXPECT_FALSE(std::filesystem::exists(lib.fonts() + "/fonts.json"));

    // A logo manifest that is not JSON imports no logos, yet saves the local one.
    Library other;
    const std::string broken = make_bundle(other, "broken.zip", "{not json");
    other.ok("import_library_assets", {{"zipPath", broken}, {"importLogos", true}, {"importFonts", true}});
    // The import goes on after the unreadable manifest: the logo list is saved empty, and the font
    // from the same bundle still arrives.
    EXPECT_EQ(read_file(other.logos() + "/logos.json"), "{\n  \"logos\": []\n}");
    EXPECT_EQ(other.ok("list_fonts").size(), 1u);
}

TEST(LibraryInvoke, ImportFailures) {
    Library lib;
    write_file(lib.tmp("text.zip"), "plain text, no archive\n");
    const std::string read_err = lib.error("read_library_bundle", {{"zipPath", lib.tmp("text.zip")}});
    EXPECT_THAT(read_err, StartsWith("Not a valid bundle: "));
    const std::string import_err = lib.error(
        "import_library_assets", {{"zipPath", lib.tmp("text.zip")}, {"importLogos", true}, {"importFonts", true}});
    // Both commands report the same cause; reading a bundle puts "Not a valid bundle: " in front
    // of it and importing does not.
    EXPECT_EQ("Not a valid bundle: " + import_err, read_err);
    // A missing file is told apart from a damaged one, and here both commands use the same text.
    EXPECT_EQ(lib.error("read_library_bundle", {{"zipPath", lib.tmp("none.zip")}}),
              "Open bundle: No such file or directory (os error 2)");
    EXPECT_EQ(lib.error("import_library_assets", {{"zipPath", lib.tmp("none.zip")}, {"importLogos", true},
                                                   {"importFonts", true}}),
              "Open bundle: No such file or directory (os error 2)");

    // A zip bomb behind a valid name: refused, nothing written.
    EXPECT_EQ(lib.error("import_library_assets",
                        {{"zipPath", fixture("bundles/bomb.zip")}, {"importLogos", true}, {"importFonts", true}}),
              "Bundle entry logos/0123456789abcdef.png is too large");
    // Neither the manifest nor a partly written logo may remain after the refusal.
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/logos.json"));
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/0123456789abcdef.png"));
    // Headers that understate the size change nothing: the cap holds while reading.
    EXPECT_NE(lib.call("import_library_assets", {{"zipPath", fixture("bundles/bomb-lying.zip")}, {"importLogos", true},
                                                 {"importFonts", true}})["ok"],
              true);
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/logos.json"));
    EXPECT_FALSE(std::filesystem::exists(lib.logos() + "/0123456789abcdef.png"));
    EXPECT_EQ(lib.ok("pick_library_bundle", json::object(), "cancel"), nullptr);
    // The picker returns the chosen path without opening it: text.zip is no archive and is still
    // accepted. Errors come later, from reading or importing.
    EXPECT_EQ(lib.ok("pick_library_bundle", json::object(), lib.tmp("text.zip")), lib.tmp("text.zip"));
}

TEST(LibraryInvoke, ExportedBundleImportsElsewhere) {
    // Two libraries with separate data folders stand in for two installations; the zip file is all
    // that passes between them.
    Library from, to;
    from.ok("add_logo", {{"sourcePath", fixture("assets/logo.png")}, {"displayName", "L"}});
    from.ok("add_font", {{"sourcePath", fixture("fonts/typographic.ttf")}});
    const std::string zip = from.tmp("b.zip");
    from.ok("export_library", {{"libraryJson", "{\"version\":1}"}, {"fileName", "b.zip"}}, zip);
    to.ok("import_library_assets", {{"zipPath", zip}, {"importLogos", true}, {"importFonts", true}});
    // Equal listings mean that ids, names, file names and times survive the round trip.
    EXPECT_EQ(to.ok("list_logos"), from.ok("list_logos"));
    EXPECT_EQ(to.ok("list_fonts"), from.ok("list_fonts"));
    // Equal bytes go further than equal listings: field order, indentation and the styledNames
    // flag match as well.
    EXPECT_EQ(read_file(to.fonts() + "/fonts.json"), read_file(from.fonts() + "/fonts.json"));
}

}  // namespace
}  // namespace vel::libraries
