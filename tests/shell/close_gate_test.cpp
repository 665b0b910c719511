// The window's close protocol on a fake clock: the page is asked first, closes
// itself at once, and a page that never answers is closed after the grace; a
// page holding edits it could not write has the user asked instead.
#include "shell/close_gate.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vel::shell {
namespace {

using std::chrono::milliseconds;

// The main loop as the gate sees it: timers on a fake clock, the page's
// answer held until the test gives it.
struct Loop {
    milliseconds now{0};
    std::multimap<milliseconds, std::function<void()>> timers;
    std::vector<std::function<void(bool)>> asked;  // answers not yet given
    std::vector<milliseconds> closed_at;
    std::vector<std::string> questions;
    std::vector<std::function<void(bool)>> user;  // the close questions not answered yet

    CloseGate::Ports ports() {
        return {[this](std::function<void(bool)> answer) { asked.push_back(std::move(answer)); },
                [this](milliseconds delay, std::function<void()> fn) { timers.emplace(now + delay, std::move(fn)); },
                [this] { closed_at.push_back(now); },
                [this](const std::string& text, std::function<void(bool)> answer) {
                    questions.push_back(text);
                    user.push_back(std::move(answer));
                }};
    }
    void advance_to(milliseconds t) {
        while (!timers.empty() && timers.begin()->first <= t) {
            auto node = timers.extract(timers.begin());
            now = node.key();
            node.mapped()();
        }
        now = t;
    }
};

TEST(CloseGate, ThePageIsAskedAndItsOwnCloseIsImmediate) {
    Loop loop;
    CloseGate gate(loop.ports());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(gate.request_from_outside());  // the window stays open
    ASSERT_EQ(loop.asked.size(), 1u);
    EXPECT_TRUE(gate.asking());
    loop.asked[0](true);  // a listener got it and writes
    loop.advance_to(milliseconds(1200));
    EXPECT_TRUE(loop.closed_at.empty());
    gate.close_now();  // window.close() after the flush
    EXPECT_EQ(loop.closed_at, std::vector<milliseconds>{milliseconds(1200)});
    // The grace timer that is still due closes nothing a second time.
    loop.advance_to(milliseconds(10000));
    EXPECT_EQ(loop.closed_at.size(), 1u);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[Shell] Close requested; the page writes its edits first\n");
}

TEST(CloseGate, AHungPageIsClosedAfterTheGraceAndFurtherRequestsWait) {
    Loop loop;
    CloseGate gate(loop.ports());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(gate.request_from_outside());
    loop.advance_to(milliseconds(3000));
    // The user presses the close button again: still the same wait.
    EXPECT_TRUE(gate.request_from_outside());
    EXPECT_EQ(loop.asked.size(), 1u);
    loop.advance_to(kCloseGrace - milliseconds(1));
    EXPECT_TRUE(loop.closed_at.empty());
    loop.advance_to(milliseconds(20000));
    EXPECT_EQ(loop.closed_at, std::vector<milliseconds>{kCloseGrace});
    EXPECT_EQ(kCloseGrace, milliseconds(5000));
    EXPECT_TRUE(gate.closed());
    // The answer of a page that woke up late and requests after the close.
    loop.asked[0](false);
    EXPECT_FALSE(gate.request_from_outside());
    gate.close_now();
    EXPECT_EQ(loop.closed_at.size(), 1u);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Shell] The page did not close within 5000 ms; closing\n"), std::string::npos) << log;
}

TEST(CloseGate, WithoutAListenerOrBeforeAnyRequestTheWindowClosesAtOnce) {
    {
        // No listener (a page still loading, another page): closed at once.
        Loop loop;
        CloseGate gate(loop.ports());
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(gate.request_from_outside());
        loop.asked[0](false);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loop.closed_at, std::vector<milliseconds>{milliseconds(0)});
        loop.advance_to(milliseconds(6000));
        EXPECT_EQ(loop.closed_at.size(), 1u);
    }
    {
        // A page that answers at once, before the request returns.
        Loop loop;
        auto ports = loop.ports();
        ports.ask_page = [](std::function<void(bool)> answer) { answer(false); };
        CloseGate gate(ports);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(gate.request_from_outside());
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loop.closed_at.size(), 1u);
    }
    {
        // window.close() without any request.
        Loop loop;
        CloseGate gate(loop.ports());
        gate.close_now();
        EXPECT_EQ(loop.closed_at.size(), 1u);
        EXPECT_TRUE(loop.asked.empty());
        EXPECT_TRUE(loop.timers.empty());
    }
}

TEST(CloseGate, UnsavedEditsAskTheUserWithoutAGraceAndCancelKeepsTheWindow) {
    Loop loop;
    CloseGate gate(loop.ports());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(gate.request_from_outside());
    loop.asked[0](true);
    loop.advance_to(milliseconds(800));  // the page's flush failed
    std::vector<int> answers;            // 1: closes, 0: stays
    gate.ask_before_closing("Shoot 1", 3, [&](bool closes) { answers.push_back(closes); });
    ASSERT_EQ(loop.questions.size(), 1u);
    EXPECT_EQ(loop.questions[0],
              "Close without saving?\n\n3 photos hold changes that could not be saved in \u201cShoot 1\u201d. Closing now "
              "loses them.");
    // The question stays as long as the user needs: the grace closes nothing.
    loop.advance_to(milliseconds(60000));
    EXPECT_TRUE(loop.closed_at.empty());
    EXPECT_TRUE(gate.confirming());
    // A second question while one is shown is not stacked.
    gate.ask_before_closing("Shoot 1", 3, [&](bool closes) { answers.push_back(closes); });
    EXPECT_EQ(loop.questions.size(), 1u);
    loop.user[0](false);  // Cancel
    EXPECT_EQ(answers, (std::vector<int>{0, 0}));
    EXPECT_FALSE(gate.closed());
    EXPECT_FALSE(gate.asking());
    // The next close asks the page again, and this time the user closes.
    ASSERT_TRUE(gate.request_from_outside());
    ASSERT_EQ(loop.asked.size(), 2u);
    loop.asked[1](true);
    gate.ask_before_closing("Shoot 1", 1, [&](bool closes) { answers.push_back(closes); });
    ASSERT_EQ(loop.questions.size(), 2u);
    EXPECT_NE(loop.questions[1].find("\n\n1 photo holds changes that"), std::string::npos) << loop.questions[1];
    loop.user[1](true);  // Close
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(loop.closed_at, std::vector<milliseconds>{milliseconds(60000)});
    EXPECT_TRUE(gate.closed());
    loop.advance_to(milliseconds(120000));
    EXPECT_EQ(loop.closed_at.size(), 1u);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Shell] 3 photo(s) hold unsaved changes; asking before closing\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Shell] Close cancelled; the window stays open\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[Shell] Closing without the unsaved changes\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace vel::shell
