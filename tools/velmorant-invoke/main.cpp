// velmorant-invoke NAME ['JSON-ARGS' | -] [--timeout SECONDS]
//
// Runs one command through the real dispatcher without a window, as the
// interface would call it. Prints one JSON line per event, then the answer
// {"ok":true,"value":...} or {"ok":false,"error":"..."}, after every background
// job the command started has ended. Exit status: 0 answered, 1 rejected,
// 2 not found or misuse (and a time-out).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>

#include "commands/dispatch.h"
#include "shell/headless.h"
#include "shell/startup.h"

namespace {

std::mutex g_out;

void print_line(const std::string& s) {
    std::lock_guard lk(g_out);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void finish(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Background threads may still be running after a time-out; leave without
    // joining or destroying anything they use.
    std::_Exit(status);
}

[[noreturn]] void usage(const char* msg) {
    std::fprintf(stderr, "velmorant-invoke: %s\nusage: velmorant-invoke NAME ['JSON-ARGS' | -] [--timeout SECONDS]\n",
                 msg);
    finish(2);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vel;
    std::string name;
    std::string args_text;
    bool have_args = false;
    double timeout_s = 120;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--timeout") {
            if (i + 1 >= argc) usage("--timeout needs a value");
            char* end = nullptr;
            timeout_s = std::strtod(argv[++i], &end);
            if (!end || *end || !(timeout_s > 0)) usage("--timeout needs a positive number of seconds");
        } else if (name.empty()) {
            name = a;
        } else if (!have_args) {
            have_args = true;
            if (a == "-") {
                args_text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
            } else {
                args_text = a;
            }
        } else {
            usage("too many arguments");
        }
    }
    if (name.empty()) usage("missing command name");
    if (!have_args) args_text = "{}";

    auto doc = json::Document::parse(args_text);
    if (!doc) usage(("JSON-ARGS is not valid JSON: " + doc.error()).c_str());
    if (!doc->root().is_object()) usage("JSON-ARGS must be a JSON object");

    auto app = std::make_shared<shell::HeadlessApp>();
    // The app's own start-up step: the same cache folder as the window
    // (the private fallback only when no per-user folder resolves).
    shell::setup_step(*app);
    auto window = std::make_shared<shell::HeadlessWindow>(
        "main", [](std::string_view event, const json::Ordered& payload) {
            json::Ordered line;
            line["event"] = std::string(event);
            line["payload"] = payload;
            print_line(json::dump(line));
        });

    std::promise<commands::Reply> promise;
    auto answer = promise.get_future();
    commands::Invocation call{name, std::move(*doc), app, window,
                              commands::Responder([&promise](commands::Reply r) { promise.set_value(std::move(r)); })};

    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(timeout_s * 1000));
    if (!commands::invoke_handler(call)) {
        print_line(json::dump(json::Ordered{{"ok", false}, {"error", commands::command_not_found(name)}}));
        finish(2);
    }
    if (answer.wait_until(deadline) != std::future_status::ready) {
        std::fprintf(stderr, "velmorant-invoke: no answer within %g s\n", timeout_s);
        print_line(json::dump(json::Ordered{{"ok", false}, {"error", "no answer within the time-out"}}));
        finish(2);
    }
    commands::Reply reply = answer.get();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    bool idle = app->runtime().wait_idle(std::max(left, std::chrono::milliseconds(0)));
    json::Ordered final_line;
    final_line["ok"] = reply.ok;
    final_line[reply.ok ? "value" : "error"] = std::move(reply.value);
    print_line(json::dump(final_line));
    if (!idle) {
        std::fprintf(stderr, "velmorant-invoke: background work still running after %g s\n", timeout_s);
        finish(2);
    }
    finish(reply.ok ? 0 : 1);
}
