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
    return state_ == State::Asking;
}

void CloseGate::close_now() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    ports_.close();
}

}  // namespace vel::shell
