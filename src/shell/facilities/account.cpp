// Account-service sign-in: the publishable key for the interface's client and
// the authorization header that holds the sign-in state. The header is a
// session secret: it lives in the Secret Service, never in a file or a log;
// without a Secret Service it is kept in memory for the run only.
#include <libsecret/secret.h>

#include <mutex>
#include <optional>

#include "shell/facilities/handlers.h"
#include "shell/glib_owner.h"
#include "shell/hosts.h"

namespace vel::shell::facilities {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "app.velmorant.desktop.SignIn",
        SECRET_SCHEMA_NONE,
        {{"kind", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

constexpr const char* kKind = "authorization-header";

std::mutex g_mu;
std::optional<std::string> g_memory;  // the header when no Secret Service keeps it
bool g_loaded = false;

// Errors of the keyring are not reported to the page: the state then lives
// in memory. Their text never carries the secret.
std::optional<std::string> keyring_read() {
    GErrorOwner e;
    Owned<gchar, &secret_password_free> v(
        secret_password_lookup_sync(schema(), nullptr, e.out(), "kind", kKind, nullptr));
    if (e || !v) return std::nullopt;
    return std::string(v.get());
}

bool keyring_write(const std::optional<std::string>& value) {
    GErrorOwner e;
    if (value)
        return secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Velmorant sign-in", value->c_str(),
                                          nullptr, e.out(), "kind", kKind, nullptr);
    return secret_password_clear_sync(schema(), nullptr, e.out(), "kind", kKind, nullptr) || !e;
}

}  // namespace

void account_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "initialize") {
        return call.responder.resolve(json::Ordered{{"publishableKey", std::string(hosts::kAccountPublishableKey)}});
    }
    if (op == "get_authorization_header") {
        return answer_later(call, []() -> Result<json::Ordered> {
            std::lock_guard lock(g_mu);
            if (!g_loaded) {
                g_memory = keyring_read();
                g_loaded = true;
            }
            return g_memory ? json::Ordered(*g_memory) : json::Ordered();
        });
    }
    if (op == "set_authorization_header") {
        std::optional<std::string> value;
        if (call.args.is_object() && call.args.contains("value") && !call.args.at("value").is_null()) {
            if (!call.args.at("value").is_string()) return call.responder.reject("argument value must be a string");
            value = call.args.at("value").get<std::string>();
            if (value->size() > 16384) return call.responder.reject("the header is too long");
            if (value->empty()) value.reset();
        }
        return answer_later(call, [value]() -> Result<json::Ordered> {
            std::lock_guard lock(g_mu);
            g_memory = value;
            g_loaded = true;
            (void)keyring_write(value);
            return json::Ordered();
        });
    }
    call.responder.reject(not_allowed(call.facility, op));
}

}  // namespace vel::shell::facilities
