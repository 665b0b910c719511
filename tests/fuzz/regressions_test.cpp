// Replays every committed input of regressions/<target>/ through the target's
// entry, so each fault a campaign found stays fixed. The sanitizer build turns
// a return to the old fault into a failure; here it must not crash or hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

const std::filesystem::path kRegressions = std::filesystem::path(VELMORANT_TEST_DATA) / "regressions";

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const auto& [name, entry] : vel::fuzz::registry()) names.push_back(name);
    return names;
}

class FuzzRegressions : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressions, EveryCommittedInputRunsCleanly) {
    const auto dir = kRegressions / GetParam();
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir << " is missing";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename() != ".keep") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    const auto entry = vel::fuzz::registry().at(GetParam());
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(target_names()),
                         [](const auto& info) { return info.param; });

// A folder without a target would never be replayed.
TEST(FuzzRegressionFolders, EachFolderBelongsToATarget) {
    for (const auto& e : std::filesystem::directory_iterator(kRegressions)) {
        if (!e.is_directory()) continue;
        EXPECT_TRUE(vel::fuzz::registry().count(e.path().filename().string())) << e.path();
    }
}

}  // namespace
