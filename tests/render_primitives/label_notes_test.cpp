/*
 * Checks the notes a thread gathers about label drawing: lists without repeats, flags, and what
 * taking or resetting leaves behind. One test stays on a single thread; the other runs several at
 * once to show that their notes do not mix. Both reset first, because notes outlast a test on the
 * same thread.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "overlay/label_notes.h"

namespace {

using namespace vel::overlay;

TEST(LabelNotes, KeepFirstNotedOrderWithoutRepeats) {
    reset_label_notes();
    note_part_skipped("icon");
    note_part_skipped("base_dot");
    note_part_skipped("icon");
    note_notdef(U"\u05d0b\u05d0");
    // The b was noted above, so only the new character is added, after the earlier ones.
    note_notdef(U"\U0001F600b");
    note_notdef(U"");
    note_glyph_not_drawn();

    const LabelNotes taken = take_label_notes();
    EXPECT_EQ(taken.skipped_parts, (std::vector<std::string>{"icon", "base_dot"}));
    EXPECT_EQ(taken.missing_chars, U"\u05d0b\U0001F600");
    EXPECT_TRUE(taken.glyph_not_drawn);
    EXPECT_FALSE(taken.fallback_not_bold);
    EXPECT_FALSE(taken.label_text_drawn);
    // Taking leaves empty notes behind.
    EXPECT_EQ(label_notes(), LabelNotes{});

    note_label_text_drawn();
    note_fallback_not_bold();
    note_part_skipped("anchor_pin");
    reset_label_notes();
    EXPECT_EQ(label_notes(), LabelNotes{});
}

TEST(LabelNotes, EachThreadHasItsOwn) {
    reset_label_notes();
    note_part_skipped("main");
    std::vector<LabelNotes> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &seen] {
            reset_label_notes();
            for (int i = 0; i < 1000; ++i) {
                note_part_skipped("part" + std::to_string(t));
                note_notdef(std::u32string(1, char32_t(U'a' + t)));
            }
            if (t % 2) note_label_text_drawn();
            // Notes are taken inside the thread, since another thread would get its own instead.
            // Each thread fills its own slot, so no lock is needed.
            seen[t] = take_label_notes();
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(seen[t].skipped_parts, std::vector<std::string>{"part" + std::to_string(t)});
        EXPECT_EQ(seen[t].missing_chars, std::u32string(1, char32_t(U'a' + t)));
        EXPECT_EQ(seen[t].label_text_drawn, t % 2 == 1);
    }
    // The main thread's note, made before the others began, must survive their resets and takes.
    EXPECT_EQ(label_notes().skipped_parts, std::vector<std::string>{"main"});
    reset_label_notes();
}

}  // namespace
