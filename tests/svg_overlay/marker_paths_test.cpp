/*
 * Pins the marker-path record from several sides: the compiled-in JSON against the file on disk,
 * the parsed fields against known geometry, and the strict reader's messages against exact
 * strings. marker_paths() hands out one shared record, so the thread test compares addresses,
 * while parse_marker_paths() takes arbitrary text and returns a result whose ok() is tested before
 * error() is read.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/embedded.h"
#include "json/document.h"
#include "svg_overlay/marker_paths.h"

using namespace vel::svg_overlay;

TEST(MarkerPaths, CompiledInDocumentIsTheSharedFileAndReadsBack) {
    // Binary mode keeps line endings as stored, since the comparison is byte for byte. If the file
    // can't be opened, the stream stays empty and the size check fails with 0 against 282.
    std::ifstream in(std::string(VELMORANT_TEST_DATA) + "/../../packages/core/src/marker_paths.json",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str().size(), 282u);
    EXPECT_EQ(ss.str(), vel::embedded::marker_paths_json);

    const MarkerPaths& m = marker_paths();
    EXPECT_EQ(m.pin.view_box, (std::array<float, 4>{0, 0, 24, 32}));
    EXPECT_EQ(m.house.view_box, (std::array<float, 4>{0, 0, 24, 24}));
    EXPECT_EQ(m.house.d, "M12 3L2 12h3v9h6v-6h2v6h6v-9h3L12 3z");
    EXPECT_EQ(m.pin.d, "M12 0C5.4 0 0 5.4 0 12c0 9 12 20 12 20s12-11 12-20c0-6.6-5.4-12-12-12zm0 17c-2.8 0-5-2.2-5-5s2.2-5 5-5 5 "
                       "2.2 5 5-2.2 5-5 5z");

    // Writing the record back in the document's own layout gives the same bytes.
    auto path_json = [](const MarkerPath& p) {
        // The cast drops fractions, so the round trip holds for whole viewBox values: 24.0f gives
        // "24", where std::to_string on the float would give "24.000000".
        auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
        return "{\n    \"viewBox\": [" + n(p.view_box[0]) + ", " + n(p.view_box[1]) + ", " + n(p.view_box[2]) + ", " +
               n(p.view_box[3]) + "],\n    \"d\": \"" + p.d + "\"\n  }";
    };
    EXPECT_EQ("{\n  \"pin\": " + path_json(m.pin) + ",\n  \"house\": " + path_json(m.house) + "\n}\n",
              vel::embedded::marker_paths_json);
}

TEST(MarkerPaths, FirstUseFromManyThreadsGivesOneRecord) {
    // Sized before any thread starts, so the vector never reallocates and each thread writes its
    // own element. The joins then make those writes visible to the comparison.
    std::vector<const MarkerPaths*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &marker_paths(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(MarkerPaths, StrictReaderMessages) {
    const std::string prefix = "packages/core/src/marker_paths.json is malformed: ";
    // Each document breaks one rule. In the array form, a single marker where two are needed reads
    // as "invalid length 1".
    const struct {
        const char* doc;
        const char* want;  // reader text after the prefix
    } cases[] = {
        {R"({"pin":{"viewBox":[0,0,24,32],"d":"M0 0"}})", "missing field `house`"},
        {R"({"pin":{"viewBox":[0,0,24,32],"d":"a"},"house":{"viewBox":[0,0,24,24],"d":"b"},"x":1})",
         "unknown field `x`, expected `pin` or `house`"},
        {R"({"pin":{"viewBox":[0,0,24],"d":"a"},"house":{"viewBox":[0,0,24,24],"d":"b"}})",
         "invalid length 3, expected an array of length 4"},
        {R"({"pin":{"viewBox":[0,0,24,32,1],"d":"a"},"house":{"viewBox":[0,0,24,24],"d":"b"}})",
         "invalid length 5, expected fewer elements in array"},
        {R"({"pin":{"viewBox":[0,0,24,32],"d":"a","d":"c"},"house":{"viewBox":[0,0,24,24],"d":"b"}})",
         "duplicate field `d`"},
        {R"({"pin":{"viewBox":[0,0,24,32],"d":"a","fill":"red"},"house":{"viewBox":[0,0,24,24],"d":"b"}})",
         "unknown field `fill`, expected `viewBox` or `d`"},
        {R"([[[0,0,24,32],"a"]])", "invalid length 1, expected struct MarkerPaths with 2 elements"},
        {R"([[[0,0,24,32],"a"],[[0,0,24,24]]])", "invalid length 1, expected struct MarkerPath with 2 elements"},
        {R"({"pin":{"viewBox":[0,0,24,"32"],"d":"a"},"house":{"viewBox":[0,0,24,24],"d":"b"}})",
         "invalid type: string \"32\", expected f32"},
    };
    for (const auto& c : cases) {
        auto r = parse_marker_paths(c.doc);
        ASSERT_FALSE(r.ok()) << c.doc;
        EXPECT_EQ(r.error(), prefix + c.want) << c.doc;
    }
    // The array form and trailing white space are accepted; trailing text is not.
    EXPECT_TRUE(parse_marker_paths(R"([[[0,0,24,32],"a"],[[0,0,24,24],"b"]]  )").ok());
    // Searching backwards from position 0 can match there alone, so the check below means "starts
    // with the prefix".
    auto trailing = parse_marker_paths(std::string(vel::embedded::marker_paths_json) + "x");
    ASSERT_FALSE(trailing.ok());
    EXPECT_EQ(trailing.error().rfind(prefix, 0), 0u);
}
