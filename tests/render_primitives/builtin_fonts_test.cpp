/*
 * Checks the fonts built into the program against a hand-written table and against the npm
 * packages they come from. Fonts are looked up by id; their regular and bold bytes are compared
 * with the package files and then parsed, so that family, weight and units per em are confirmed
 * from the font data itself. Further tests hold the lookup to exact ids and the shipped licence
 * texts to the packages' own. The packages must be installed under fonts/node_modules, or the face
 * and licence tests fail.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "font_test_util.h"
#include "fonts/builtin_fonts.h"

namespace {

using vel::fonts::bundled;
using vel::fonts::bundled_fonts;

// A file that can't be opened gives an empty string, so callers must check for content before
// comparing. Binary mode keeps the bytes as stored.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kPackages = std::string(VELMORANT_SOURCE_DIR) + "/fonts/node_modules/@expo-google-fonts/";

struct Expected {
    const char* id;
    const char* family;
    std::uint16_t upem;
    std::uint8_t kind;
    const char* regular_file;  // inside the npm packages
    const char* bold_file;
};

// Rows follow the order of bundled_fonts(), because entries are compared by index, and the first
// one must be the default font. A new font needs a row in the same place.
const Expected kTable[] = {
    {"bundled:inter", "Inter", 2048, 0, "inter/400Regular/Inter_400Regular.ttf", "inter/700Bold/Inter_700Bold.ttf"},
    {"bundled:plus-jakarta", "Plus Jakarta Sans", 1000, 0,
     "plus-jakarta-sans/400Regular/PlusJakartaSans_400Regular.ttf",
     "plus-jakarta-sans/700Bold/PlusJakartaSans_700Bold.ttf"},
    {"bundled:manrope", "Manrope", 2000, 0, "manrope/400Regular/Manrope_400Regular.ttf",
     "manrope/700Bold/Manrope_700Bold.ttf"},
    {"bundled:playfair", "Playfair Display", 1000, 1, "playfair-display/400Regular/PlayfairDisplay_400Regular.ttf",
     "playfair-display/700Bold/PlayfairDisplay_700Bold.ttf"},
    {"bundled:lora", "Lora", 1000, 1, "lora/400Regular/Lora_400Regular.ttf", "lora/700Bold/Lora_700Bold.ttf"},
    {"bundled:jetbrains-mono", "JetBrains Mono", 1000, 2, "jetbrains-mono/400Regular/JetBrainsMono_400Regular.ttf",
     "jetbrains-mono/700Bold/JetBrainsMono_700Bold.ttf"},
};

TEST(BuiltinFonts, EveryFaceLoadsByIdAsTheStaticFileItNames) {
    ASSERT_EQ(bundled_fonts().size(), std::size(kTable));
    for (std::size_t i = 0; i < std::size(kTable); ++i) {
        const Expected& e = kTable[i];
        SCOPED_TRACE(e.id);
        const auto* entry = bundled(e.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry, &bundled_fonts()[i]);  // table order
        EXPECT_EQ(entry->family, e.family);
        EXPECT_EQ(entry->kind, e.kind);
        const std::pair<const vel::fonts::SharedBytes*, std::pair<const char*, int>> faces[] = {
            {&entry->regular, {e.regular_file, 400}}, {&entry->bold, {e.bold_file, 700}}};
        for (const auto& [bytes, file_weight] : faces) {
            // The executable carries exactly the pinned package's file.
            const std::string file = slurp(kPackages + file_weight.first);
            ASSERT_FALSE(file.empty()) << file_weight.first;
            // Equal sizes are required first: memcmp reads file.size() bytes from both sides.
            ASSERT_EQ(file.size(), bytes->size());
            EXPECT_EQ(std::memcmp(file.data(), bytes->data(), file.size()), 0);
            const auto facts = vel::test::font_facts(bytes->span());
            ASSERT_TRUE(facts.has_value());
            EXPECT_EQ(facts->family, e.family);
            EXPECT_EQ(facts->weight_class, file_weight.second);
            EXPECT_EQ(facts->units_per_em, e.upem);
            // A static face may still carry a STAT table, so the two are checked separately.
            EXPECT_FALSE(facts->variable);
            EXPECT_TRUE(facts->has_stat);
            EXPECT_TRUE(facts->truetype_outlines);
        }
        // Every lookup hands out views of the same storage: no copies.
        EXPECT_TRUE(bundled(e.id)->regular.same_object(entry->regular));
    }
    EXPECT_EQ(vel::fonts::kDefaultFontId, bundled_fonts()[0].id);
}

TEST(BuiltinFonts, LookupIsExactAndCaseSensitive) {
    // Near misses of real ids: other case, missing prefix, stray spaces, the npm package name in
    // place of the id, and the empty string. A lookup that trimmed or folded case would fail here.
    for (const char* id : {"bundled:Inter", "inter", "bundled:", "bundled:inter ", " bundled:inter", "bundled:roboto",
                           "bundled:plus-jakarta-sans", "custom:inter", ""})
        EXPECT_EQ(bundled(id), nullptr) << "'" << id << "'";
    EXPECT_EQ(bundled("bundled:inter"), &bundled_fonts()[0]);
    EXPECT_EQ(bundled("bundled:jetbrains-mono"), &bundled_fonts()[5]);
}

TEST(BuiltinFonts, LicenceNoticesShipWithThePinnedFiles) {
    for (const char* family : {"inter", "plus-jakarta-sans", "manrope", "playfair-display", "lora", "jetbrains-mono"}) {
        const std::string shipped = slurp(std::string(VELMORANT_SOURCE_DIR) + "/fonts/licenses/" + family + "-OFL.txt");
        // Needed besides the comparison below, because two unreadable files would both be empty
        // and compare equal.
        EXPECT_NE(shipped.find("SIL Open Font License, Version 1.1"), std::string::npos) << family;
        EXPECT_EQ(shipped, slurp(kPackages + family + "/LICENSE_FONT")) << family;
    }
}

}  // namespace
