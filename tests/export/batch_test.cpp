/*
 * Exercises photo export at three levels: parsing the request record from JSON, calling
 * export_images and export_batch in process, and running the export_images command in a child
 * process. The in-process tests write source photos to a temporary folder, pass them on through
 * params_for or an ExportRequest, then check the returned results, the progress events gathered by
 * Events and the files on disk. ExportCommand instead writes the arguments to a file, starts the
 * harness through a shell and sorts its output lines into events and one answer. Its main test
 * also needs exiftool and identify on the path.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "../imaging/dng_builder.h"
#include "export_support.h"
#include "host_export/export_batch.h"
#include "json/document.h"

namespace vel::host_export {
namespace {

using testing::TempDir;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Collects progress events. The callback keeps a pointer to this object, so an Events must stay in
// place and outlive the export it is passed to.
struct Events {
    std::mutex m;
    std::vector<json::Ordered> list;
    ProgressCallback callback() {
        return [this](const json::Ordered& p) {
            // The lock lets several export threads report at once without corrupting the list.
            std::lock_guard lock(m);
            list.push_back(p);
        };
    }
    // Reads the list without taking the lock, so call it only after the export has returned and no
    // callback can still run.
    std::size_t count(const char* phase) {
        return std::size_t(std::count_if(list.begin(), list.end(), [&](const json::Ordered& e) { return e["phase"] == phase; }));
    }
};

// Builds a request with a plain look: JPEG scaled to a long edge of 32 and the anchor off. The
// small size keeps the encoding work low; tests vary only the photos, the folder and the policy
// for existing files.
ExportParams params_for(std::vector<scene::ExportImageData> images, const std::string& out,
                        const std::string& policy) {
    ExportParams p;
    p.images = std::move(images);
    p.profile = testing::jpeg_profile(32);
    p.style = testing::quiet_style();
    p.anchor_style = testing::no_anchor();
    p.output_dir = out;
    p.existing_files = policy;
    p.preview_width = 100;
    return p;
}

TEST(ExportParamsReader, ReaderTexts) {
    // A complete request body except for preview_width, and without the outer braces. Each case
    // below appends its own ending, so the one field under test can be present, absent or given
    // twice.
    const std::string base =
        R"("images":[],"profile":{"name":"p","format":"jpeg","quality":90,"size_mode":"original","dont_enlarge":false},)"
        R"("style":{"mode":"boxed","bg_color":"#000","text_color":"#fff","font_size":12,"shape":"pill","opacity":1,)"
        R"("border_color":"#000","border_width":0,"line_width":2,"show_distance":false,"show_arrow":false},)"
        R"("anchor_style":{"mode":"off","show_address":false},"output_dir":"/tmp/x","existing_files":"rename")";
    auto read = [](const std::string& text) { return json::parse_as<ExportParams>(text); };
    auto ok = read("{" + base + R"(,"preview_width":800})");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_DOUBLE_EQ(ok->preview_width, 800);
    // custom_font_paths is left out of the text too, but unlike preview_width it is optional and
    // reads as empty.
    EXPECT_TRUE(ok->custom_font_paths.empty());
    auto missing = read("{" + base + "}");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `preview_width`"), std::string::npos) << missing.error();
    auto twice = read("{" + base + R"(,"preview_width":800,"preview_width":900})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("duplicate field `preview_width`"), std::string::npos) << twice.error();
    // Array form with seven elements: custom_font_paths left out.
    auto arr = read(R"([[],{"name":"p","format":"png","quality":90,"size_mode":"original","dont_enlarge":false},)"
                    R"({"mode":"boxed","bg_color":"#000","text_color":"#fff","font_size":12,"shape":"pill","opacity":1,)"
                    R"("border_color":"#000","border_width":0,"line_width":2,"show_distance":false,"show_arrow":false},)"
                    R"({"mode":"off","show_address":false},"/tmp/x","skip",640])");
    // In array form the values are matched by position, so "skip" in sixth place must arrive as
    // existing_files and 640 in seventh as preview_width. Reordering the fields of the record
    // would break this.
    ASSERT_TRUE(arr) << arr.error();
    EXPECT_EQ(arr->existing_files, "skip");
}

TEST(ExportBatch, EmptyRequest) {
    Events ev;
    // The output folder does not exist, yet an empty request must not fail because of it: the
    // result is just zeros. Each phase still announces itself once with done 0, preparing before
    // exporting.
    const auto r = export_images(params_for({}, "/nonexistent", "rename"), ev.callback());
    EXPECT_EQ(json::dump(r.serialize()), R"({"total":0,"successful":0,"failed":0,"results":[]})");
    ASSERT_EQ(ev.list.size(), 2u);
    EXPECT_EQ(json::dump(ev.list[0]), R"({"done":0,"phase":"preparing","total":0})");
    EXPECT_EQ(json::dump(ev.list[1]), R"({"done":0,"phase":"exporting","total":0})");
}

// Results stay in request order whatever finishes first; events count up to N.
TEST(ExportBatch, ResultsInRequestOrderAndProgressCounts) {
    TempDir dir;
    // The large photo comes first and takes more work than the small one after it, which makes it
    // likely that the photos finish in a different order than requested.
    testing::write_jpeg(dir.file("big.jpg"), 1200, 900);
    testing::write_jpeg(dir.file("small.jpg"), 40, 30);
    std::vector<scene::ExportImageData> images = {
        testing::photo(dir.file("big.jpg"), "0.jpg"),   testing::photo(dir.file("small.jpg"), "1.jpg"),
        testing::photo(dir.file("none.jpg"), "2.jpg"), testing::photo(dir.file("small.jpg"), "3.jpg"),
        testing::photo(dir.file("big.jpg"), "4.jpg"),
    };
    // A folder set on a photo overrides the folder of the request, so 3.jpg is expected under
    // "own" while the others go to "out".
    images[3].output_dir = dir.file("own");
    Events ev;
    // The missing photo may be logged, so stderr is captured to keep the test output quiet. The
    // matching GetCapturedStderr must follow, because only one capture can be active at a time.
    CaptureStderr();
    const auto r = export_images(params_for(images, dir.file("out"), "overwrite"), ev.callback());
    GetCapturedStderr();
    EXPECT_EQ(r.total, 5u);
    EXPECT_EQ(r.successful, 4u);
    EXPECT_EQ(r.failed, 1u);
    ASSERT_EQ(r.results.size(), 5u);
    EXPECT_EQ(r.results[0].output_path, dir.file("out") + "/0.jpg");
    EXPECT_EQ(r.results[1].output_path, dir.file("out") + "/1.jpg");
    EXPECT_FALSE(r.results[2].success);
    EXPECT_EQ(r.results[2].output_path, "");
    EXPECT_EQ(r.results[3].output_path, dir.file("own") + "/3.jpg");
    EXPECT_EQ(r.results[4].output_path, dir.file("out") + "/4.jpg");
    // Six events for five photos: one with done 0 at the start, then one for each photo. The photo
    // that fails to load counts as well, so progress still reaches the total.
    EXPECT_EQ(ev.count("preparing"), 6u);
    EXPECT_EQ(ev.count("exporting"), 6u);
    std::vector<int> done;
    for (auto& e : ev.list)
        if (e["phase"] == "exporting") done.push_back(e["done"].get<int>());
    // Workers may deliver their events out of order, so the counts are sorted first. The
    // comparison then proves that each value from 0 to 5 was reported exactly once.
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // A failed result serialises without details and with its error text.
    EXPECT_EQ(json::dump(r.results[2].serialize()).rfind(R"({"success":false,"output_path":"","error":"Failed to load image: )", 0), 0u);
}

// Two photos mapping to one name under "rename", all workers at once: two files, every time.
TEST(ExportBatch, SameNameUnderRenameGivesTwoFiles) {
    TempDir dir;
    // One landscape and one portrait source, so the size of an output tells which photo it holds.
    // With a long edge of 16, 64x48 becomes 16x12 and 48x64 becomes 12x16.
    testing::write_jpeg(dir.file("a.jpg"), 64, 48);
    testing::write_jpeg(dir.file("b.jpg"), 48, 64);
    CaptureStderr();
    // A clash between workers depends on timing, so one round proves little. Each round uses a new
    // folder, where same.jpg is free and both photos compete for it.
    for (int round = 0; round < 50; ++round) {
        const std::string out = dir.file("round" + std::to_string(round));
        ExportRequest req;
        req.images = {testing::photo(dir.file("a.jpg"), "same.jpg"), testing::photo(dir.file("b.jpg"), "same.jpg")};
        req.profile = testing::jpeg_profile(16);
        req.output_dir = out;
        req.existing_files = "rename";
        req.preview_width = 100;
        const auto r = export_batch(req, testing::quiet_style(), testing::no_anchor(), {}, BatchOptions{2});
        ASSERT_EQ(r.successful, 2u) << round;
        ASSERT_NE(r.results[0].output_path, r.results[1].output_path) << round;
        std::vector<std::string> sizes;
        for (const auto& res : r.results) {
            const auto img = testing::decode_rgba(res.output_path);
            sizes.push_back(fmt::format("{}x{}", img.width, img.height));
        }
        // Each file holds its own photo: one landscape, one portrait.
        ASSERT_EQ(sizes, (std::vector<std::string>{"16x12", "12x16"})) << round;
    }
    GetCapturedStderr();
}

// The whole command through the headless harness, as the interface calls it.
class ExportCommand : public ::testing::Test {
protected:
    TempDir dir;

    // What one run of the command gave back. The status of -1 stands until the exit status is
    // known, and answer stays null if no answer line was printed.
    struct Invocation {
        int status = -1;
        std::vector<json::Value> events;
        json::Value answer;
    };

    // Runs export_images with the given arguments and waits for it to end. The request and stderr
    // files have fixed names in the temporary folder, so a second call in the same test overwrites
    // those of the first.
    Invocation invoke(const json::Ordered& args) {
        const std::string req = dir.file("request.json");
        testing::write_text(req, json::dump(args));
        // The home, cache and data folders point into the temporary folder, so the user's own
        // settings are neither read nor changed. With /bin/false as the raw converter, any attempt
        // to use it fails at once. Stderr goes to its own file so that log text can't mix with the
        // JSON lines on stdout.
        const std::string cmd = fmt::format(
            "XDG_CACHE_HOME={0} XDG_DATA_HOME={0} HOME={0} VELMORANT_RAWCONV=/bin/false {1}/velmorant-invoke "
            "export_images - < {2} 2>{3}",
            testing::shell_quote(dir.file("home")), VELMORANT_BIN_DIR, testing::shell_quote(req),
            testing::shell_quote(dir.file("stderr.txt")));
        const auto run = testing::run(cmd);
        Invocation inv;
        inv.status = run.status;
        std::size_t at = 0;
        while (at < run.out.size()) {
            auto nl = run.out.find('\n', at);
            // The last line may lack a newline; it then ends at the end of the output, and the
            // step past it below ends the loop.
            if (nl == std::string::npos) nl = run.out.size();
            // Parsing without exceptions turns a line that is not JSON into a discarded value.
            // That contains neither key, so the line is skipped.
            auto line = json::Value::parse(run.out.substr(at, nl - at), nullptr, false);
            if (line.contains("event")) inv.events.push_back(line);
            else if (line.contains("ok")) inv.answer = line;
            at = nl + 1;
        }
        return inv;
    }
};

TEST_F(ExportCommand, JpegDngAndMissingPhotoUnderRename) {
    // A drone JPEG with GPS and a camera packet.
    const std::string jpeg = dir.file("drone.jpg");
    testing::write_jpeg(jpeg, 160, 120);
    // exiftool copies this packet into the JPEG below, which gives the photo camera properties
    // that the export has to carry over.
    testing::write_text(dir.file("drone.xmp"), testing::DngSpec{}.xmp);
    ASSERT_EQ(testing::run(fmt::format("exiftool -q -overwrite_original -GPSLatitude=47.5 -GPSLatitudeRef=N "
                                       "-GPSLongitude=8.25 -GPSLongitudeRef=E '-XMP<={}' {}",
                                       dir.file("drone.xmp"), testing::shell_quote(jpeg)))
                  .status,
              0);
    const std::string dng = dir.file("raw.DNG");
    testing::write_bytes(dng, testing::make_dng(testing::DngSpec{}));
    const std::string out = dir.file("out");
    std::filesystem::create_directories(out);
    // Takes the name drone.jpg in advance, so "rename" must move on to drone_1.jpg. The five bytes
    // of "taken" are checked again at the end.
    testing::write_text(out + "/drone.jpg", "taken");

    json::Ordered images = json::Ordered::array();
    images.push_back({{"source_path", jpeg},
                      {"output_filename", "drone.jpg"},
                      {"pois", json::Ordered::array()},
                      {"crop", {{"cx", 80}, {"cy", 60}, {"w", 120}, {"h", 80}, {"angle_deg", 5}}},
                      {"coord_width", 160},
                      {"coord_height", 120},
                      {"rating", 4}});
    images.push_back({{"source_path", dng}, {"output_filename", "raw.jpg"}, {"pois", json::Ordered::array()}});
    // This source is never written, so the photo must fail without stopping the other two.
    images.push_back(
        {{"source_path", dir.file("gone.jpg")}, {"output_filename", "gone.jpg"}, {"pois", json::Ordered::array()}});
    json::Ordered params = {
        {"images", images},
        {"profile",
         {{"name", "web"}, {"format", "jpeg"}, {"quality", 90}, {"size_mode", "long_edge"}, {"long_edge", 64},
          {"dont_enlarge", false}}},
        {"style",
         {{"mode", "boxed"}, {"bg_color", "#000000"}, {"text_color", "#ffffff"}, {"font_size", 12},
          {"shape", "pill"}, {"opacity", 1}, {"border_color", "#000000"}, {"border_width", 0}, {"line_width", 2},
          {"show_distance", false}, {"show_arrow", false}}},
        {"anchor_style", {{"mode", "off"}, {"show_address", false}}},
        {"output_dir", out},
        {"existing_files", "rename"},
        {"preview_width", 800},
    };
    const auto inv = invoke({{"params", params}});
    // One failed photo does not fail the command: the exit status stays 0 and the failure shows up
    // only in the results.
    ASSERT_EQ(inv.status, 0) << testing::read_bytes(dir.file("stderr.txt")).size();
    const auto& v = inv.answer["value"];
    EXPECT_EQ(v["total"], 3);
    EXPECT_EQ(v["successful"], 2);
    EXPECT_EQ(v["failed"], 1);
    EXPECT_EQ(v["results"][0]["output_path"], out + "/drone_1.jpg");
    EXPECT_EQ(v["results"][1]["output_path"], out + "/raw.jpg") << v.dump();
    EXPECT_EQ(v["results"][2]["error"].get<std::string>().rfind("Failed to load image: ", 0), 0u);
    EXPECT_FALSE(v["results"][0].contains("warning_details"));
    int preparing = 0, exporting = 0;
    for (const auto& e : inv.events) {
        EXPECT_EQ(e["event"], "export_progress");
        (e["payload"]["phase"] == "preparing" ? preparing : exporting)++;
    }
    // One starting event and one for each of the three photos, in both phases.
    EXPECT_EQ(preparing, 4);
    EXPECT_EQ(exporting, 4);
    // Both temporaries from read_bytes live until the end of this declaration, so the pointer is
    // still valid while the string copies from it.
    const std::string err(reinterpret_cast<const char*>(testing::read_bytes(dir.file("stderr.txt")).data()),
                          testing::read_bytes(dir.file("stderr.txt")).size());
    EXPECT_NE(err.find("[DNG] temp JPEG carries the XMP packet from " + dng), std::string::npos) << err;

    const std::string exported = testing::shell_quote(out + "/drone_1.jpg");
    EXPECT_EQ(testing::run("exiftool -s3 -XMP:Rating " + exported).out, "4\n");
    // The crop is recorded in the coordinates of the source, not of the scaled output: width 120
    // out of an original 160.
    EXPECT_EQ(testing::run("exiftool -s3 -XMP-velmorant:CropW -XMP-velmorant:OriginalWidth " + exported).out,
              "120.00\n160\n");
    EXPECT_EQ(testing::run("exiftool -s3 -n -GPSLatitude -GPSLongitude " + exported).out, "47.5\n8.25\n");
    EXPECT_EQ(testing::run("exiftool -s3 -XMP-drone-dji:RelativeAltitude " + exported).out, "+85.20\n");
    // The 120x80 crop is scaled to a long edge of 64. The short edge would be 80 * 64 / 120 =
    // 42.67 and comes out as 42.
    EXPECT_EQ(testing::run("exiftool -s3 -ImageSize " + exported).out, "64x42\n");
    EXPECT_EQ(testing::run("identify -format '%wx%h' " + testing::shell_quote(out + "/raw.jpg")).out, "64x42");
    EXPECT_EQ(testing::read_bytes(out + "/drone.jpg").size(), 5u);  // the taken name was left alone
}

// Arguments that can't be read reject the whole call with status 1 and an error in the answer,
// unlike a photo that fails, which is reported inside a successful answer.
TEST_F(ExportCommand, ArgumentErrorsRejectTheCall) {
    const auto inv = invoke({{"params", {{"images", json::Ordered::array()}}}});
    EXPECT_EQ(inv.status, 1);
    EXPECT_NE(inv.answer["error"].get<std::string>().find("missing field `profile`"), std::string::npos)
        << inv.answer.dump();
}

}  // namespace
}  // namespace vel::host_export
