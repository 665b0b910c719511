// Runs one facility call the way the shell does and waits for its answer.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "shell/facilities/facility.h"
#include "shell/headless.h"

namespace vel::test {

// A facility call that answers through a callback becomes a blocking one: the responder fulfils a
// promise, and the caller gets the reply as a plain value.
struct Answer {
    bool ok = false;
    json::Ordered value;  // the result, or the error text
};

inline Answer call(const std::string& facility, const std::string& op, json::Value args = json::Value::object(),
                   std::string label = "main", bool local = true,
                   shell::AppRef app = std::make_shared<shell::HeadlessApp>(), shell::WindowRef window = nullptr) {
    // Shared with the responder, because a reply that arrives after the wait has ended must still
    // find the promise alive.
    auto promise = std::make_shared<std::promise<commands::Reply>>();
    auto fut = promise->get_future();
    shell::facilities::Call c;
    c.facility = facility;
    c.operation = op;
    c.window_label = std::move(label);
    c.local = local;
    c.args = std::move(args);
    c.app = std::move(app);
    c.window = std::move(window);
    c.responder = commands::Responder([promise](commands::Reply r) { promise->set_value(std::move(r)); });
    shell::facilities::call_facility(std::move(c));
    // After 60 seconds without a reply the test gets a failed answer instead of hanging.
    if (fut.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "no answer"};
    auto r = fut.get();
    return {r.ok, std::move(r.value)};
}

}  // namespace vel::test
