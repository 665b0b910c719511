// The converter's 60 s limit at full length, on a DNG LibRaw cannot decode:
// the time-out lines, then the embedded preview.
#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "dng_builder.h"
#include "dng_walk/dng_walk.h"
#include "imaging/raw_convert.h"
#include "support.h"

namespace vel::imaging {
namespace {

TEST(ConverterTimeout, KillsAfterSixtySecondsAndFallsBackToThePreview) {
    testing::TempDir dir;
    // The 600 s sleep lies far beyond the 70 s bound below, so the script cannot end by itself in
    // time.
    testing::ScopedEnv env("VELMORANT_RAWCONV", testing::write_script(dir, "hang.sh", "exec sleep 600"));
    testing::DngSpec spec;
    // Deflate makes LibRaw refuse the file, which leaves the embedded preview as the last resort.
    spec.compression = 8;
    const auto dng = dir.file("slow.dng");
    testing::write_bytes(dng, testing::make_dng(spec));

    const auto t0 = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    const auto cached = dng_to_temp_jpeg(dng);
    const auto log = ::testing::internal::GetCapturedStderr();
    const auto took = std::chrono::steady_clock::now() - t0;

    // The lower bound shows that the full limit was waited out, the upper one that the kill and
    // the fallback add little.
    EXPECT_GT(took, std::chrono::seconds(60));
    EXPECT_LT(took, std::chrono::seconds(70));
    for (const char* want : {
             "[sips] Timeout after 60s \u2014 killing process\n",
             "[DNG] sips failed: Decode: sips timeout (60s) \u2014 trying LibRaw\n",
             "\u2014 using 960px fallback\n",
         })
        EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
    ASSERT_TRUE(cached);
    // 80 x 60 is DngSpec's default preview size. The raw image is 96 x 64 and the thumbnail 32 x
    // 24, so the size tells which picture was taken.
    EXPECT_EQ(dng::get_jpeg_dimensions(testing::read_bytes(*cached)), (dng::Dimensions{80, 60}));
    EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);  // no zombie left
}

}  // namespace
}  // namespace vel::imaging
