/*
 * Checks how JSON text becomes a Document: repeated keys are remembered beside the plain DOM,
 * objects iterate in byte order, and errors carry line and column. It also covers the nesting
 * limit and how dump treats broken UTF-8.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/document.h"

using vel::json::Document;

namespace {

TEST(Document, RecordsKeysGivenTwicePerObject) {
    auto doc = Document::parse(R"({"a":1,"b":{"x":1,"x":2,"y":0,"y":1,"y":2},"a":3})");
    ASSERT_TRUE(doc) << doc.error();
    const auto& root = doc->root();
    EXPECT_EQ(root["a"], 3);  // the plain DOM keeps the last value
    EXPECT_EQ(root["b"]["x"], 2);
    ASSERT_NE(doc->duplicates_of(root), nullptr);
    EXPECT_EQ(*doc->duplicates_of(root), std::vector<std::string>{"a"});
    ASSERT_NE(doc->duplicates_of(root["b"]), nullptr);
    // Each repeated key is listed once, however often it recurs: y appears three times in the text
    // but once here.
    EXPECT_EQ(*doc->duplicates_of(root["b"]), (std::vector<std::string>{"x", "y"}));
}

TEST(Document, DuplicateInfoSurvivesArraysAndMoves) {
    auto doc = Document::parse(R"([{"k":1},{"k":1,"k":2},[{"z":0,"z":1}]])");
    ASSERT_TRUE(doc);
    // Duplicates are looked up by object, so the lookup must still work for the nodes of the moved
    // document.
    Document moved = std::move(*doc);
    const auto& root = moved.root();
    EXPECT_EQ(moved.duplicates_of(root[0]), nullptr);
    ASSERT_NE(moved.duplicates_of(root[1]), nullptr);
    ASSERT_NE(moved.duplicates_of(root[2][0]), nullptr);
    EXPECT_EQ((*moved.duplicates_of(root[2][0]))[0], "z");
}

TEST(Document, ObjectsIterateInByteOrderOfKeys) {
    // Upper case sorts before lower case, and bytes >= 0x80 after ASCII.
    auto doc = Document::parse(R"({"é":1,"z":2,"Z":3,"a":4,"_":5,"aa":6})");
    ASSERT_TRUE(doc);
    std::string order;
    for (const auto& [k, v] : doc->root().items()) order += k + ",";
    EXPECT_EQ(order, "Z,_,a,aa,z,é,");
}

TEST(Document, ParseErrors) {
    // Columns count from 1: in the first case the x is the ninth character. At the end of input
    // the column is that of the last character, hence 0 for empty text.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"a":1} x)", "trailing characters at line 1 column 9"},
        {"{\"a\":1}\n\n  [", "trailing characters at line 3 column 3"},
        {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"a":tru})", "invalid value at line 1 column 9"},
        {R"([1,])", "expected value at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto doc = Document::parse(c.text);
        ASSERT_FALSE(doc) << c.text;
        EXPECT_EQ(doc.error(), c.error) << c.text;
    }
}

TEST(Document, NestingIsCapped) {
    // Depth 100000 could exhaust the stack of a recursive parser; depth 100 must still be
    // accepted.
    std::string deep(100000, '[');
    auto doc = Document::parse(deep);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error(), "recursion limit exceeded");
    std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(Document::parse(ok));
}

TEST(Document, DumpReplacesInvalidUtf8) {
    // The literal is split because "\xffb" would be read as one hex escape. The bad byte becomes
    // U+FFFD, bytes EF BF BD.
    vel::json::Ordered v = std::string("a\xff" "b");
    EXPECT_EQ(vel::json::dump(v), "\"a\xEF\xBF\xBD" "b\"");
}

}  // namespace
