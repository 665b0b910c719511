/*
 * Takes each interface call through one gate and on to the handler of its facility. call_facility
 * first asks the allow-list, the page's origin and the window label, and then looks the facility
 * up in kRoutes; a call that fails either step is rejected here. Handlers read their arguments
 * with the arg_ helpers and answer directly or through answer_later. The launch arguments and
 * executable path are stored separately by set_launch, which has to run before their readers can
 * return anything useful.
 */
#include "shell/facilities/facility.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "shell/facilities/allow_list.h"
#include "shell/facilities/handlers.h"

namespace vel::shell::facilities {
namespace {

using Handler = void (*)(Call&);

struct Route {
    std::string_view facility;
    Handler handler;
};

// The facilities this application serves. The rest of the allow-list (file
// system, image, menu, resources, tray) is refused: the interface calls none
// of it, and the file facility's "/**" read scope would open the whole disk
// to any script in the page.
constexpr Route kRoutes[] = {
    {"app", app_op},         {"path", path_op},       {"event", event_op},     {"window", window_op},
    {"webview", window_op},  {"http", http_op},       {"store", store_op},     {"account", account_op},
    {"dialog", dialog_op},   {"opener", opener_op},   {"updater", updater_op}, {"process", process_op},
};

std::mutex g_launch_mu;
std::vector<std::string> g_args;
std::filesystem::path g_exe;

}  // namespace

std::string not_allowed(std::string_view facility, std::string_view operation) {
    return std::string(facility) + "." + std::string(operation) + " not allowed";
}

std::vector<std::string> facility_order() {
    return {"http", "store", "account", "dialog", "opener", "fs", "updater", "process"};
}

void call_facility(Call call) {
    const AllowEntry* entry = find_allowed(call.facility, call.operation);
    // All three conditions must hold, and they share one refusal text, so the caller cannot tell
    // which one failed.
    if (!entry || !call.local || call.window_label != kAllowedWindow) {
        call.responder.reject(not_allowed(call.facility, call.operation));
        return;
    }
    for (const auto& r : kRoutes) {
        if (r.facility == call.facility) {
            // The handler gets a reference to this function's own Call, which is gone after the
            // return. A handler that answers later must move the responder out first.
            r.handler(call);
            return;
        }
    }
    // Reached when the allow-list admits an operation whose facility has no entry in kRoutes.
    call.responder.reject(call.facility + "." + call.operation + " is not available in this application");
}

void set_launch(int argc, char** argv) {
    std::lock_guard lock(g_launch_mu);
    g_args.assign(argv, argv + argc);
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminator, so the text is built from the returned length. On failure the
    // path keeps its former value, which is empty at start.
    if (n > 0) g_exe = std::string(buf, static_cast<size_t>(n));
#ifdef VELMORANT_TEST_HOOKS
    // Tests install updates over a copy of their own.
    if (const char* e = std::getenv("VELMORANT_TEST_INSTALLED_EXE"); e && *e) g_exe = e;
#endif
}

const std::vector<std::string>& launch_args() {
    std::lock_guard lock(g_launch_mu);
    return g_args;
}

std::filesystem::path installed_executable() {
    std::lock_guard lock(g_launch_mu);
    return g_exe;
}

void answer(commands::Responder& r, Result<json::Ordered> value) {
    if (value)
        r.resolve(std::move(*value));
    else
        r.reject(value.error());
}

// Moves the responder out of `call`, which must not be used to answer afterwards. The job may run
// after the Call is gone, so `fn` has to own what it uses; copies of the job share the one
// responder.
void answer_later(Call& call, std::function<Result<json::Ordered>()> fn) {
    auto responder = std::make_shared<commands::Responder>(std::move(call.responder));
    auto job = [responder, fn = std::move(fn)] { answer(*responder, fn()); };
    // Without an app the job runs right here, and the answer is given before this function
    // returns.
    if (call.app)
        call.app->runtime().spawn_blocking(std::move(job));
    else
        job();
}

Result<std::string> arg_text(const Call& call, std::string_view key) {
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k)) return err("missing argument " + k);
    const auto& v = call.args.at(k);
    if (!v.is_string()) return err("argument " + k + " must be a string");
    return v.get<std::string>();
}

// A value of the wrong type counts as absent, unlike in arg_text, where it is an error.
std::optional<std::string> arg_opt_text(const Call& call, std::string_view key) {
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k) || !call.args.at(k).is_string()) return std::nullopt;
    return call.args.at(k).get<std::string>();
}

Result<long long> arg_int(const Call& call, std::string_view key) {
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k)) return err("missing argument " + k);
    const auto& v = call.args.at(k);
    if (!v.is_number_integer() && !v.is_number_unsigned()) return err("argument " + k + " must be an integer");
    return v.get<long long>();
}

// The text "true" is not a boolean and gives the fallback.
bool arg_bool(const Call& call, std::string_view key, bool fallback) {
    const std::string k(key);
    if (!call.args.is_object() || !call.args.contains(k) || !call.args.at(k).is_boolean()) return fallback;
    return call.args.at(k).get<bool>();
}

}  // namespace vel::shell::facilities
