/*
 * Moves the window towards closing through a small state machine, acting on it only through the
 * ports. The timer, the page's reply and the user's answer may come late or never, so each
 * callback checks the state before it acts. These callbacks hold a bare this, so the gate must
 * outlive them.
 */
#include "shell/close_gate.h"

#include <cstdio>

#include "common/diagnostics.h"

namespace vel::shell {

bool CloseGate::request_from_outside() {
    if (state_ == State::Closed) return false;
    if (state_ == State::Asking) return true;
    state_ = State::Asking;
    diag("Shell", "Close requested; the page writes its edits first");
    ports_.after(kCloseGrace, [this] {
        if (state_ != State::Asking) return;
        diag("Shell", "The page did not close within {} ms; closing", static_cast<long long>(kCloseGrace.count()));
        close_now();
    });
    ports_.ask_page([this](bool delivered) {
        if (!delivered && state_ == State::Asking) close_now();
    });
    // ask_page may answer within the call; with no listener the gate has then already closed, and
    // this returns false.
    return state_ == State::Asking;
}

std::string CloseGate::question_text(std::string_view folder, long long count) {
    const std::string photos = count == 1 ? "1 photo holds changes" : std::to_string(count) + " photos hold changes";
    return "Close without saving?\n\n" + photos + " that could not be saved in \u201c" + std::string(folder) +
           "\u201d. Closing now loses them.";
}

void CloseGate::ask_before_closing(std::string_view folder, long long count, std::function<void(bool)> answer) {
    if (state_ == State::Closed) return answer(true);
    if (state_ == State::Confirming) return answer(false);  // the question is already shown
    state_ = State::Confirming;
    diag("Shell", "{} photo(s) hold unsaved changes; asking before closing", count);
    ports_.confirm(question_text(folder, count), [this, answer = std::move(answer)](bool close) {
        // close_now may have run while the question was shown; a late answer then reports true and
        // closes nothing again.
        if (state_ != State::Confirming) return answer(state_ == State::Closed);
        if (!close) {
            diag("Shell", "Close cancelled; the window stays open");
            state_ = State::Open;
            return answer(false);
        }
        diag("Shell", "Closing without the unsaved changes");
        answer(true);
        close_now();
    });
}

void CloseGate::close_now() {
    if (state_ == State::Closed) return;
    // Set before the port runs, so a close_now reached from inside it returns at the check above.
    state_ = State::Closed;
    ports_.close();
}

}  // namespace vel::shell
