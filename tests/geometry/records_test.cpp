// Reading the geometry requests in object and array form, and writing answers.
#include <string>

#include <gtest/gtest.h>

#include "geometry/records.h"

namespace {

using namespace vel;
using namespace vel::geometry;

// Parses request texts straight into the parameter structs and compares fields, error texts and
// written answers, without running a command. The object form is matched by key and the array form
// by position, so the array cases fix the order of the fields as well as their number. Error texts
// and answers are compared as whole strings, which makes their exact wording, key order and number
// format part of what is tested.
template <class T>
Result<T> read(const std::string& text) {
    return json::parse_as<T>(text);
}

// A run of members without braces or outer commas, so that it can be placed before or after other
// keys; the caller supplies the separators.
const std::string kCamera =
    R"("drone_lat":47.1,"drone_lon":8.2,"altitude":120,"gimbal_yaw":30,"gimbal_pitch":-45,)"
    R"("image_width":4000,"image_height":3000,"sensor_width":13.2,"sensor_height":8.8,"focal_length":8.8)";
// The same camera values in key order, for the array forms.
const std::string kCameraArray = "47.1,8.2,120,30,-45,4000,3000,13.2,8.8,8.8";

TEST(GeometryRecords, ObjectFormDefaultsAndTolerance) {
    // One list mixes a place in object form with one in array form, and the unknown key "extra"
    // holds a nested value that has to be skipped whole.
    auto p = read<ProjectionParams>(R"({"pois":[{"id":"a","name":"A","lat":1,"lon":2.5},["b","B",3,4]],)" + kCamera +
                                    R"(,"crop_left":null,"crop_right":0.8,"yaw_offset":1.5,"extra":{"x":[1]}})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_FALSE(p->projection_model);
    ASSERT_EQ(p->pois.size(), 2u);
    EXPECT_EQ(p->pois[1].id, "b");
    EXPECT_EQ(p->pois[0].lon, 2.5);
    EXPECT_EQ(p->image_width, 4000.0);  // integers are taken as numbers
    EXPECT_FALSE(p->crop_left);         // null counts as absent
    EXPECT_EQ(p->crop_right, 0.8);
    EXPECT_EQ(p->yaw_offset, 1.5);
    EXPECT_FALSE(p->pitch_offset);
    EXPECT_FALSE(p->crop_angle);

    auto c = read<CalibrationParams>(R"({"projection_model":"v2","anchor_lat":47.2,"anchor_lon":8.3,)"
                                     R"("click_x":10,"click_y":20,"flight_yaw":null,)" + kCamera + "}");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->projection_model, "v2");
    EXPECT_FALSE(c->flight_yaw);
    EXPECT_EQ(c->click_y, 20.0);
    const CameraValues v = camera_values(*c);
    // A calibration request carries no offsets, so the camera values made from it leave them unset
    // rather than zero.
    EXPECT_FALSE(v.yaw_offset);
    EXPECT_EQ(v.gimbal_pitch, -45.0);
}

TEST(GeometryRecords, ArrayFormMayLeaveOutOnlyTheCropAngle) {
    const std::string opt5 = "null,null,null,null,null";
    // Two leading fields, ten camera values, two offsets and four crop edges make 18; the crop
    // angle would be the 19th. In the full form below, 1 and 2 are the offsets, 0.8 is the last
    // crop edge and 7.5 the angle.
    auto p18 = read<ProjectionParams>("[null,[]," + kCameraArray + ",null," + opt5 + "]");
    ASSERT_TRUE(p18) << p18.error();
    EXPECT_FALSE(p18->crop_angle);
    EXPECT_EQ(p18->altitude, 120.0);
    auto p19 = read<ProjectionParams>("[\"v2\",[]," + kCameraArray + ",1,2,0.1,0.2,0.9,0.8,7.5]");
    ASSERT_TRUE(p19) << p19.error();
    EXPECT_EQ(p19->crop_angle, 7.5);
    EXPECT_EQ(p19->crop_bottom, 0.8);
    EXPECT_EQ(p19->pitch_offset, 2.0);

    auto u = read<UnprojectParams>("[null,5,6," + kCameraArray + ",null," + opt5 + "]");
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(u->click_x, 5.0);
    EXPECT_EQ(u->focal_length, 8.8);
    // Here flight_yaw, 12, sits between gimbal pitch and image width, so kCameraArray cannot be
    // used. These are 20 of the 21 elements, again without the crop angle.
    auto c = read<CalibrationParams>("[null,47.2,8.3,5,6,47.1,8.2,120,30,-45,12,4000,3000,13.2,8.8,8.8,0,0,1,1]");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->flight_yaw, 12.0);
    EXPECT_EQ(c->image_width, 4000.0);
}

TEST(GeometryRecords, ErrorTexts) {
    const std::string opt5 = "null,null,null,null,null";
    // The cases also fix which error wins. A null altitude is reported although drone_lon is
    // missing too, so a bad value comes before an absent field. With several fields absent, pois
    // is named before drone_lon. Null is refused for a required number, though it counts as absent
    // for an optional one. A short array is told the full count of 19 even though 18 would do.
    struct Case {
        std::string text;
        std::string error;
    } projection[] = {
        {"[null,[]," + kCameraArray + "," + opt5 + "]",
         "invalid length 17, expected struct ProjectionParams with 19 elements"},
        {"[null,[]," + kCameraArray + ",null," + opt5 + ",0,1]", "invalid length 20, expected fewer elements in array"},
        {R"({"pois":[],"drone_lat":1,"altitude":null})", "invalid type: null, expected f64"},
        {R"({"pois":[],"drone_lat":1})", "missing field `drone_lon`"},
        {R"({"drone_lat":1})", "missing field `pois`"},
        {R"({"pois":[],)" + kCamera + R"(,"altitude":5})", "duplicate field `altitude`"},
        {R"({"pois":{},)" + kCamera + "}", "invalid type: map, expected a sequence"},
        {R"({"pois":[["a","A",1]],)" + kCamera + "}", "invalid length 3, expected struct PoiInputJs with 4 elements"},
        {R"({"pois":[{"id":"a","name":"A","lat":1,"lon":"2"}],)" + kCamera + "}",
         "invalid type: string \"2\", expected f64"},
        {R"({"pois":[{"id":7,"name":"A","lat":1,"lon":2}],)" + kCamera + "}",
         "invalid type: integer `7`, expected a string"},
        {R"({"pois":[{"id":"a","id":"b","name":"A","lat":1,"lon":2}],)" + kCamera + "}", "duplicate field `id`"},
        {R"({"projection_model":2,"pois":[],)" + kCamera + "}", "invalid type: integer `2`, expected a string"},
        {R"({"pois":[],"crop_top":true,)" + kCamera + "}", "invalid type: boolean `true`, expected f64"},
        {R"("v2")", "invalid type: string \"v2\", expected struct ProjectionParams"},
    };
    for (const auto& c : projection) {
        auto r = read<ProjectionParams>(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }

    auto u = read<UnprojectParams>("[null,5,6," + kCameraArray + "," + opt5 + "]");
    ASSERT_FALSE(u);
    EXPECT_EQ(u.error(), "invalid length 18, expected struct UnprojectParams with 20 elements");
    // Giving click_y does not hide the absence of click_x.
    auto um = read<UnprojectParams>("{" + kCamera + R"(,"click_y":1})");
    ASSERT_FALSE(um);
    EXPECT_EQ(um.error(), "missing field `click_x`");

    auto c = read<CalibrationParams>("[null,47.2,8.3,5,6,47.1,8.2,120,30,-45,12,4000,3000,13.2,8.8,8.8,0,0,1]");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error(), "invalid length 19, expected struct CalibrationParams with 21 elements");
    // Offsets are not part of a calibration request: the key is simply ignored.
    auto co = read<CalibrationParams>(R"({"anchor_lat":1,"anchor_lon":2,"click_x":3,"click_y":4,"yaw_offset":"x",)" +
                                      kCamera + "}");
    // The ignored offset is a string, so its type must not be checked either.
    EXPECT_TRUE(co) << co.error();
}

TEST(GeometryRecords, AnswersKeepTheirKeyOrder) {
    // Whole numbers in floating-point fields keep a decimal point, so 3000 is written as 3000.0.
    // Comparing parsed values instead of text would miss that, and the key order too.
    EXPECT_EQ(json::dump(to_json(std::vector<ProjectedPoi>{{"p1", "Tower", 12.5, 3000, true, 410.25, 359.5}})),
              R"([{"id":"p1","name":"Tower","x":12.5,"y":3000.0,"visible":true,"distance":410.25,"bearing":359.5}])");
    EXPECT_EQ(json::dump(to_json(std::vector<ProjectedPoi>{})), "[]");
    EXPECT_EQ(json::dump(to_json(CalibrationResult{-3.25, 1.5, 90, 250.5, true})),
              R"({"yaw_offset":-3.25,"pitch_offset":1.5,"bearing":90.0,"distance":250.5,"solved":true})");
}

}  // namespace
