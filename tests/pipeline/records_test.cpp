// Reading the export records from request JSON: defaults, optional fields, the
// array form and the reader's error texts.
#include <gtest/gtest.h>

#include "json/document.h"
#include "scene/image_records.h"
#include "scene/style_records.h"
#include "scene/warning_details.h"

namespace {

using namespace vel;
using namespace vel::scene;

// The parsed document is local and is gone when this returns, so a record must own what it keeps:
// the tests below read strings such as font_id from the result afterwards. The caller names R,
// because it can't be deduced from the text.
template <class R>
Result<R> read(const char* text) {
    auto doc = json::Document::parse(text);
    EXPECT_TRUE(doc.ok()) << text;
    return R::deserialize(json::node_of(*doc));
}

// Gives the reader's message for a text that must be refused. If the text is read after all, the
// marker "<read>" stands in for the message, so error() isn't asked of a successful result and the
// mismatch shows up in the caller's comparison as well.
template <class R>
std::string error_of(const char* text) {
    auto r = read<R>(text);
    EXPECT_FALSE(r.ok()) << text;
    return r.ok() ? std::string("<read>") : r.error();
}

// The object form leaves sizes out in both permitted ways: long_edge is an explicit null, while
// the other three sizes are absent. The key transparent is absent too, so its default shows.
constexpr const char* kProfile =
    R"({"name":"Export","format":"jpeg","quality":90,"size_mode":"long_edge","long_edge":null,"dont_enlarge":true})";

TEST(ExportRecords, ProfileDefaultsAndOptionalSizes) {
    auto p = read<ExportProfile>(kProfile);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_FALSE(p->long_edge || p->short_edge || p->custom_width || p->custom_height);
    EXPECT_FALSE(p->transparent);
    EXPECT_EQ(p->quality, 90);

    // In the array form the position decides the field: the seventh element, 640, lands in
    // custom_width, with nulls holding the places of the unset sizes before it. Nine of the ten
    // elements are given and the missing last one, transparent, falls back to false. Dropping one
    // more is an error, as the first case of ReaderErrors shows.
    auto arr = read<ExportProfile>(R"(["P","png",80,"dimensions",null,null,640,null,false])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    EXPECT_EQ(arr->custom_width, 640u);
    EXPECT_FALSE(arr->transparent);
    EXPECT_TRUE(arr->is_png());
}

// The messages are compared as whole strings, so a change in wording, in quoting or in which fault
// is reported first fails here.
TEST(ExportRecords, ReaderErrors) {
    struct Case {
        std::string got, want;
    };
    // Each got is computed while this table is built, before the first comparison. The quality
    // cases mark the limits of u8: 85.0 is refused for its type although it is a whole number, and
    // 256 and -1 are refused for their value, just outside 0 to 255. Arrays can fail at both ends:
    // four elements are too few for ExportCrop and too many for BlockMarkerPoint, and the two
    // messages differ.
    const Case cases[] = {
        {error_of<ExportProfile>(R"(["P","png",80,"dimensions",null,null,640,null])"),
         "invalid length 8, expected struct ExportProfile with 10 elements"},
        {error_of<ExportProfile>(R"({"name":"E","format":"jpeg","quality":85.0,"size_mode":"x","dont_enlarge":true})"),
         "invalid type: floating point `85.0`, expected u8"},
        {error_of<ExportProfile>(R"({"name":"E","format":"jpeg","quality":256,"size_mode":"x","dont_enlarge":true})"),
         "invalid value: integer `256`, expected u8"},
        {error_of<ExportProfile>(R"({"name":"E","format":"jpeg","quality":-1,"size_mode":"x","dont_enlarge":true})"),
         "invalid value: integer `-1`, expected u8"},
        {error_of<ExportProfile>("null"), "invalid type: null, expected struct ExportProfile"},
        // A key differing only in case is unknown, so `mode` is missing.
        {error_of<AnchorStyleExport>(R"({"Mode":"pin","show_address":true})"), "missing field `mode`"},
        {error_of<AnchorStyleExport>(R"({"mode":"pin","show_address":null})"),
         "invalid type: null, expected a boolean"},
        // Values are checked before absent keys; of two bad keys the first in byte order wins.
        {error_of<LabelStyleExport>(R"({"opacity":"x","font_size":"y"})"),
         "invalid type: string \"y\", expected f64"},
        {error_of<ExportImageData>(R"({"source_path":"a.jpg","output_filename":"b.jpg"})"),
         "missing field `pois`"},
        {error_of<ExportImageData>(R"({"source_path":"a.jpg","output_filename":"b.jpg","pois":null})"),
         "invalid type: null, expected a sequence"},
        {error_of<ExportImageData>(R"({"source_path":"a","output_filename":"b","pois":[],"crop":5})"),
         "invalid type: integer `5`, expected struct ExportCrop"},
        {error_of<ExportImageData>(R"({"source_path":"a","output_filename":"b","pois":[],"rating":300})"),
         "invalid value: integer `300`, expected u8"},
        {error_of<ExportAnchor>(R"({"name":"a","x":1,"y":2,"label_offset_y":0,"calibrated":null})"),
         "invalid type: null, expected a boolean"},
        {error_of<ExportCrop>("[1,2,3,4]"), "invalid length 4, expected struct ExportCrop with 6 elements"},
        {error_of<BlockMarkerPoint>("[1,2,false,true]"), "invalid length 4, expected fewer elements in array"},
        {error_of<BlockText>(R"({"content":"a","font_size":1,"color":"#fff","show_background":false,"bg_color":"#000","bg_opacity":1,"rotation":"x"})"),
         "invalid type: string \"x\", expected f64"},
        {error_of<tone::ToneColorAdjustments>(
             R"({"enabled":true,"exposure":0,"contrast":0,"highlights":0,"shadows":0,"temperature":0,"tint":0,"saturation":0,"vibrance":0})"),
         "missing field `version`"},
        {error_of<tone::ToneColorAdjustments>("[1,true,0,0,0,0,0,0,0]"),
         "invalid length 9, expected struct ToneColorAdjustments with 10 elements"},
    };
    // EXPECT rather than ASSERT, so one run lists all mismatching messages.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The text also carries a key the record doesn't know, with an object and an array nested in it.
// The reader has to skip that whole value and still succeed.
TEST(ExportRecords, LabelAndAnchorDefaults) {
    auto s = read<LabelStyleExport>(
        R"({"mode":"standard","bg_color":"#fff","text_color":"#000","font_size":14,"shape":"pill","opacity":1,
            "bg_opacity":null,"border_color":"#000","border_width":0,"line_width":2,"show_distance":true,
            "show_arrow":false,"unknown":{"deep":[1,2]}})");
    ASSERT_TRUE(s.ok()) << s.error();
    // None of the fields from here to icon_font_size occur in the text, so these are the reader's
    // own defaults. They aren't uniform: metric_km starts false, but show_base_dots and
    // drop_shadow start true.
    EXPECT_EQ(s->units, "metric");
    EXPECT_FALSE(s->metric_km);
    EXPECT_TRUE(s->show_base_dots);
    EXPECT_TRUE(s->drop_shadow);
    EXPECT_EQ(s->font_id, "bundled:inter");
    EXPECT_EQ(s->icon_font_size, 0);
    // A null bg_opacity stays without a value; it is not filled from opacity, which is 1 in the
    // same text.
    EXPECT_FALSE(s->bg_opacity.has_value());

    // Four spellings of "not given" must agree: null under a key, an absent key, null in an array,
    // and an array that ends early. All give a logo_size of 100 and no shadow, so null here means
    // the default and not zero.
    for (const char* text : {R"({"mode":"logo","show_address":false,"logo_size":null,"logo_shadow":null})",
                             R"({"mode":"logo","show_address":false})", R"(["logo",false,null,null])",
                             R"(["logo",false])"}) {
        auto a = read<AnchorStyleExport>(text);
        ASSERT_TRUE(a.ok()) << text << ": " << a.error();
        EXPECT_EQ(a->logo_size, 100) << text;
        EXPECT_FALSE(a->logo_shadow) << text;
    }
}

TEST(ExportRecords, ImageDataMinimalAndNested) {
    auto d = read<ExportImageData>(R"({"source_path":"a.jpg","output_filename":"b.jpg","pois":[]})");
    ASSERT_TRUE(d.ok()) << d.error();
    // One combined check that none of the optional fields came out set; source_path,
    // output_filename and pois are the only keys given. A failure doesn't tell which field was
    // set.
    EXPECT_FALSE(d->anchor || d->crop || d->source_crop || d->coord_width || d->coord_height ||
                 d->output_dir || d->block_marker || d->rating || d->adjustments || d->show_distance);
    EXPECT_TRUE(d->free_texts.empty());

    // Array form: the tail after block_marker may be left out.
    auto arr = read<ExportImageData>(
        R"(["a.jpg","b.jpg",[["P",120.5,10,20,1,2,3,4]],["Home",5,6,7],[1,2,3,4,5],null,4000,3000,null,
            {"points":[[1,2],{"x":3,"y":4,"smooth":true}],"stroke_color":"#f00","stroke_width":2,
             "fill_color":"#0f0","fill_opacity":0.2,"outside_color":"#000","outside_opacity":0.5,
             "texts":[["t",12,"#fff",true,"#000",0.5,null,null,null]]}])");
    ASSERT_TRUE(arr.ok()) << arr.error();
    // Stops the test before pois[0] is indexed if the nested array was not read as a single
    // record.
    ASSERT_EQ(arr->pois.size(), 1u);
    EXPECT_FALSE(arr->pois[0].symbol_d);
    // The anchor was given as three elements, name and position, so calibrated comes from its
    // default, which is true. The crop has five of its six elements and coords_only falls back to
    // false.
    EXPECT_TRUE(arr->anchor->calibrated);
    EXPECT_FALSE(arr->anchor->logo_path);
    EXPECT_FALSE(arr->crop->coords_only);
    EXPECT_EQ(arr->coord_width, 4000u);
    const BlockMarker& bm = *arr->block_marker;
    // The two points use different forms inside one list: [1,2] has no third element and gets
    // smooth false, while the object sets it to true. Nested records may therefore switch form
    // independently of the record around them.
    EXPECT_FALSE(bm.points[0].smooth);
    EXPECT_TRUE(bm.points[1].smooth);
    EXPECT_EQ(bm.outside_blur, 0);
    EXPECT_FALSE(bm.outside_blur_on);
    ASSERT_EQ(bm.texts.size(), 1u);
    // The last three elements of the text are null, and each turns into its default instead of an
    // error or an empty value.
    EXPECT_EQ(bm.texts[0].offset_x, 0);
    EXPECT_EQ(bm.texts[0].rotation, 0);
    EXPECT_EQ(bm.texts[0].font_id, "bundled:inter");
    EXPECT_FALSE(arr->rating);

    auto rated = read<ExportImageData>(
        R"({"source_path":"a","output_filename":"b","pois":[],"rating":0,"show_distance":false,
            "free_texts":[["hi",10,"#fff",false,"#000",1,5,6]],
            "adjustments":[1,true,2,0,0,0,0,0,0,0]})");
    ASSERT_TRUE(rated.ok()) << rated.error();
    // An empty optional doesn't compare equal to 0 or false, so this check and the next also prove
    // that the fields are present.
    EXPECT_EQ(rated->rating, 0);  // 0 is a value, not "none"
    EXPECT_EQ(rated->show_distance, false);
    EXPECT_EQ(rated->free_texts[0].rotation, 0);
    // The adjustments array starts with version 1 and enabled true, so the 2 in third place is the
    // exposure.
    EXPECT_EQ(rated->adjustments->exposure, 2);

    // A copy owns its data: changing it leaves the original untouched.
    ExportImageData copy = arr->clone();
    // The edits go to two depths, a list held directly and a list inside the optional block
    // marker. A copy that shared either one would change the 10 or the 1 expected below.
    copy.pois[0].x = 99;
    copy.block_marker->points[0].x = 99;
    EXPECT_EQ(arr->pois[0].x, 10);
    EXPECT_EQ(arr->block_marker->points[0].x, 1);
}

TEST(ExportRecords, WarningDetailsAndTrackingWriters) {
    // Empty lists are written as [] and their keys are kept, so a reader finds all three keys even
    // when there is nothing to report.
    EXPECT_EQ(json::dump(WarningDetails{}.serialize()), R"({"fonts":[],"parts":[],"chars":[]})");
    WarningDetails w{{"custom:0123456789abcdef"}, {"base_dot", "icon"}, {"\xE2\x98\x83"}};
    EXPECT_EQ(json::dump(w.serialize()),
              "{\"fonts\":[\"custom:0123456789abcdef\"],\"parts\":[\"base_dot\",\"icon\"],\"chars\":[\"\xE2\x98\x83\"]}");
    EXPECT_EQ(json::dump(serialize(PreviewTracking::Tighter)), "\"tighter\"");
    EXPECT_EQ(json::dump(serialize(PreviewTracking::Looser)), "\"looser\"");
    // No tracking is written as a bare null, not as an empty string.
    EXPECT_EQ(json::dump(serialize(std::nullopt)), "null");
}

}  // namespace
