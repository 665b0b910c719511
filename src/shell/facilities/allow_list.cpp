#include "shell/facilities/allow_list.h"

#include <array>
#include <cstdlib>
#include <string>

#include "shell/hosts.h"

namespace vel::shell::facilities {
namespace {

// The resolved table. Core facilities first, in the shell's own naming;
// only queries of windows and webviews, only reads of the file facility.
constexpr AllowEntry kTable[] = {
    // application
    {"app", "bundle_type"}, {"app", "identifier"}, {"app", "name"}, {"app", "version"}, {"app", "shell_version"},
    {"app", "register_listener"}, {"app", "remove_listener"},
    // account-service sign-in
    {"account", "initialize"}, {"account", "get_authorization_header"}, {"account", "set_authorization_header"},
    // dialogs
    {"dialog", "ask"}, {"dialog", "confirm"}, {"dialog", "message"}, {"dialog", "open"}, {"dialog", "save"},
    // events
    {"event", "emit"}, {"event", "emit_to"}, {"event", "listen"}, {"event", "unlisten"},
    // file system: reads, making a folder, and two scope grants that no call answers to
    {"fs", "exists"}, {"fs", "read"}, {"fs", "read_dir"}, {"fs", "read_file"}, {"fs", "read_text_file"},
    {"fs", "read_text_file_lines"}, {"fs", "read_text_file_lines_next"}, {"fs", "mkdir"},
    {"fs", "scope_app_index"}, {"fs", "scope_app_recursive"},
    // HTTP client, each operation with a command scope of its own
    {"http", "fetch", 1}, {"http", "fetch_cancel", 2}, {"http", "fetch_send", 3}, {"http", "fetch_read_body", 4},
    {"http", "fetch_cancel_body", 5},
    // image
    {"image", "from_bytes"}, {"image", "from_path"}, {"image", "new"}, {"image", "rgba"}, {"image", "size"},
    // menu: the shell's default set
    {"menu", "new"}, {"menu", "create_default"}, {"menu", "get"}, {"menu", "items"}, {"menu", "text"},
    {"menu", "append"}, {"menu", "insert"}, {"menu", "prepend"}, {"menu", "remove"}, {"menu", "remove_at"},
    {"menu", "popup"}, {"menu", "is_checked"}, {"menu", "set_checked"}, {"menu", "is_enabled"},
    {"menu", "set_enabled"}, {"menu", "set_icon"}, {"menu", "set_text"}, {"menu", "set_accelerator"},
    {"menu", "set_as_app_menu"}, {"menu", "set_as_help_menu"}, {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu"},
    // opener
    {"opener", "open_url"}, {"opener", "reveal_item_in_dir"},
    // path
    {"path", "basename"}, {"path", "dirname"}, {"path", "extname"}, {"path", "is_absolute"}, {"path", "join"},
    {"path", "normalize"}, {"path", "resolve"}, {"path", "resolve_directory"},
    // process
    {"process", "restart"},
    // resources
    {"resources", "close"},
    // key-value store
    {"store", "delete"}, {"store", "get"}, {"store", "load"}, {"store", "set"},
    // tray: the shell's default set
    {"tray", "new"}, {"tray", "get_by_id"}, {"tray", "remove_by_id"}, {"tray", "set_icon"},
    {"tray", "set_icon_as_template"}, {"tray", "set_menu"}, {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"}, {"tray", "set_title"}, {"tray", "set_tooltip"}, {"tray", "set_visible"},
    // updater
    {"updater", "check"}, {"updater", "download"}, {"updater", "download_and_install"}, {"updater", "install"},
    // webview: queries and the developer-tools toggle
    {"webview", "list"}, {"webview", "position"}, {"webview", "size"}, {"webview", "toggle_devtools"},
    // window: queries and the maximise toggle
    {"window", "available_monitors"}, {"window", "current_monitor"}, {"window", "primary_monitor"},
    {"window", "cursor_position"}, {"window", "list"}, {"window", "inner_position"}, {"window", "outer_position"},
    {"window", "inner_size"}, {"window", "outer_size"}, {"window", "is_always_on_top"}, {"window", "is_closable"},
    {"window", "is_decorated"}, {"window", "is_enabled"}, {"window", "is_focused"}, {"window", "is_fullscreen"},
    {"window", "is_maximizable"}, {"window", "is_maximized"}, {"window", "is_minimizable"},
    {"window", "is_minimized"}, {"window", "is_resizable"}, {"window", "is_visible"},
    {"window", "monitor_from_point"}, {"window", "scale_factor"}, {"window", "theme"}, {"window", "title"},
    {"window", "toggle_maximize"},
};

constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:*", "tel:*", "http://*", "https://*"};
constexpr std::array<std::string_view, 2> kFsScope{"/**", "$HOME/**"};

}  // namespace

std::span<const AllowEntry> allow_list() { return kTable; }

const AllowEntry* find_allowed(std::string_view facility, std::string_view operation) {
    for (const auto& e : kTable)
        if (e.facility == facility && e.operation == operation) return &e;
    return nullptr;
}

std::vector<std::string> http_command_scope(int number) {
    if (number < 1 || number > 5) return {};
    std::vector<std::string> out{
        "https://*." + std::string(hosts::kAccountDevDomain) + "/*",
        "https://*." + std::string(hosts::kAccountDomain) + "/*",
        std::string(hosts::kAccountHost) + "/*",
        std::string(hosts::kMakerSite) + "/*",
    };
#ifdef VELMORANT_TEST_HOOKS
    // Tests name one loopback origin of their own; plain http goes nowhere else.
    if (const char* extra = std::getenv("VELMORANT_TEST_HTTP_ALLOW");
        extra && std::string_view(extra).starts_with("http://127.0.0.1:"))
        out.emplace_back(extra);
#endif
    return out;
}

std::span<const std::string_view> opener_scope() { return kOpenerScope; }
std::span<const std::string_view> fs_scope() { return kFsScope; }

}  // namespace vel::shell::facilities
