// The allow-list against the documented table, entry by entry, and its
// enforcement before any facility runs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "call.h"
#include "shell/facilities/allow_list.h"

namespace vel::shell::facilities {
namespace {

// The documented table: facility → operations (in the shell's naming).
const std::map<std::string, std::string>& documented() {
    // Static, so the returned reference stays valid and the table is built once. The operation
    // lists are split at white space later, and adjacent literals are joined by the compiler: a
    // line that ends inside a list needs its trailing space, or "mkdir" and "scope_app_index"
    // would become one word.
    static const std::map<std::string, std::string> t{
        {"app", "bundle_type identifier name version shell_version register_listener remove_listener"},
        {"account", "initialize get_authorization_header set_authorization_header"},
        {"dialog", "ask confirm message open save"},
        {"event", "emit emit_to listen unlisten"},
        {"fs",
         "exists read read_dir read_file read_text_file read_text_file_lines read_text_file_lines_next mkdir "
         "scope_app_index scope_app_recursive"},
        {"http", "fetch fetch_cancel fetch_send fetch_read_body fetch_cancel_body"},
        {"image", "from_bytes from_path new rgba size"},
        {"menu",
         "new create_default get items text append insert prepend remove remove_at popup is_checked set_checked "
         "is_enabled set_enabled set_icon set_text set_accelerator set_as_app_menu set_as_help_menu "
         "set_as_window_menu set_as_windows_menu"},
        {"opener", "open_url reveal_item_in_dir"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"process", "restart"},
        {"resources", "close"},
        {"store", "delete get load set"},
        {"tray",
         "new get_by_id remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
         "set_temp_dir_path set_title set_tooltip set_visible"},
        {"updater", "check download download_and_install install"},
        {"webview", "list position size toggle_devtools"},
        {"window",
         "available_monitors current_monitor primary_monitor cursor_position list inner_position outer_position "
         "inner_size outer_size is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
         "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
         "scale_factor theme title toggle_maximize"},
    };
    return t;
}

TEST(AllowList, MatchesTheDocumentedTableEntryByEntry) {
    // A second, hand-counted record of the table. A name lost or added by mistake above shows up
    // as a wrong count for its facility, before the real list is compared.
    const std::map<std::string, size_t> counts{
        {"app", 7},  {"account", 3}, {"dialog", 5}, {"event", 4},     {"fs", 10},     {"http", 5},
        {"image", 5}, {"menu", 22},  {"opener", 2}, {"path", 8},      {"process", 1}, {"resources", 1},
        {"store", 4}, {"tray", 11},  {"updater", 4}, {"webview", 4},  {"window", 26},
    };
    // Pairs, because facilities share operation names: "list" belongs to both webview and window,
    // and "set_icon" to both menu and tray.
    std::set<std::pair<std::string, std::string>> expected;
    for (const auto& [facility, ops] : documented()) {
        std::istringstream in(ops);
        std::string op;
        size_t n = 0;
        while (in >> op) {
            expected.emplace(facility, op);
            ++n;
        }
        // A facility that has no count makes at() throw, which fails the test too.
        EXPECT_EQ(n, counts.at(facility)) << facility;
    }
    // The per-facility counts add up to 122 words. The set drops repeats, so reaching 122 here
    // also shows that no operation is written twice under one facility.
    ASSERT_EQ(expected.size(), 122u);

    std::set<std::pair<std::string, std::string>> actual;
    for (const auto& e : allow_list()) {
        // emplace reports false for a pair that is already present, which is how a doubled entry
        // is noticed; the set comparison below could not see it.
        EXPECT_TRUE(actual.emplace(std::string(e.facility), std::string(e.operation)).second)
            << "listed twice: " << e.facility << "." << e.operation;
        // An HTTP entry is compared with its own number and passes here; its exact value is
        // checked further down. Entries of other facilities must have scope 0.
        const int scope = e.facility == "http" ? e.command_scope : 0;
        EXPECT_EQ(e.command_scope, scope) << e.facility << "." << e.operation;
    }
    EXPECT_EQ(allow_list().size(), 122u);
    EXPECT_EQ(actual, expected);

    // One command scope per HTTP operation, numbered as documented.
    const std::map<std::string, int> scopes{{"fetch", 1}, {"fetch_cancel", 2}, {"fetch_send", 3},
                                            {"fetch_read_body", 4}, {"fetch_cancel_body", 5}};
    for (const auto& [op, n] : scopes) EXPECT_EQ(find_allowed("http", op)->command_scope, n) << op;
}

TEST(AllowList, ScopesHoldTheDocumentedPatterns) {
    // A value inherited from the environment could add a fifth pattern and break the exact
    // comparison below.
    unsetenv("VELMORANT_TEST_HTTP_ALLOW");
    const std::vector<std::string> http{"https://*.accounts.velmorant.dev/*", "https://*.velmorant-accounts.com/*",
                                        "https://accounts.velmorant.app/*", "https://velmorant.app/*"};
    // The five HTTP operations have separate scope numbers but the same four patterns.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(http_command_scope(n), http) << n;
    // A number past the last operation gives an empty list, not the common patterns.
    EXPECT_TRUE(http_command_scope(6).empty());
    // Copied into a vector so that the patterns are compared by value and in order.
    EXPECT_EQ(std::vector<std::string_view>(opener_scope().begin(), opener_scope().end()),
              (std::vector<std::string_view>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_EQ(std::vector<std::string_view>(fs_scope().begin(), fs_scope().end()),
              (std::vector<std::string_view>{"/**", "$HOME/**"}));

    // Test builds add one loopback origin, and only a loopback one.
    setenv("VELMORANT_TEST_HTTP_ALLOW", "http://example.org:80/*", 1);
    // Still four patterns: the example.org origin is ignored. The variable takes effect between
    // calls in the same process, so the scope is not fixed at the first use.
    EXPECT_EQ(http_command_scope(1).size(), 4u);
    setenv("VELMORANT_TEST_HTTP_ALLOW", "http://127.0.0.1:8080/*", 1);
    // The loopback origin is added after the four fixed patterns.
    EXPECT_EQ(http_command_scope(1).back(), "http://127.0.0.1:8080/*");
    // The environment belongs to the whole process, so a value left here would reach tests that
    // run later in the same program.
    unsetenv("VELMORANT_TEST_HTTP_ALLOW");
}

// The error text tells which check refused the call. "not allowed" means there is no entry for the
// operation, or the window or page may not use it; "is not available in this application" means
// the entry exists but nothing serves it.
TEST(AllowList, CallsOutsideTheTableAreRefusedBeforeTheyRun) {
    // One call and its expected refusal; local is false for a page that is remote.
    struct Case {
        std::string facility, op, label;
        bool local;
        std::string error;
    };
    const std::vector<Case> cases{
        // Operations that change windows, write files or end the process have no entry.
        {"window", "set_title", "main", true, "window.set_title not allowed"},
        {"window", "close", "main", true, "window.close not allowed"},
        {"fs", "write_file", "main", true, "fs.write_file not allowed"},
        {"fs", "remove", "main", true, "fs.remove not allowed"},
        {"process", "exit", "main", true, "process.exit not allowed"},
        {"shell", "execute", "main", true, "shell.execute not allowed"},
        // An allowed operation from another window or from a remote page.
        {"path", "normalize", "other", true, "path.normalize not allowed"},
        {"path", "normalize", "main", false, "path.normalize not allowed"},
        // Listed, but not served here: the file facility above all.
        {"fs", "read_file", "main", true, "fs.read_file is not available in this application"},
        {"fs", "scope_app_index", "main", true, "fs.scope_app_index is not available in this application"},
        {"menu", "new", "main", true, "menu.new is not available in this application"},
        {"tray", "set_title", "main", true, "tray.set_title is not available in this application"},
        {"image", "from_path", "main", true, "image.from_path is not available in this application"},
        {"resources", "close", "main", true, "resources.close is not available in this application"},
    };
    for (const auto& c : cases) {
        // Every case gets the same well-formed path arguments, and the exact error is compared, so
        // a complaint about arguments cannot pass for the expected refusal.
        auto a = test::call(c.facility, c.op, {{"path", "/a/b"}, {"paths", {"/a"}}}, c.label, c.local);
        EXPECT_FALSE(a.ok) << c.facility << "." << c.op;
        EXPECT_EQ(a.value, c.error) << c.facility << "." << c.op;
    }
    // The counterpart of the two refused normalize cases: with the default label "main" and a
    // local page the same operation runs, so the label and the origin made the difference.
    auto a = test::call("path", "normalize", {{"path", "/a/./b/../c"}});
    EXPECT_TRUE(a.ok);
    // "." is dropped and ".." removes "b", so "/a/./b/../c" becomes "/a/c".
    EXPECT_EQ(a.value, "/a/c");
}

}  // namespace
}  // namespace vel::shell::facilities
