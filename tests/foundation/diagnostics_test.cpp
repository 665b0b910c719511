#include <gtest/gtest.h>

#include <string>

#include "common/diagnostics.h"

namespace vel {
namespace {

// The line as a reader of the log sees it: the bracketed tag, one space, the
// text as given (braces and percent signs of the text are not format syntax
// once formatted), one line end.
TEST(Diagnostics, WritesOneBracketedLine) {
    struct Case {
        std::string tag, text, line;
    };
    const Case cases[] = {
        {"Sidecar", "Saved: notes.json", "[Sidecar] Saved: notes.json\n"},
        {"DNG", "", "[DNG] \n"},
        {"Cache", "100% {done}", "[Cache] 100% {done}\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        diag_line(c.tag, c.text);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line) << c.tag;
    }
    ::testing::internal::CaptureStderr();
    diag("sips", "Decoded {} bytes ({:.1f} MB) at {}%", 3145728, 3.0, 95);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[sips] Decoded 3145728 bytes (3.0 MB) at 95%\n");
}

}  // namespace
}  // namespace vel
