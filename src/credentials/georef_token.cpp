#include "credentials/georef_token.h"

#include <libsecret/secret.h>

#include <fmt/format.h>

namespace vel::credentials {
namespace {

// Items stored by other clients (secret-tool) carry no schema name, so the
// lookup matches on the attributes alone.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "app.velmorant.desktop.GeorefToken",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// A bearer token is short; anything larger is not one and is not sent.
constexpr size_t kMaxTokenBytes = 16 * 1024;

}  // namespace

Result<std::optional<std::string>> read_georef_token() {
    GError* e = nullptr;
    gchar* v = secret_password_lookup_sync(schema(), nullptr, &e, "application", kGeorefApplication, "name",
                                           kGeorefName, nullptr);
    if (e) {
        std::string msg = e->message ? e->message : "unknown error";
        g_error_free(e);
        if (v) secret_password_free(v);
        return err(fmt::format("Credential store: {}", msg));
    }
    if (!v) return std::optional<std::string>{};
    std::string token(v);
    secret_password_free(v);  // wipes the copy libsecret held
    if (token.size() > kMaxTokenBytes) return err("Credential store: the stored token is too long");
    if (token.empty()) return std::optional<std::string>{};
    return std::optional<std::string>{std::move(token)};
}

Result<json::Ordered> cmd_georef_token(const commands::Args&) {
    VEL_TRY(auto token, read_georef_token());
    if (!token) return json::Ordered();
    return json::Ordered(std::move(*token));
}

}  // namespace vel::credentials
