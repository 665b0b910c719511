// The shell's core queries: application facts, path operations, events, and
// the window and webview queries answered by the desktop window.
#include <webkit2/webkit2.h>

#include <atomic>

#include "shell/config.h"
#include "shell/facilities/handlers.h"
#include "shell/facilities/path_ops.h"

namespace vel::shell::facilities {

void app_op(Call& call) {
    const std::string& op = call.operation;
    static std::atomic<long long> next_listener{1};
    if (op == "name") return call.responder.resolve("Velmorant");
    if (op == "version") return call.responder.resolve(VELMORANT_VERSION);
    if (op == "identifier") return call.responder.resolve(std::string(app_identifier()));
    if (op == "bundle_type") return call.responder.resolve("deb");
    if (op == "shell_version") {
        return call.responder.resolve(std::to_string(webkit_get_major_version()) + "." +
                                      std::to_string(webkit_get_minor_version()) + "." +
                                      std::to_string(webkit_get_micro_version()));
    }
    // Application-level events (none are sent on this platform): the
    // listener gets an id so the interface can remove it again.
    if (op == "register_listener") return call.responder.resolve(next_listener++);
    if (op == "remove_listener") return call.responder.resolve(nullptr);
    call.responder.reject(not_allowed(call.facility, op));
}

void path_op(Call& call) { answer(call.responder, path_operation(call.operation, call.args, call.app.get())); }

void event_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "emit" || op == "emit_to") {
        auto name = arg_text(call, "event");
        if (!name) return call.responder.reject(name.error());
        if (name->empty() || name->size() > 256) return call.responder.reject("invalid event name");
        if (op == "emit_to") {
            // The one window is the only target there is.
            auto target = arg_opt_text(call, "target").value_or("main");
            if (target != "main") return call.responder.reject("no window " + target);
        }
        json::Ordered payload = call.args.is_object() && call.args.contains("payload")
                                    ? json::Ordered::parse(call.args.at("payload").dump())
                                    : json::Ordered();
        if (!call.window) return call.responder.reject("no window");
        return answer(call.responder, [&]() -> Result<json::Ordered> {
            VEL_CHECK(call.window->emit(*name, payload));
            return json::Ordered();
        }());
    }
    // Listeners live in the page's bridge: the native side only acknowledges.
    if (op == "listen") return call.responder.resolve(0);
    if (op == "unlisten") return call.responder.resolve(nullptr);
    call.responder.reject(not_allowed(call.facility, op));
}

void window_op(Call& call) {
    if (!call.host) return call.responder.reject("no window");
    answer(call.responder, call.facility == "window" ? call.host->window_query(call.operation, call.args)
                                                     : call.host->webview_query(call.operation));
}

void process_op(Call& call) {
    if (!call.host) return call.responder.reject("restarting needs the desktop window");
    call.host->restart();
    call.responder.resolve(nullptr);
}

}  // namespace vel::shell::facilities
