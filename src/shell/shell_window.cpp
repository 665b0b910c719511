// The desktop shell's window: one GTK window with a WebKit view showing the
// embedded interface, its navigation policy, the close gate's ports, the
// events sent to the page and the folder and file pickers.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/cache_dir.h"
#include "shell/dialogs.h"
#include "common/diagnostics.h"
#include "shell/facilities/opener.h"
#include "shell/facilities/path_ops.h"
#include "shell/facilities/url_scope.h"
#include "shell/gtk_shell.h"
#include "shell/page.h"

namespace vel::shell::gui {

// GLib calls the function directly when the calling thread already owns the main context, and
// otherwise queues it for the main loop. The heap copy is freed by the destroy notify after the
// single run.
void on_main(std::function<void()> fn) {
    auto* p = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        p, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

// Success means only that the script was handed to the main loop, not that a listener received the
// event. The payload is written into the script as JSON, and the leading test makes the call a
// no-op on a page without the bridge.
Result<void> ShellWindow::emit(std::string_view event, const json::Ordered& payload) {
    std::string script = "window.__velmorant_emit && window.__velmorant_emit(" +
                         json::dump(json::Ordered(std::string(event))) + ", " + json::dump(payload) + ");";
    // The view is looked up through the slot when the script runs, because the window's destroy
    // handler may have cleared it since emit was called.
    on_main([slot = slot_, script = std::move(script)] {
        if (!slot->view) return;
        webkit_web_view_evaluate_javascript(slot->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
    return {};
}

// Blocks the calling thread until the user answers, so it must not be called on the main thread:
// the dialog's response arrives through the main loop, which would then be stuck in the wait.
// Cancelling gives an empty result.
std::optional<std::filesystem::path> ShellApp::run_chooser(GtkFileChooserAction action, std::string suggested,
                                                           std::vector<FileFilter> filters) {
    using Answer = std::optional<std::filesystem::path>;
    // Shared because std::function needs a copyable callable, and a promise can only be moved.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answer = promise->get_future();
    on_main([promise, action, suggested = std::move(suggested), filters = std::move(filters)] {
        GtkFileChooserNative* dlg = gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            // GTK accepts a proposed name for save dialogs only, so the suggestion is ignored for
            // the other actions.
            if (!suggested.empty()) gtk_file_chooser_set_current_name(chooser, suggested.c_str());
        }
        for (const FileFilter& f : filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            // Extensions come without the dot: "jpg" becomes the pattern "*.jpg".
            for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            gtk_file_chooser_add_filter(chooser, filter);
        }
        // Keeps the promise alive until the dialog answers; the signal connection frees it when
        // the handler is disconnected.
        auto* holder = new std::shared_ptr<std::promise<Answer>>(promise);
        g_signal_connect_data(
            dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                // The reference the dialog was created with ends with this answer.
                Ref<GtkNativeDialog> created(d);
                Answer chosen;
                // Any other response, or a choice without a local file name, leaves the answer
                // empty.
                if (response == GTK_RESPONSE_ACCEPT) {
                    if (GText f{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))})
                        chosen = std::filesystem::path(f.get());
                }
                (*static_cast<std::shared_ptr<std::promise<Answer>>*>(data))->set_value(chosen);
            }),
            holder, [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Answer>>*>(data); },
            GConnectFlags(0));
        // Returns at once; the response handler completes the promise later.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
    });
    return answer.get();
}

Shell::Shell(AppContext ctx, int argc, char** argv)
    : ctx_(std::move(ctx)), launch_paths_(command_line_paths(argc, argv)) {
#ifdef VELMORANT_TEST_HOOKS
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--automation") == 0) automation_ = true;
#endif
    // Scheme and host without a trailing slash. The bridge script compares it with the page's
    // origin, and the navigation code appends "/" where it needs a path.
    page_origin_ = ctx_.use_dev_url ? std::string("http://localhost:1420") : std::string(kAppOrigin);
    // One token serves the whole life of this Shell; the bridge script attaches it to each message
    // it posts.
    token_ = random_token(32);
}

// The order matters: the schemes, the message handler and the bridge script must be in place
// before the view loads its first address. The facilities are initialised before any of it, and
// setup_step runs when the window and view exist but nothing has loaded.
void Shell::start(const std::vector<Facility>& facilities) {
    for (const auto& f : facilities)
        if (f.init) f.init(*app_);

    Ref<WebKitWebsiteDataManager> data;
    auto data_dir = xdg_data_dir();
    auto cache = xdg_cache_dir();
    // Both folders are needed. If either is missing, the ephemeral manager keeps web storage in
    // memory and it ends with the process.
    if (data_dir && cache) {
        // Web storage lives under the data folder so it survives restarts.
        const auto d = (*data_dir / "webkit").string();
        const auto c = (*cache / "webkit").string();
        data.reset(webkit_website_data_manager_new("base-data-directory", d.c_str(), "base-cache-directory",
                                                   c.c_str(), nullptr));
    } else {
        data.reset(webkit_website_data_manager_new_ephemeral());
    }
    context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    // The context holds its own reference to the manager, so this one can go.
    data.reset();

    WebKitWebContext* context = context_.get();
    // The callbacks get a plain pointer to this Shell with no destroy notify, so the Shell must
    // outlive the context.
    webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), &Shell::serve_app, this,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(), &Shell::serve_asset, this,
                                           nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context);
    // Secure registration keeps WebKit from treating these schemes as insecure content, and CORS
    // registration permits cross-origin requests to them.
    for (auto scheme : {kAppScheme, kAssetScheme}) {
        const std::string s(scheme);
        webkit_security_manager_register_uri_scheme_as_secure(sm, s.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, s.c_str());
    }
#ifdef VELMORANT_TEST_HOOKS
    if (automation_) {
        // Allowing automation on the context is only half of it: the view must also be created
        // with is-controlled-by-automation, as is done below.
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
    }
#endif

    Ref<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
    // The part after "::" limits the signal to this channel. It is connected before the handler is
    // registered, so no message can arrive unheard.
    g_signal_connect(ucm.get(), ("script-message-with-reply-received::" + std::string(kChannelName)).c_str(),
                     G_CALLBACK(&Shell::on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(),
                                                                           std::string(kChannelName).c_str(), nullptr);
    // The folder the application writes its derived images and edit
    // results to (the private fallback when no per-user folder resolves).
    const std::string cache_folder = cache ? cache->string() : cache_dir().string();
    // Initialised by position in the order of BridgeInfo's fields. The first five are all strings,
    // so a swapped pair would still compile.
    BridgeInfo info{token_, ctx_.version, facilities::resource_dir().string(), cache_folder, page_origin_, false};
#ifdef VELMORANT_TEST_HOOKS
    info.test_hooks = true;
#endif
    {
        // Injection at document start puts the bridge in place before the page's own scripts run.
        // The manager takes its own reference, so the local one may end with this block.
        Owned<WebKitUserScript, &webkit_user_script_unref> script(
            webkit_user_script_new(bridge_script(info).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(ucm.get(), script.get());
    }

    Ref<WebKitSettings> settings(webkit_settings_new());
#ifdef VELMORANT_TEST_HOOKS
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), TRUE);
#endif
#if defined(VELMORANT_TEST_HOOKS) || defined(VELMORANT_DEV_SERVER)
    webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#else
    // A script in the page must not reach the inspector in release builds.
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
#endif
    // The first configured window is the one that is shown; at() throws when the list is empty.
    const WindowConfig& wc = ctx_.windows.at(0);
    // The context, content manager and automation flag can be set only at construction, hence
    // g_object_new. The new view has a floating reference that the window takes over below.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         ucm.get(), "settings", settings.get(), "is-controlled-by-automation",
                                         automation_ ? TRUE : FALSE, nullptr));
    ucm.reset();
    settings.reset();
    // From here on, events sent through the slot reach the view.
    slot_->view = view_;
    window_ref_ = std::make_shared<ShellWindow>(wc.label, slot_);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    // Geolocation, camera, notifications and the like: always no.
    g_signal_connect(view_, "permission-request",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r, gpointer) -> gboolean {
                         // Returning TRUE marks the request as handled, so WebKit's default does
                         // not run.
                         webkit_permission_request_deny(r);
                         return TRUE;
                     }),
                     nullptr);
    // WebKit asks for the dragged data while the pointer moves, too: only
    // the data that follows a drop is a drop.
    g_signal_connect(view_, "drag-drop",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer data) -> gboolean {
                         // Only notes that a drop happened. Returning FALSE leaves the drop to
                         // WebKit's own handler.
                         static_cast<Shell*>(data)->drop_pending_ = true;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&Shell::on_drag_data), this);
    // window.close() and automation sessions ending close the app at once.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         static_cast<Shell*>(data)->close_gate_.close_now();
                     }),
                     this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), wc.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(wc.width), static_cast<gint>(wc.height));
    // The window now owns the view, so view_ is a borrowed pointer that ends with the window.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The close button and the window manager: the page writes its edits
    // and closes itself (at the latest after the grace period).
    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         // TRUE keeps the window open while the gate waits for the page; FALSE
                         // lets GTK destroy it.
                         return static_cast<Shell*>(data)->close_gate_.request_from_outside() ? TRUE : FALSE;
                     }),
                     this);
    // Clearing the slot turns events still queued for the page into no-ops. The null window_ is
    // what shutdown and confirm_close test, and leaving the main loop ends the GUI run.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<Shell*>(data);
                         self->slot_->view = nullptr;
                         self->window_ = nullptr;
                         gtk_main_quit();
                     }),
                     this);

    // The window and its view exist; the page has not loaded yet.
    setup_step(*app_);

    // The slash is added here, so wc.url is a path relative to the origin.
    const std::string url = ctx_.use_dev_url ? ctx_.dev_url : std::string(kAppOrigin) + "/" + wc.url;
    // Only starts the load; the page arrives as the main loop runs.
    webkit_web_view_load_uri(view_, url.c_str());
    gtk_widget_show_all(window_);
}

namespace {

// Web storage is kept by WebKit's network process, which writes it to disk
// when the app's connection to it ends. A value the page stored just before
// it closed the window travels there on a connection of its own and may not
// have arrived yet. Asking that process for the stored local-storage origins
// goes through the same storage queue, so once the answer is in, the value is
// there too. Bounded by `limit`: a stuck network process does not hold up
// the exit.
void wait_for_web_storage(WebKitWebContext* context, std::chrono::milliseconds limit) {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context);
    // An ephemeral manager writes nothing to disk, so there is nothing to wait for.
    if (!data || webkit_website_data_manager_is_ephemeral(data)) return;
    // Shared with the callback, which may run after the wait has given up.
    auto answered = std::make_shared<bool>(false);
    webkit_website_data_manager_fetch(
        data, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
            // Takes over the heap copy of the shared pointer and frees it when the callback ends,
            // even if the wait is long over.
            std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(user));
            GErrorOwner error;
            ListRef list(webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                                  error.out()));
            // The entries themselves are not needed; each holds a reference that is released here.
            // A failed fetch counts as an answer too, since the flag is set either way.
            for (GList* l = list.get(); l; l = l->next)
                Owned<WebKitWebsiteData, &webkit_website_data_unref> item(static_cast<WebKitWebsiteData*>(l->data));
            **flag = true;
        },
        new std::shared_ptr<bool>(answered));
    // The steady clock keeps the limit correct when the system time changes.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!*answered && std::chrono::steady_clock::now() < deadline) {
        // The iteration does not block, so the deadline is checked on every pass; the 2 ms sleep
        // keeps an idle loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
    if (!*answered) diag("Shell", "Web storage did not answer before exit; its last writes may be lost");
}

}  // namespace

// The window goes first, so the page is closed before its last writes are awaited. The context
// must live through that wait, because it owns the data manager being asked. A window the user has
// already closed is null here.
void Shell::shutdown() {
    if (window_) gtk_widget_destroy(window_);
    if (context_) wait_for_web_storage(context_.get(), std::chrono::seconds(2));
    context_.reset();
    // Lets callbacks left over from the teardown run. It stops at the first pass with nothing to
    // do and after 100 at the latest, so a steady stream of events cannot hold up the exit.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

bool Shell::on_app_origin() const {
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri) return false;
    const std::string_view u(uri);
    // The slash belongs to the test: with an origin ending in port 1420, an address on port 14200
    // shares the prefix but is not the app.
    return u == page_origin_ || u.starts_with(page_origin_ + "/");
}

// Checks an address against the frame-src entries of the configured content policy. An address
// that does not parse, or a policy without frame-src, gives false.
bool Shell::frameable(std::string_view uri) const {
    auto u = facilities::parse_url(uri);
    if (!u) return false;
    for (const auto& [name, sources] : ctx_.csp) {
        if (name != "frame-src") continue;
        for (const auto& src : sources) {
            std::string pattern = src;
            if (pattern.find('/', pattern.find("//") + 2) == std::string::npos) pattern += "/*";
            if (facilities::url_matches(*u, pattern)) return true;
        }
    }
    return false;
}

// WebKit asks here for frames as well as for the main view. TRUE means the decision was made here,
// FALSE leaves it to WebKit's default. Outside links the user clicks go to the system handler;
// other outside navigation is dropped silently unless the address may be framed.
gboolean Shell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // A missing address becomes an empty string, so the comparisons below never see null.
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    // The one window is the app: new windows and links that leave the app
    // go to the system's handler, when the opener admits them.
    const bool user_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    // This comes before the frame check, so a link clicked inside a frame opens in the system's
    // handler even when its target could be framed.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (user_link && !self->on_origin(uri))) {
        webkit_policy_decision_ignore(decision);
        // A new window for one of the app's own pages is dropped without opening anything.
        if (!self->on_origin(uri)) {
            if (auto opened = facilities::open_url(uri); !opened)
                diag("Shell", "link not opened: {}", opened.error().c_str());
        }
        return TRUE;
    }
    // Frames and the main view are not told apart here. A frameable address that ends up in the
    // main view passes this test and is sent back by on_load_changed.
    if (self->on_origin(uri) || uri == "about:blank" || uri.starts_with("about:srcdoc") || uri.starts_with("data:") ||
        uri.starts_with("blob:") || self->frameable(uri))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Frames may show the account service; the main view itself never leaves the
// app's origin.
void Shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    // At the commit, redirects are done and the view's address is the one really being shown.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri && !self->on_origin(uri)) {
        diag("Shell", "left the app's origin; back to the interface");
        const std::string home = self->page_origin_ + "/" + self->ctx_.windows.at(0).url;
        webkit_web_view_load_uri(view, home.c_str());
    }
}

// Sends the page the close request; answers whether a listener got it. A page
// that cannot run scripts (hung) never answers.
void Shell::ask_page_to_close(std::function<void(bool)> answer) {
    // The bridge installs itself only on the app's origin, so elsewhere nothing could hear the
    // request. The answer is then given before this function returns.
    if (!view_ || !on_app_origin()) return answer(false);
    // The ": 0" gives a page without the bridge a numeric result, which reads as not delivered.
    const std::string script = "window.__velmorant_emit ? window.__velmorant_emit(" +
                               json::dump(json::Ordered(std::string(kCloseRequestedEvent))) + ", null) : 0;";
    auto* held = new std::function<void(bool)>(std::move(answer));
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            // Owns the heap copy of the answer, which is freed after the single call.
            std::unique_ptr<std::function<void(bool)>> fn(static_cast<std::function<void(bool)>*>(data));
            GErrorOwner e;
            Ref<JSCValue> v(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, e.out()));
            // The emit function returns the number of listeners: 2 means delivered, 0 does not. A
            // script that failed yields no value and also counts as not delivered.
            const bool delivered = v && jsc_value_is_number(v.get()) && jsc_value_to_double(v.get()) > 0;
            // Released before the answer runs, so nothing of this evaluation is held while the
            // answer acts on the window.
            v.reset();
            e.reset();
            (*fn)(delivered);
        },
        held);
}

void Shell::confirm_close(const std::string& text, std::function<void(bool)> answer) {
    const auto split = text.find("\n\n");
    // The first blank line separates title from detail: "Close?\n\n3 edits" gives "Close?" and "3
    // edits". Without one, find returns npos, so the whole text becomes the title and the detail
    // stays empty.
    const std::string title = text.substr(0, split);
    const std::string detail = split == std::string::npos ? std::string() : text.substr(split + 2);
#ifdef VELMORANT_TEST_HOOKS
    // Answered like the other message boxes: VELMORANT_TEST_MESSAGE "ok"
    // closes, anything else cancels; a queue logs what was asked.
    if (auto a = scripted_answer("VELMORANT_TEST_MESSAGE"); a && !a->empty()) {
        json::Ordered shown = json::Ordered::object();
        shown["op"] = "closeQuestion";
        shown["message"] = text;
        shown["title"] = title;
        shown["kind"] = "warning";
        shown["answer"] = *a;
        log_scripted("VELMORANT_TEST_MESSAGE", json::dump(shown));
        const bool close = *a == "ok";
        // Answered from the main loop rather than inside this call, as a real dialog would do.
        run_after(std::chrono::milliseconds(0), [answer = std::move(answer), close] { answer(close); });
        return;
    }
#endif
    // With no window left there is nothing to ask about, so closing counts as confirmed.
    if (!window_) return answer(true);
    // The "%s" format shows a percent sign in the text as it is, instead of reading it as a format
    // directive.
    GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(window_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", title.c_str());
    if (!detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", detail.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(d), "Cancel", GTK_RESPONSE_CANCEL, "Close", GTK_RESPONSE_ACCEPT, nullptr);
    // Enter picks Cancel. Escape or closing the dialog gives a response other than ACCEPT, so it
    // cancels as well.
    gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
    auto on_response = +[](GtkDialog* dlg, gint response, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> fn(static_cast<std::function<void(bool)>*>(data));
        // The dialog goes before the answer is given, so it is no longer there when the answer
        // closes the window.
        gtk_widget_destroy(GTK_WIDGET(dlg));
        (*fn)(response == GTK_RESPONSE_ACCEPT);
    };
    g_signal_connect(d, "response", G_CALLBACK(on_response), new std::function<void(bool)>(std::move(answer)));
    gtk_widget_show_all(d);
}

// The close gate's timer: `fn` once, `delay` from now, on the main loop.
void Shell::run_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    // GLib takes a C callback and one pointer, so the function lives on the heap until the destroy
    // notify frees it. The delay must not be negative: the cast to guint would turn it into a very
    // long wait.
    auto* held = new std::function<void()>(std::move(fn));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            // Removes the timer after its first run; returning the continue value would repeat it.
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

#ifdef VELMORANT_TEST_HOOKS
void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<Shell*>(data);
    {
        // The session keeps its own reference to the info, so the local one ends with this block.
        Owned<WebKitApplicationInfo, &webkit_application_info_unref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), self->ctx_.product_name.c_str());
        webkit_automation_session_set_application_info(session, info.get());
    }
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) {
                         // Hands the automation session the existing view instead of making a new
                         // one, since the app has a single window.
                         return static_cast<Shell*>(d)->view_;
                     }),
                     self);
}
#endif

}  // namespace vel::shell::gui
