// How the window closes without losing the page's last edits. A close from
// outside the page (the window's close button, the window manager) first asks
// the page: it gets the close-requested event, writes what it still holds and
// closes itself with window.close(), which closes at once. A page that does not
// listen is closed at once; one that never answers is closed after the grace
// period, so a hung page never keeps the window open. A page that could not
// write some edits asks instead of closing: the user closes without them or
// keeps the window.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace vel::shell {

// Sent to the page when the window is to close; its payload is null.
inline constexpr std::string_view kCloseRequestedEvent = "velmorant://close-requested";
// How long the page has to close itself after the request.
inline constexpr std::chrono::milliseconds kCloseGrace{5000};

class CloseGate {
public:
    struct Ports {
        // Sends the page the close request; `delivered(true)` once a listener
        // got it, `delivered(false)` when none listens. May never call back
        // (a hung page).
        std::function<void(std::function<void(bool delivered)> answer)> ask_page;
        // Runs `fn` once, `delay` from now, on the same thread.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> fn)> after;
        // Destroys the window (the application then ends).
        std::function<void()> close;
        // Asks the user the close question (`text` below); `answer(true)`
        // for "Close", `answer(false)` for "Cancel".
        std::function<void(const std::string& text, std::function<void(bool close)> answer)> confirm;
    };

    // The close question: its first line is the message box's title line.
    static std::string question_text(std::string_view folder, long long count);

    explicit CloseGate(Ports ports) : ports_(std::move(ports)) {}

    // A close from outside the page. True when the window stays open for now
    // (the gate closes it later); false when it was closed at once. A second
    // request while the page is asked changes nothing.
    bool request_from_outside();
    // The page closed itself (or its automation session ended): at once.
    void close_now();
    // The page holds `count` photos' edits it could not write to `folder`:
    // the user is asked, and no grace period runs meanwhile. `answer(true)`
    // when the window closes, `answer(false)` when it stays open.
    void ask_before_closing(std::string_view folder, long long count, std::function<void(bool closes)> answer);

    bool asking() const { return state_ == State::Asking; }
    bool confirming() const { return state_ == State::Confirming; }
    bool closed() const { return state_ == State::Closed; }

private:
    enum class State { Open, Asking, Confirming, Closed };
    Ports ports_;
    State state_ = State::Open;
};

}  // namespace vel::shell
