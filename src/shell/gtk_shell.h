// The desktop shell's window object and the pieces around it, shared by its
// source files: the window and its view (shell_window.cpp), the two URI
// schemes (uri_schemes.cpp), the message channel and drops
// (message_channel.cpp), the facilities' window queries (window_query.cpp)
// and the run itself (gtk_app.cpp).
// Every GTK and WebKit object is touched on the main thread only; workers
// hand their results to the main loop with on_main.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/asset_scope.h"
#include "shell/close_gate.h"
#include "shell/config.h"
#include "shell/facilities/facility.h"
#include "shell/glib_owner.h"
#include "shell/startup.h"

namespace vel::shell::gui {

// Runs `fn` on the main loop (at once when called there).
void on_main(std::function<void()> fn);

// Paths on the command line: folders and files dropped on the launcher (the
// desktop entry's %F). Options are not paths.
std::vector<std::string> command_line_paths(int argc, char** argv);

// The view as workers may refer to it: cleared when the window goes away.
struct ViewSlot {
    WebKitWebView* view = nullptr;  // main thread only
};

class ShellWindow : public Window {
public:
    ShellWindow(std::string label, std::shared_ptr<ViewSlot> slot) : label_(std::move(label)), slot_(std::move(slot)) {}
    std::string label() const override { return label_; }
    Result<void> emit(std::string_view event, const json::Ordered& payload) override;

private:
    std::string label_;
    std::shared_ptr<ViewSlot> slot_;
};

class ShellApp : public AppHandle {
public:
    Result<std::filesystem::path> app_data_dir() const override { return xdg_data_dir(); }
    Result<std::filesystem::path> app_cache_dir() const override { return xdg_cache_dir(); }
    Result<void> allow_directory(const std::filesystem::path& dir, bool recursive) override {
        scope_.allow(dir, recursive);
        return {};
    }
    Runtime& runtime() override { return runtime_; }

    std::optional<std::filesystem::path> pick_folder() override {
        return run_chooser(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, {}, {});
    }
    std::optional<std::filesystem::path> pick_file(const std::vector<FileFilter>& filters) override {
        return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, {}, filters);
    }
    std::optional<std::filesystem::path> pick_save_file(std::string_view suggested_name,
                                                        const std::vector<FileFilter>& filters) override {
        return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, std::string(suggested_name), filters);
    }

    const AssetScope& scope() const { return scope_; }

private:
    // Shows a native chooser on the main loop and blocks the calling worker
    // until it closes.
    static std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action, std::string suggested,
                                                            std::vector<FileFilter> filters);

    AssetScope scope_;
    Runtime runtime_;
};

class Shell;

// What the facilities ask of the window; every call comes on the main loop.
class ShellHost : public facilities::Host {
public:
    explicit ShellHost(Shell* shell) : shell_(shell) {}
    Result<json::Ordered> window_query(std::string_view op, const json::Value& args) override;
    Result<json::Ordered> webview_query(std::string_view op) override;
    void* dialog_parent() override;
    void restart() override;

private:
    Shell* shell_;
};

// The one window: its web context with the two schemes, the view with the
// message channel, and the close gate.
class Shell {
public:
    Shell(AppContext ctx, int argc, char** argv);

    friend class ShellHost;

    // Builds the window and starts loading the interface.
    void start(const std::vector<Facility>& facilities);

    // Waits until no command or background job runs. False on time-out.
    bool drain(std::chrono::milliseconds limit) { return app_->runtime().wait_idle(limit); }

    // Ends the run: the view and its context go away before the process does,
    // so WebKit closes the storage databases (web storage written just before
    // quitting is kept).
    void shutdown();

    // Set by the process facility: after the loop ends the program runs again.
    bool restart_requested() const { return restart_requested_; }

private:
    bool on_app_origin() const;
    bool on_origin(std::string_view u) const { return u == page_origin_ || u.starts_with(page_origin_ + "/"); }
    // Hosts the page may frame (the account service; loopback in test builds).
    bool frameable(std::string_view uri) const;

    // The schemes: the embedded interface and the photo files the scope admits.
    static void serve_app(WebKitURISchemeRequest* req, gpointer data);
    static void serve_asset(WebKitURISchemeRequest* req, gpointer data);

    // The channel: every message of the page, answered through its reply.
    static gboolean on_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                               gpointer data);
    commands::Responder responder_for(WebKitScriptMessageReply* reply, JSCValue* msg);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data);
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
    void ask_page_to_close(std::function<void(bool)> answer);
    // The close question as a native message box ("Close" / "Cancel").
    void confirm_close(const std::string& text, std::function<void(bool)> answer);

    // Drops: from the desktop, and the paths the program was started with.
    void deliver_drop(const std::vector<std::string>& paths);
    static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                             gpointer data);

#ifdef VELMORANT_TEST_HOOKS
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
#endif
    static void run_after(std::chrono::milliseconds delay, std::function<void()> fn);

    AppContext ctx_;
    std::vector<std::string> launch_paths_;  // not yet handed to the page
    std::string page_origin_;
    std::string token_;
    bool automation_ = false;
    bool drop_pending_ = false;
    bool restart_requested_ = false;
    std::shared_ptr<ShellApp> app_ = std::make_shared<ShellApp>();
    std::shared_ptr<ViewSlot> slot_ = std::make_shared<ViewSlot>();
    std::shared_ptr<ShellWindow> window_ref_;
    std::shared_ptr<ShellHost> host_ = std::make_shared<ShellHost>(this);
    Ref<WebKitWebContext> context_;
    WebKitWebView* view_ = nullptr;  // owned by the window
    GtkWidget* window_ = nullptr;    // owned by GTK until destroyed
    CloseGate close_gate_{CloseGate::Ports{
        [this](std::function<void(bool)> answer) { ask_page_to_close(std::move(answer)); }, &Shell::run_after,
        [this] {
            if (window_) gtk_widget_destroy(window_);
        },
        [this](const std::string& text, std::function<void(bool)> answer) { confirm_close(text, std::move(answer)); }}};
};

}  // namespace vel::shell::gui
