// Every test of this binary sees only the test fonts and a fixed locale.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
struct FontEnvironment : ::testing::Environment {
    void SetUp() override {
        setenv("FONTCONFIG_FILE", LABEL_FONTCONFIG_FILE, 1);
        setenv("LANG", "C.UTF-8", 1);
    }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new FontEnvironment);
}  // namespace
