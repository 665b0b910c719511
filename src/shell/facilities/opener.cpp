// The opener: hands URLs the allow-list's opener scope admits to the system's
// default handler, and shows a file in its folder.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shell/facilities/allow_list.h"
#include "shell/facilities/handlers.h"
#include "shell/facilities/opener.h"
#include "shell/facilities/url_scope.h"
#include "shell/glib_owner.h"

namespace vel::shell::facilities {
namespace {

// Both the URL path and the reveal path end here. The URI is taken as given: open_url checks it
// beforehand, while reveal_item_in_dir passes a folder URI it built itself.
Result<void> launch_uri(const std::string& uri) {
#ifdef VELMORANT_TEST_HOOKS
    // Tests read what would have been opened instead of starting a browser.
    if (const char* log = std::getenv("VELMORANT_TEST_OPENER_LOG"); log && *log) {
        // Append mode keeps the entries of earlier launches, one per line, so a test can read a
        // whole sequence.
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", uri.c_str());
            std::fclose(f);
            return {};
        }
        return err("cannot write the opener log");
    }
#endif
    GErrorOwner e;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, e.out()))
        return err("cannot open " + uri + ": " + e.message("no application opens it"));
    return {};
}

}  // namespace

Result<void> check_opener_url(std::string_view url) {
    // The scope test needs the parsed parts, so a URL that does not parse is refused first, with
    // the parser's own reason.
    auto parsed = parse_url(url);
    if (!parsed) return err("the opener refuses this URL: " + parsed.error());
    if (!in_scope(*parsed, opener_scope())) return err("the opener refuses this URL: " + std::string(url));
    return {};
}

Result<void> open_url(const std::string& url) {
    // A refused URL returns its error here and never reaches the desktop.
    VEL_CHECK(check_opener_url(url));
    return launch_uri(url);
}

void opener_op(Call& call) {
    if (call.operation == "open_url") {
        auto url = arg_text(call, "url");
        if (!url) return call.responder.reject(url.error());
        return answer(call.responder, [&]() -> Result<json::Ordered> {
            VEL_CHECK(open_url(*url));
            return json::Ordered();
        }());
    }
    if (call.operation == "reveal_item_in_dir") {
        auto path = arg_text(call, "path");
        if (!path) return call.responder.reject(path.error());
        // The path is captured by value, so the deferred work does not depend on this function's
        // locals.
        return answer_later(call, [path = *path]() -> Result<json::Ordered> {
            const std::filesystem::path p(path);
            std::error_code ec;
            // The error_code overload keeps exists() from throwing; an item that cannot be
            // examined is reported as missing.
            if (!p.is_absolute() || !std::filesystem::exists(p, ec)) return err("no such item: " + path);
            const std::string item = take_text(g_file_get_uri(Ref<GFile>(g_file_new_for_path(p.c_str())).get()));
#ifdef VELMORANT_TEST_HOOKS
            if (const char* log = std::getenv("VELMORANT_TEST_OPENER_LOG"); log && *log) {
                VEL_CHECK(launch_uri("reveal " + item));
                return json::Ordered();
            }
#endif
            // The file manager selects the item; without one, open its folder.
            if (Ref<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)}) {
                // The "^as" format reads a C array of strings up to its null entry, so the
                // terminator is required.
                const char* items[] = {item.c_str(), nullptr};
                // Waits at most 5000 ms. The error is not collected: an empty reply simply leads
                // to the folder fallback below.
                VariantRef r(g_dbus_connection_call_sync(
                    bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
                bus.reset();
                if (r) return json::Ordered();
            }
            const std::string parent_uri =
                take_text(g_file_get_uri(Ref<GFile>(g_file_new_for_path(p.parent_path().c_str())).get()));
            VEL_CHECK(launch_uri(parent_uri));
            return json::Ordered();
        });
    }
    call.responder.reject(not_allowed(call.facility, call.operation));
}

}  // namespace vel::shell::facilities
