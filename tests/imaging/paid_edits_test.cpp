/*
 * Checks the store that keeps edited pictures as files in the cache folder under a stem and an
 * action. Saving decodes base64 and answers the file's path, looking up answers that path or
 * nothing, and discarding removes the file. The first three tests call the functions directly and
 * so share one cache folder, while the last runs the command-line program with a cache folder of
 * its own.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "imaging/cache_paths.h"
#include "imaging/paid_edits.h"
#include "support.h"

namespace vel::imaging {
namespace {

TEST(PaidEdits, SaveFindReplaceDiscard) {
    const auto want = path_text(cache_folder() / "edit-paid-DJI_0001-1a2b3c4d-sky.jpg");
    EXPECT_EQ(paid_edit_path("DJI_0001-1a2b3c4d", "sky"), std::nullopt);
    EXPECT_EQ(save_paid_edit("DJI_0001-1a2b3c4d", "sky", "/9j/2Q==").value(), want);
    // The content is the decoded input: "/9j/" gives FF D8 FF and "2Q==" gives D9.
    EXPECT_EQ(testing::read_bytes(want), (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(paid_edit_path("DJI_0001-1a2b3c4d", "sky"), want);

    // A second save replaces the content, an empty one stores an empty file.
    ASSERT_TRUE(save_paid_edit("DJI_0001-1a2b3c4d", "sky", "YWJj"));
    // Plain text is stored as readily as a picture, so saving does not insist on JPEG content.
    EXPECT_EQ(testing::read_bytes(want), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    ASSERT_TRUE(save_paid_edit("DJI_0001-1a2b3c4d", "sky", ""));
    EXPECT_TRUE(testing::read_bytes(want).empty());

    discard_paid_edit("DJI_0001-1a2b3c4d", "sky");
    EXPECT_EQ(paid_edit_path("DJI_0001-1a2b3c4d", "sky"), std::nullopt);
    discard_paid_edit("DJI_0001-1a2b3c4d", "sky");  // never saved: nothing happens
    discard_paid_edit("never", "saved");
}

TEST(PaidEdits, RefusesBadInputWithoutWriting) {
    const struct {
        std::string stem, action, b64, error;
    } cases[] = {
        {"s", "a", "/9j/\n2Q==", "bad base64: Invalid symbol 10, offset 4."},
        {"s", "a", "/9j/2Q", "bad base64: Invalid padding"},
        {"../../outside", "a", "", "bad name: ../../outside"},
        {"s", "sub/dir", "", "bad name: sub/dir"},
        {"s", "..", "", "bad name: .."},
        {"s", "a\\b", "", "bad name: a\\b"},
        {std::string("nul\0x", 5), "a", "", std::string("bad name: nul\0x", 15)},
    };
    // The bad names come with empty base64, which is valid input, so only the name can cause the
    // refusal. In the first case the newline is byte 10 and follows four good characters, hence
    // offset 4.
    for (const auto& c : cases) {
        auto r = save_paid_edit(c.stem, c.action, c.b64);
        ASSERT_FALSE(r) << c.stem << " " << c.action;
        EXPECT_EQ(r.error(), c.error);
        EXPECT_EQ(paid_edit_path(c.stem, c.action), std::nullopt);
    }
    // Both base64 cases use the acceptable names "s" and "a", so a missing file here shows that a
    // decoding error leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(cache_folder() / "edit-paid-s-a.jpg"));
}

TEST(PaidEdits, WriteFailureIsReported) {
    // A folder under the file's name cannot be opened for writing.
    std::filesystem::create_directories(cache_folder() / "edit-paid-busy-x.jpg");
    auto r = save_paid_edit("busy", "x", "YWJj");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "write failed: Is a directory (os error 21)");
}

TEST(PaidEdits, CommandsThroughTheDispatcher) {
    testing::TempDir dir;
    // Each call is a new process, so what one command saves reaches the next only through the
    // files under this folder.
    const auto invoke = [&](const std::string& name, const std::string& args) {
        return testing::run(fmt::format("XDG_CACHE_HOME={} {} {} {}", dir.path().string(),
                                        testing::bin("velmorant-invoke"), name, testing::shell_quote(args)));
    };
    auto saved = invoke("save_paid_edit", R"({"stem":"p-0000abcd","action":"erase","jpegBase64":"YWJj"})");
    EXPECT_EQ(saved.status, 0);
    EXPECT_NE(saved.out.find("edit-paid-p-0000abcd-erase.jpg\"}"), std::string::npos) << saved.out;
    // Saving and looking up answer the same path, so their whole output must be identical.
    EXPECT_EQ(invoke("paid_edit_path", R"({"stem":"p-0000abcd","action":"erase"})").out, saved.out);
    EXPECT_EQ(invoke("discard_paid_edit", R"({"stem":"p-0000abcd","action":"erase"})").out,
              "{\"ok\":true,\"value\":null}\n");
    EXPECT_EQ(invoke("paid_edit_path", R"({"stem":"p-0000abcd","action":"erase"})").out,
              "{\"ok\":true,\"value\":null}\n");
    // "YW" lacks its "==" padding, and the function's error text has to arrive unchanged in the
    // JSON answer.
    auto bad = invoke("save_paid_edit", R"({"stem":"p","action":"erase","jpegBase64":"YW"})");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "{\"ok\":false,\"error\":\"bad base64: Invalid padding\"}\n");
}

}  // namespace
}  // namespace vel::imaging
