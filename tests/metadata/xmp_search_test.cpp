// The XMP text search: the one-pass matcher against std::regex built from
// xmp_key_pattern, and the value rules on top of it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "geometry/metadata/xmp_search.h"

namespace {

namespace md = vel::metadata;

// Gives capture group 1 of the leftmost match, or nullopt when the pattern matches nowhere. The
// group is copied out as a string, so the result does not depend on the local match object.
std::optional<std::string> regex_first(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return std::nullopt;
    return m[1].str();
}

// Each generated text is searched twice, once by XmpSearch over all four keys together and once
// per key by two regexes, and the captures must be the same. The key crs:Crop is also the start of
// crs:CropLeft, which tests keys that overlap.
TEST(XmpSearch, AgreesWithRegexOnGeneratedTexts) {
    const std::vector<std::string_view> keys = {"drone-dji:GimbalYawDegree", "crs:HasCrop",
                                                "crs:CropLeft", "crs:Crop"};
    // Fragments rather than whole packets, so that joining them at random gives near misses as
    // well as matches. For example "crs", "_12_", ":", "Crop", "=\"", "1.5" join to an attribute
    // of crs:Crop with the value 1.5.
    const std::vector<std::string> tokens = {
        "<", ">", "</", "=\"", "\"", "drone-dji", "crs", ":", "_1_", "_12_", "_", "GimbalYawDegree",
        "HasCrop", "CropLeft", "Crop", " ", "1.5", "-90", "x", "\n", "<drone-dji:GimbalYawDegree>",
        "</crs:CropLeft>", "crs:HasCrop=\"", "<crs:Crop", "</crs_7_:Crop"};
    // Held in the order of keys, so index k below pairs a key with its attribute pattern (first)
    // and its element pattern (second).
    std::vector<std::pair<std::regex, std::regex>> oracles;
    for (auto key : keys) {
        const std::string kp = md::xmp_key_pattern(key);
        // The attribute pattern asks for no closing quote, so a value runs to the next quote or
        // the end of the text. In the element pattern [^>]* also takes in the rest of a longer
        // name: <crs:CropLeft>1.5</crs:CropLeft> matches for the key crs:Crop.
        oracles.emplace_back(std::regex(kp + "=\"([^\"]+)"), std::regex("<" + kp + "[^>]*>([^<]+)</" + kp));
    }
    std::mt19937 rng(20240517);
    std::uniform_int_distribution<std::size_t> pick(0, tokens.size() - 1), len(0, 40);
    int with_matches = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t n = len(rng), i = 0; i < n; ++i) text += tokens[pick(rng)];
        md::XmpSearch search(text, keys);
        bool any = false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const auto key = keys[k];
            const auto attr = regex_first(text, oracles[k].first);
            const auto elem = regex_first(text, oracles[k].second);
            const auto& got = search.captures(key);
            // Presence is asserted, not merely expected, because the comparison below dereferences
            // the capture whenever the regex found one.
            ASSERT_EQ(got.attribute.has_value(), attr.has_value()) << key << " in " << text;
            if (attr) {
                EXPECT_EQ(std::string(*got.attribute), *attr) << key << " in " << text;
            }
            ASSERT_EQ(got.element.has_value(), elem.has_value()) << key << " in " << text;
            if (elem) {
                EXPECT_EQ(std::string(*got.element), *elem) << key << " in " << text;
            }
            any = any || attr || elem;
        }
        // Adds one per round however many keys matched. Without the lower bound checked after the
        // loop, the test could pass by comparing absent captures with absent captures.
        with_matches += any;
    }
    EXPECT_GT(with_matches, 500);  // the generator does reach the interesting cases
}

// The optional numbered group goes in just before the colon, so a key without a colon, such as
// a.b, is only escaped.
TEST(XmpSearch, KeyPattern) {
    EXPECT_EQ(md::xmp_key_pattern("drone-dji:GimbalYawDegree"), R"(drone\-dji(?:_\d+_)?:GimbalYawDegree)");
    EXPECT_EQ(md::xmp_key_pattern("a.b"), R"(a\.b)");
}

TEST(XmpSearch, NumberSyntax) {
    const double inf = std::numeric_limits<double>::infinity();
    // The whole text has to be a number; a leading space or trailing characters give nullopt.
    // Out-of-range magnitudes still give a value: 1e999 is infinity and 1e-999 is zero. The
    // exponent alone does not decide this, since 0e999 is zero, and the long fraction with e400
    // still ends up above the largest double.
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"80.10", 80.1}, {"+80.10", 80.1}, {"-45.30", -45.3}, {".5", 0.5}, {"5.", 5.0},
        {"1e3", 1000.0}, {"1E-2", 0.01}, {"+1e+2", 100.0}, {"inf", inf}, {"-Infinity", -inf},
        {"1e999", inf}, {"-1e999", -inf}, {"1e-999", 0.0}, {"0e999", 0.0},
        {"0.000000000000000000000000000000000000000000000000001e400", inf},
        {"", std::nullopt}, {"+", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
        {"--1", std::nullopt}, {"+-1", std::nullopt}, {"nan(1)", std::nullopt}, {"1.5.2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(md::parse_xmp_number(c.text), c.want) << c.text;
    // NaN compares unequal to itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*md::parse_xmp_number("NaN")));
}

TEST(XmpSearch, ValueForms) {
    const std::string yaw = "drone-dji:GimbalPitchDegree";
    // The rows follow from the two patterns: =" must come directly after the key in an attribute,
    // while an element's opening tag may go on after it. An attribute value is parsed untrimmed,
    // so " -90.0" fails and the element's -45 is used. In ="" there is no character to capture, so
    // the search goes on to the next attribute.
    struct Case {
        const char* name;
        std::string text;
        std::optional<double> want;
    } cases[] = {
        {"attribute", R"(drone-dji:GimbalPitchDegree="-30.00")", -30.0},
        {"element text is trimmed", "<drone-dji:GimbalPitchDegree> -90.0\n</drone-dji:GimbalPitchDegree>", -90.0},
        {"element trimmed of no-break space", "<drone-dji:GimbalPitchDegree>\xC2\xA0-90.0</drone-dji:GimbalPitchDegree>", -90.0},
        {"attribute is not trimmed", R"(drone-dji:GimbalPitchDegree=" -90.0")", std::nullopt},
        {"unparsable attribute falls to the element",
         R"(drone-dji:GimbalPitchDegree=" -90.0" <drone-dji:GimbalPitchDegree>-45</drone-dji:GimbalPitchDegree>)", -45.0},
        {"numbered prefix", R"(drone-dji_1_:GimbalPitchDegree="12.5")", 12.5},
        {"numbered prefix in element", "<drone-dji_3_:GimbalPitchDegree>7</drone-dji_3_:GimbalPitchDegree>", 7.0},
        {"no closing quote at the end", R"(drone-dji:GimbalPitchDegree="42)", 42.0},
        {"empty attribute skipped for a later one",
         R"(drone-dji:GimbalPitchDegree="" drone-dji:GimbalPitchDegree="3")", 3.0},
        {"first attribute counts", R"(drone-dji:GimbalPitchDegree="1" drone-dji:GimbalPitchDegree="2")", 1.0},
        {"longer element name matches", "<drone-dji:GimbalPitchDegreeX>5</drone-dji:GimbalPitchDegree>", 5.0},
        {"longer attribute name does not", R"(drone-dji:GimbalPitchDegreeX="5")", std::nullopt},
        {"single quotes are not read", "drone-dji:GimbalPitchDegree='5'", std::nullopt},
        {"other prefix", R"(dji:GimbalPitchDegree="5")", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(md::extract_xmp_value(c.text, yaw), c.want) << c.name;
}

TEST(XmpSearch, HasCropFlag) {
    const std::string_view key = "crs:HasCrop";
    // Only the word true counts, in any of the letter cases listed, and 1 does not. A captured
    // attribute settles the answer: False is not overridden by a True element, unlike a number
    // that fails to parse.
    struct Case {
        std::string text;
        bool want;
    } cases[] = {
        {R"(crs:HasCrop="True")", true},
        {R"(crs:HasCrop="TRUE")", true},
        {R"(crs:HasCrop="1")", false},
        {R"(crs:HasCrop="true ")", false},
        {"<crs:HasCrop> true </crs:HasCrop>", true},
        {R"(crs:HasCrop="False" <crs:HasCrop>True</crs:HasCrop>)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string_view keys[] = {key};
        EXPECT_EQ(md::XmpSearch(c.text, keys).is_true(key), c.want) << c.text;
    }
}

TEST(XmpSearch, CoordinateSyntax) {
    // The value stays a positive magnitude and the letter gives the sign: 8,15,30W is 8 + 0.25 +
    // 0.00833 = 8.25833 with -1. Without a letter the sign is absent, except that 0,0 gets 1.
    // Minutes and seconds must be below 60, while the limit itself is allowed: 180,0E passes and
    // 180,0.1E does not.
    struct Case {
        const char* text;
        char neg, pos;
        double max;
        std::optional<md::GpsCoordinate> want;
    } cases[] = {
        {"47,30.5N", 'S', 'N', 90, md::GpsCoordinate{47 + 30.5 / 60, 1}},
        {" 47,30.5s ", 'S', 'N', 90, md::GpsCoordinate{47 + 30.5 / 60, -1}},
        {"47,30.5", 'S', 'N', 90, md::GpsCoordinate{47 + 30.5 / 60, std::nullopt}},
        {"8,15,30W", 'W', 'E', 180, md::GpsCoordinate{30.0 / 3600 + (8 + 15.0 / 60), -1}},
        {"0,0", 'S', 'N', 90, md::GpsCoordinate{0, 1}},
        {"180,0E", 'W', 'E', 180, md::GpsCoordinate{180, 1}},
        {"47,60.0N", 'S', 'N', 90, std::nullopt},
        {"47,30,60N", 'S', 'N', 90, std::nullopt},
        {"91,0N", 'S', 'N', 90, std::nullopt},
        {"180,0.1E", 'W', 'E', 180, std::nullopt},
        {"47,30.5E", 'S', 'N', 90, std::nullopt},
        {"47.,30N", 'S', 'N', 90, std::nullopt},
        {"47,30.N", 'S', 'N', 90, std::nullopt},
        {"47,30,N", 'S', 'N', 90, std::nullopt},
        {"47N", 'S', 'N', 90, std::nullopt},
        {"-47,30N", 'S', 'N', 90, std::nullopt},
        {"47,30NN", 'S', 'N', 90, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md::parse_xmp_gps_coordinate(c.text, c.neg, c.pos, c.max), c.want) << c.text;

    // In a packet: an unparsable attribute falls to the element form.
    const std::string text = R"(exif:GPSLatitude="47,61N" <exif:GPSLatitude>47,30.5N</exif:GPSLatitude>)";
    // Here the limit stands between the two letters, whereas parse_xmp_gps_coordinate takes it
    // last. The attribute fails because 61 minutes is out of range.
    EXPECT_EQ(md::extract_xmp_gps_coordinate(text, "exif:GPSLatitude", 'S', 90, 'N'),
              (md::GpsCoordinate{47 + 30.5 / 60, 1}));
}

TEST(XmpSearch, LinearOnHostileText) {
    // Many opening tags without a '>' and attribute starts without a quote:
    // every lookup must reuse the earlier scans instead of rescanning.
    std::string text;
    // This makes 5.2 million characters with 200,000 starts for each of two keys. Scanning to the
    // end from each start would take about 5e11 steps. No time is asserted, so a quadratic search
    // would show up as a test that hardly finishes.
    for (int i = 0; i < 200000; ++i) text += "<crs:CropLeft<crs:CropTop:";
    const std::string_view keys[] = {"crs:CropLeft", "crs:CropTop", "crs:HasCrop"};
    md::XmpSearch search(text, keys);
    EXPECT_FALSE(search.captures("crs:CropLeft").element);
    EXPECT_FALSE(search.value("crs:CropTop"));
}

}  // namespace
