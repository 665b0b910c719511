// The shared record reader, exercised through a record with the shape of the
// export profile (required, optional and defaulted fields of each kind).
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json/read.h"

namespace {

using namespace vel::json;

struct Profile {
    std::string name;
    std::string format;
    // Holds 0 to 255. The error cases feed it 256 and -1 and expect both to be refused rather than
    // wrapped, and 85.0 to be refused although its value is whole.
    uint8_t quality = 0;
    std::string size_mode;
    std::optional<uint32_t> long_edge, short_edge, custom_width, custom_height;
    bool dont_enlarge = false;
    // Starts as the opposite of the default in the spec, so a test that finds false after the key
    // was left out proves that the reader wrote the default and did not just keep the member's
    // initial value.
    bool transparent = true;

    static const RecordSpec<Profile>& record_spec() {
        // The order of the entries matters: the array form fills fields by position, so moving one
        // changes what the array texts below mean. The name given here, not the C++ type's, is
        // what the messages print, as in `expected struct ExportProfile`. As a function-local
        // static the spec is built once, on first use, so the returned reference stays valid.
        static const RecordSpec<Profile> spec("ExportProfile", {
            required("name", &Profile::name),
            required("format", &Profile::format),
            required("quality", &Profile::quality),
            required("size_mode", &Profile::size_mode),
            optional("long_edge", &Profile::long_edge),
            optional("short_edge", &Profile::short_edge),
            optional("custom_width", &Profile::custom_width),
            optional("custom_height", &Profile::custom_height),
            required("dont_enlarge", &Profile::dont_enlarge),
            defaulted("transparent", &Profile::transparent, false),
        });
        return spec;
    }
};

struct Anchor {
    std::string mode;
    double logo_size = 0;
    int calls = 0;

    static const RecordSpec<Anchor>& record_spec() {
        // null_as_absent belongs to logo_size alone: a null there gives 100.0, while a null mode
        // is still a type error. The member starts at 0, so a 100.0 in a result can only come from
        // the spec.
        static const RecordSpec<Anchor> spec("AnchorStyleExport", {
            required("mode", &Anchor::mode),
            defaulted("logo_size", &Anchor::logo_size, 100.0).null_as_absent(),
        });
        return spec;
    }
};

// Geometry-style record: repeats refused, optional tail omittable in arrays.
struct Params {
    std::optional<std::string> model;
    double altitude = 0;
    std::optional<double> crop_angle;

    static const RecordSpec<Params>& record_spec() {
        // Only crop_angle is omittable, and it comes last, so an array may stop after altitude.
        // reject_duplicates turns a repeated known key into an error; without it, as in Anchor,
        // the last value wins.
        static const RecordSpec<Params> spec("Params", {
            optional("projection_model", &Params::model),
            required("altitude", &Params::altitude),
            optional("crop_angle", &Params::crop_angle).omittable(),
        }, RecordOptions{.reject_duplicates = true});
        return spec;
    }
};

struct Strict {
    std::array<float, 4> box{};
    std::string d;
    static const RecordSpec<Strict>& record_spec() {
        // With deny_unknown a key outside these two fails the read, where the other records skip
        // it.
        static const RecordSpec<Strict> spec("MarkerPath", {
            required("viewBox", &Strict::box),
            required("d", &Strict::d),
        }, RecordOptions{.deny_unknown = true});
        return spec;
    }
};

// Gives the reader's message, or "ok" when the read succeeds, so a text that should have failed
// shows up as a plain mismatch between two strings.
template <class T>
std::string read_error(const char* text) {
    auto doc = Document::parse(text);
    EXPECT_TRUE(doc) << text;
    auto r = Reader<T>::read(node_of(*doc));
    return r ? "ok" : r.error();
}

template <class T>
T read_ok(const char* text) {
    auto doc = Document::parse(text);
    EXPECT_TRUE(doc) << text;
    auto r = Reader<T>::read(node_of(*doc));
    // ASSERT_TRUE cannot be used in a function that returns a value. The failure is recorded here
    // with the text and the reader's message, and the caller goes on with a T{}, so its own checks
    // may then fail as well.
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error());
    return r ? *r : T{};
}

TEST(Reader, ObjectAndArrayForms) {
    // An optional field ends up empty in two ways: long_edge is null, the other three keys are
    // absent. The unknown key is passed over together with its nested value.
    auto p = read_ok<Profile>(
        R"({"name":"Web","format":"jpeg","quality":85,"size_mode":"long_edge","long_edge":null,)"
        R"("dont_enlarge":true,"unknown":{"anything":[1,2]}})");
    EXPECT_EQ(p.name, "Web");
    EXPECT_EQ(p.quality, 85);
    EXPECT_FALSE(p.long_edge);
    EXPECT_FALSE(p.short_edge);
    EXPECT_FALSE(p.custom_width);
    EXPECT_FALSE(p.custom_height);
    EXPECT_FALSE(p.transparent);  // the default, applied only when absent

    // Nine elements for ten fields: 800 sits seventh, which is custom_width, and the closing false
    // is the ninth, dont_enlarge. The tenth, transparent, has a default and may be left off the
    // end.
    auto a9 = read_ok<Profile>(R"(["Web","png",90,"dimensions",null,null,800,null,false])");
    EXPECT_EQ(a9.format, "png");
    EXPECT_EQ(a9.custom_width, 800u);
    EXPECT_FALSE(a9.transparent);
    auto a10 = read_ok<Profile>(R"(["Web","png",90,"dimensions",null,null,800,null,false,true])");
    EXPECT_TRUE(a10.transparent);
}

TEST(Reader, ErrorTexts) {
    // Most of these texts have several things wrong, and the expected string is the one reported
    // first. In the array cases, eight elements stop short of dont_enlarge, the required ninth
    // field, while twelve overrun the ten fields and get a different wording. 4294967296 is one
    // more than the largest u32.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"name":"a","format":"b","quality":85.0})", "invalid type: floating point `85.0`, expected u8"},
        {R"({"name":"a","format":"b","quality":256})", "invalid value: integer `256`, expected u8"},
        {R"({"name":"a","format":"b","quality":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"name":"a","format":"b","quality":1,"size_mode":"x","dont_enlarge":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"name":"a","format":"b","quality":1,"size_mode":"x","dont_enlarge":true,"long_edge":-5})",
         "invalid value: integer `-5`, expected u32"},
        {R"({"name":"a","format":"b","quality":1,"size_mode":"x","dont_enlarge":true,"long_edge":4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"name":"a","format":"b","quality":1,"size_mode":"x"})", "missing field `dont_enlarge`"},
        {R"({"Name":"a"})", "missing field `name`"},
        {R"(["a","b",1,"x",null,null,null,null])", "invalid length 8, expected struct ExportProfile with 10 elements"},
        {R"(["a","b",1,"x",null,null,null,null,true,false,1,2])",
         "invalid length 12, expected fewer elements in array"},
        {R"("x")", "invalid type: string \"x\", expected struct ExportProfile"},
        {R"(7)", "invalid type: integer `7`, expected struct ExportProfile"},
        {R"(true)", "invalid type: boolean `true`, expected struct ExportProfile"},
        {R"(null)", "invalid type: null, expected struct ExportProfile"},
        {R"({"name":[1]})", "invalid type: sequence, expected a string"},
        {R"({"name":{}})", "invalid type: map, expected a string"},
        {R"({"name":"q\"\n"  ,"format":5})", "invalid type: integer `5`, expected a string"},
        {R"({"name":1.5e300})", "invalid type: floating point `1.5e300`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Profile>(c.text), c.error) << c.text;
    // The escapes in format are read without complaint. Three required keys are then absent,
    // quality, size_mode and dont_enlarge, and the message names the first of them in spec order.
    EXPECT_EQ(read_error<Profile>(R"({"name":"a","format":"q\"\t"})"), "missing field `quality`");
}

TEST(Reader, FirstErrorOrder) {
    // Values are checked before absent keys, and members in byte order of keys.
    EXPECT_EQ(read_error<Profile>(R"({"quality":1.0})"), "invalid type: floating point `1.0`, expected u8");
    // format sorts before size_mode, so its 2 is reported although the 1 stands first in the text.
    EXPECT_EQ(read_error<Profile>(R"({"size_mode":1,"format":2})"), "invalid type: integer `2`, expected a string");
    EXPECT_EQ(read_error<Profile>(R"({"transparent":null,"dont_enlarge":null})"),
              "invalid type: null, expected a boolean");
    // In the array form the element error comes before the length error.
    EXPECT_EQ(read_error<Profile>(R"([1,"b",1,"x",null,null,null,null,true,false,1])"),
              "invalid type: integer `1`, expected a string");
}

TEST(Reader, NullAsAbsentAndDefaults) {
    EXPECT_EQ(read_ok<Anchor>(R"({"mode":"pin","logo_size":null})").logo_size, 100.0);
    EXPECT_EQ(read_ok<Anchor>(R"({"mode":"pin"})").logo_size, 100.0);
    EXPECT_EQ(read_ok<Anchor>(R"({"mode":"pin","logo_size":12})").logo_size, 12.0);
    EXPECT_EQ(read_ok<Anchor>(R"(["pin",null])").logo_size, 100.0);
    // The array ends after mode: a defaulted field at the tail may be missing altogether, with the
    // same result as the null above.
    EXPECT_EQ(read_ok<Anchor>(R"(["pin"])").logo_size, 100.0);
    EXPECT_EQ(read_error<Anchor>(R"({"mode":null})"), "invalid type: null, expected a string");
    // Keys match by exact case. MODE counts as an unknown key and is skipped, which leaves mode
    // absent.
    EXPECT_EQ(read_error<Anchor>(R"({"MODE":"pin"})"), "missing field `mode`");
}

TEST(Reader, RepeatedKeys) {
    // Both values are valid numbers, so it is the repetition alone that fails the read.
    EXPECT_EQ(read_error<Params>(R"({"altitude":1,"altitude":2})"), "duplicate field `altitude`");
    // Repeats of unknown keys are ignored like the keys themselves.
    EXPECT_EQ(read_ok<Params>(R"({"altitude":1,"x":1,"x":2})").altitude, 1.0);
    // A record that does not refuse repeats takes the last value.
    EXPECT_EQ(read_ok<Anchor>(R"({"mode":"pin","mode":"house"})").mode, "house");
}

TEST(Reader, OptionalTailInArrayForm) {
    auto p = read_ok<Params>(R"([null, 120])");
    EXPECT_EQ(p.altitude, 120.0);
    EXPECT_FALSE(p.crop_angle);
    EXPECT_EQ(read_ok<Params>(R"(["v2", 120, 5])").crop_angle, 5.0);
    // Here the array ends before altitude, which is required. The message still counts all three
    // fields, the omittable one included.
    EXPECT_EQ(read_error<Params>(R"(["v2"])"), "invalid length 1, expected struct Params with 3 elements");
    EXPECT_EQ(read_error<Params>(R"([])"), "invalid length 0, expected struct Params with 3 elements");
    // Integers are accepted as numbers; null counts as absent for optional numbers.
    auto q = read_ok<Params>(R"({"altitude":4000,"crop_angle":null})");
    EXPECT_EQ(q.altitude, 4000.0);
    EXPECT_FALSE(q.crop_angle);
    EXPECT_EQ(read_error<Params>(R"({"altitude":null})"), "invalid type: null, expected f64");
}

TEST(Reader, StrictRecords) {
    auto s = read_ok<Strict>(R"({"viewBox":[0,0,24,32],"d":"M0"})");
    EXPECT_EQ(s.box[3], 32.0f);
    EXPECT_EQ(read_error<Strict>(R"({"viewBox":[0,0,24,32],"d":"M0","x":1})"),
              "unknown field `x`, expected `viewBox` or `d`");
    // The fixed-size member needs exactly four elements. Three and five both fail, each with its
    // own wording.
    EXPECT_EQ(read_error<Strict>(R"({"viewBox":[0,0,24],"d":"M0"})"),
              "invalid length 3, expected an array of length 4");
    EXPECT_EQ(read_error<Strict>(R"({"viewBox":[0,0,24,1,2],"d":"M0"})"),
              "invalid length 5, expected fewer elements in array");
}

TEST(Reader, ListsAndMaps) {
    auto doc = Document::parse(R"({"custom:b":"/b.ttf","custom:a":"/a.ttf"})");
    ASSERT_TRUE(doc);
    using Map = std::map<std::string, std::string>;
    auto m = Reader<Map>::read(node_of(*doc));
    ASSERT_TRUE(m);
    // The map sorts its keys, so custom:a comes first although the text names custom:b before it.
    EXPECT_EQ(m->begin()->first, "custom:a");
    // Used twice: as a map it fails on the value of b, and further down the same document is read
    // as a list, where its being a map is the error.
    auto bad = Document::parse(R"({"a":"x","b":2})");
    EXPECT_EQ(Reader<Map>::read(node_of(*bad)).error(),
              "invalid type: integer `2`, expected a string");
    auto list = Document::parse(R"(["a", 1])");
    EXPECT_EQ(Reader<std::vector<std::string>>::read(node_of(*list)).error(),
              "invalid type: integer `1`, expected a string");
    EXPECT_EQ(Reader<std::vector<std::string>>::read(node_of(*bad)).error(), "invalid type: map, expected a sequence");
}

TEST(Reader, ParseAs) {
    // The record itself is complete and valid. It takes up 32 characters, the space after it is
    // allowed, and the comma at column 34, counted from one, is what gets reported. parse_as
    // starts from text, so a parse error arrives through the same result as a reader error would.
    auto r = parse_as<Strict>(R"({"viewBox":[0,0,24,32],"d":"M0"} ,)");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "trailing characters at line 1 column 34");
}

}  // namespace
