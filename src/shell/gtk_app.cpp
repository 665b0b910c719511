// The desktop shell: one GTK window with a WebKit view showing the embedded
// interface, the command channel, events, the asset scheme and folder pickers.
// Every GTK and WebKit object is touched on the main thread only; workers hand
// their results to the main loop.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatch.h"
#include "common/numeric.h"
#include "shell/asset_scope.h"
#include "shell/cache_dir.h"
#include "shell/close_gate.h"
#include "shell/dialogs.h"
#include "shell/facilities/facility.h"
#include "shell/facilities/opener.h"
#include "shell/facilities/url_scope.h"
#include "shell/page.h"
#include "shell/startup.h"
#include "shell/ui_assets.h"
#include "shell/window_icon.h"

namespace vel::shell {
namespace {

// Runs `fn` on the main loop (at once when called there).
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

// The view as workers may refer to it: cleared when the window goes away.
struct ViewSlot {
    WebKitWebView* view = nullptr;  // main thread only
};

class ShellWindow : public Window {
public:
    ShellWindow(std::string label, std::shared_ptr<ViewSlot> slot) : label_(std::move(label)), slot_(std::move(slot)) {}
    std::string label() const override { return label_; }
    Result<void> emit(std::string_view event, const json::Ordered& payload) override {
        std::string script = "window.__velmorant_emit && window.__velmorant_emit(" +
                             json::dump(json::Ordered(std::string(event))) + ", " + json::dump(payload) + ");";
        on_main([slot = slot_, script = std::move(script)] {
            if (!slot->view) return;
            webkit_web_view_evaluate_javascript(slot->view, script.c_str(), static_cast<gssize>(script.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        return {};
    }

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
                                                            std::vector<FileFilter> filters) {
        using Answer = std::optional<std::filesystem::path>;
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answer = promise->get_future();
        on_main([promise, action, suggested = std::move(suggested), filters = std::move(filters)] {
            GtkFileChooserNative* dlg = gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
            GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
            if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                if (!suggested.empty()) gtk_file_chooser_set_current_name(chooser, suggested.c_str());
            }
            for (const FileFilter& f : filters) {
                GtkFileFilter* filter = gtk_file_filter_new();
                gtk_file_filter_set_name(filter, f.name.c_str());
                for (const std::string& ext : f.extensions)
                    gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
                gtk_file_chooser_add_filter(chooser, filter);
            }
            auto* holder = new std::shared_ptr<std::promise<Answer>>(promise);
            g_signal_connect_data(
                dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                    Answer chosen;
                    if (response == GTK_RESPONSE_ACCEPT) {
                        if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                            chosen = std::filesystem::path(f);
                            g_free(f);
                        }
                    }
                    (*static_cast<std::shared_ptr<std::promise<Answer>>*>(data))->set_value(chosen);
                    g_object_unref(d);
                }),
                holder,
                [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Answer>>*>(data); },
                GConnectFlags(0));
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
        });
        return answer.get();
    }

    AssetScope scope_;
    Runtime runtime_;
};

std::filesystem::path resource_dir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return (std::filesystem::path(buf).parent_path() / ".." / "share" / "velmorant").lexically_normal();
}

void finish_error(WebKitURISchemeRequest* req, GIOErrorEnum code, const std::string& message) {
    GError* e = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
}

void finish_stream(WebKitURISchemeRequest* req, GInputStream* stream, gint64 size, const char* type,
                   const std::vector<std::pair<std::string, std::string>>& headers) {
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(r, type);
    webkit_uri_scheme_response_set_status(r, 200, nullptr);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(r, h);
    webkit_uri_scheme_request_finish_with_response(req, r);
    g_object_unref(r);
    g_object_unref(stream);
}

// TIFF → PNG for the web view. Outside bytes: the size caps keep a hostile
// file from exhausting memory; the decoder reports malformed data as an error.
Result<std::string> tiff_as_png(const std::filesystem::path& path) {
    constexpr gint64 kMaxPixels = 256ll * 1024 * 1024;
    gint w = 0, h = 0;
    if (!gdk_pixbuf_get_file_info(path.c_str(), &w, &h) || w <= 0 || h <= 0) return err("unreadable image");
    if (static_cast<gint64>(w) * h > kMaxPixels) return err("image too large");
    GError* e = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &e);
    if (!pb) {
        std::string m = e ? e->message : "unreadable image";
        if (e) g_error_free(e);
        return err(m);
    }
    gchar* buf = nullptr;
    gsize len = 0;
    const gboolean ok = gdk_pixbuf_save_to_buffer(pb, &buf, &len, "png", &e, "compression", "1", nullptr);
    g_object_unref(pb);
    if (!ok) {
        std::string m = e ? e->message : "cannot encode";
        if (e) g_error_free(e);
        return err(m);
    }
    std::string out(buf, len);
    g_free(buf);
    return out;
}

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

// Set by the process facility: after the loop ends the program runs again.
bool g_restart_requested = false;

json::Ordered monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return json::Ordered{{"name", model ? json::Ordered(model) : json::Ordered()},
                         {"position", {{"x", g.x * scale}, {"y", g.y * scale}}},
                         {"size", {{"width", g.width * scale}, {"height", g.height * scale}}},
                         {"scaleFactor", scale}};
}

// Paths on the command line: folders and files dropped on the launcher (the
// desktop entry's %F). Options are not paths.
std::vector<std::string> command_line_paths(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        GFile* f = g_file_new_for_commandline_arg(argv[i]);
        if (char* p = g_file_get_path(f)) {
            out.push_back(display_path(p));
            g_free(p);
        }
        g_object_unref(f);
    }
    return out;
}

// The icon of every window, the dialogs' too.
void set_default_window_icon() {
    std::vector<std::string> problems;
    GList* list = nullptr;
    for (GdkPixbuf* pb : decode_window_icons(&problems)) list = g_list_append(list, pb);
    for (const auto& p : problems) std::fprintf(stderr, "[Shell] window icon left out: %s\n", p.c_str());
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

class Shell {
public:
    Shell(AppContext ctx, int argc, char** argv)
        : ctx_(std::move(ctx)), launch_paths_(command_line_paths(argc, argv)) {
#ifdef VELMORANT_TEST_HOOKS
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--automation") == 0) automation_ = true;
#endif
        page_origin_ = ctx_.use_dev_url ? std::string("http://localhost:1420") : std::string(kAppOrigin);
        token_ = random_token(32);
    }

    friend class ShellHost;

    void start(const std::vector<Facility>& facilities) {
        for (const auto& f : facilities)
            if (f.init) f.init(*app_);

        WebKitWebsiteDataManager* data = nullptr;
        auto data_dir = xdg_data_dir();
        auto cache = xdg_cache_dir();
        if (data_dir && cache) {
            // Web storage lives under the data folder so it survives restarts.
            const auto d = (*data_dir / "webkit").string();
            const auto c = (*cache / "webkit").string();
            data = webkit_website_data_manager_new("base-data-directory", d.c_str(), "base-cache-directory",
                                                   c.c_str(), nullptr);
        } else {
            data = webkit_website_data_manager_new_ephemeral();
        }
        context_ = webkit_web_context_new_with_website_data_manager(data);
        g_object_unref(data);

        webkit_web_context_register_uri_scheme(context_, std::string(kAppScheme).c_str(), &Shell::serve_app, this,
                                               nullptr);
        webkit_web_context_register_uri_scheme(context_, std::string(kAssetScheme).c_str(), &Shell::serve_asset,
                                               this, nullptr);
        WebKitSecurityManager* sm = webkit_web_context_get_security_manager(context_);
        for (auto scheme : {kAppScheme, kAssetScheme}) {
            const std::string s(scheme);
            webkit_security_manager_register_uri_scheme_as_secure(sm, s.c_str());
            webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, s.c_str());
        }
#ifdef VELMORANT_TEST_HOOKS
        if (automation_) {
            webkit_web_context_set_automation_allowed(context_, TRUE);
            g_signal_connect(context_, "automation-started", G_CALLBACK(&Shell::on_automation_started), this);
        }
#endif

        WebKitUserContentManager* ucm = webkit_user_content_manager_new();
        g_signal_connect(ucm, ("script-message-with-reply-received::" + std::string(kChannelName)).c_str(),
                         G_CALLBACK(&Shell::on_message), this);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            ucm, std::string(kChannelName).c_str(), nullptr);
        // The folder the application writes its derived images and edit
        // results to (the private fallback when no per-user folder resolves).
        const std::string cache_folder = cache ? cache->string() : cache_dir().string();
        BridgeInfo info{token_, ctx_.version, resource_dir().string(), cache_folder, page_origin_, false};
#ifdef VELMORANT_TEST_HOOKS
        info.test_hooks = true;
#endif
        WebKitUserScript* script =
            webkit_user_script_new(bridge_script(info).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);

        WebKitSettings* settings = webkit_settings_new();
#ifdef VELMORANT_TEST_HOOKS
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
#if defined(VELMORANT_TEST_HOOKS) || defined(VELMORANT_DEV_SERVER)
        webkit_settings_set_enable_developer_extras(settings, TRUE);
#else
        // A script in the page must not reach the inspector in release builds.
        webkit_settings_set_enable_developer_extras(settings, FALSE);
#endif
        const WindowConfig& wc = ctx_.windows.at(0);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                             ucm, "settings", settings, "is-controlled-by-automation",
                                             automation_ ? TRUE : FALSE, nullptr));
        g_object_unref(ucm);
        g_object_unref(settings);
        slot_->view = view_;
        window_ref_ = std::make_shared<ShellWindow>(wc.label, slot_);

        g_signal_connect(view_, "decide-policy", G_CALLBACK(&Shell::on_decide_policy), this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
        // Geolocation, camera, notifications and the like: always no.
        g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* r,
                                                                     gpointer) -> gboolean {
                             webkit_permission_request_deny(r);
                             return TRUE;
                         }),
                         nullptr);
        // WebKit asks for the dragged data while the pointer moves, too: only
        // the data that follows a drop is a drop.
        g_signal_connect(view_, "drag-drop", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint,
                                                             gpointer data) -> gboolean {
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
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // The close button and the window manager: the page writes its edits
        // and closes itself (at the latest after the grace period).
        g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             return static_cast<Shell*>(data)->close_gate_.request_from_outside() ? TRUE : FALSE;
                         }),
                         this);
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             auto* self = static_cast<Shell*>(data);
                             self->slot_->view = nullptr;
                             self->window_ = nullptr;
                             gtk_main_quit();
                         }),
                         this);

        // The window and its view exist; the page has not loaded yet.
        setup_step(*app_);

        const std::string url = ctx_.use_dev_url ? ctx_.dev_url : std::string(kAppOrigin) + "/" + wc.url;
        webkit_web_view_load_uri(view_, url.c_str());
        gtk_widget_show_all(window_);
    }

    // Waits until no command or background job runs. False on time-out.
    bool drain(std::chrono::milliseconds limit) { return app_->runtime().wait_idle(limit); }

    // Ends the run: the view and its context go away before the process does,
    // so WebKit closes the storage databases (web storage written just before
    // quitting is kept).
    void shutdown() {
        if (window_) gtk_widget_destroy(window_);
        if (context_) {
            g_object_unref(context_);
            context_ = nullptr;
        }
        for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

private:
    bool on_app_origin() const {
        const char* uri = webkit_web_view_get_uri(view_);
        if (!uri) return false;
        const std::string_view u(uri);
        return u == page_origin_ || u.starts_with(page_origin_ + "/");
    }

    static void serve_app(WebKitURISchemeRequest* req, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        const char* path = webkit_uri_scheme_request_get_path(req);
        const UiAsset* asset = find_ui_asset(path ? path : "/");
        if (!asset) {
            if (ui_assets().empty() && (!path || std::strcmp(path, "/index.html") == 0)) {
                static const char kNotice[] =
                    "<!doctype html><html><head><title>Velmorant</title></head><body>"
                    "<p>The interface was not built (run npm run build in ui/).</p></body></html>";
                static const UiAsset kFallback{"/index.html", "text/html; charset=utf-8", kNotice};
                asset = &kFallback;
            } else {
                finish_error(req, G_IO_ERROR_NOT_FOUND, "not found");
                return;
            }
        }
        std::vector<std::pair<std::string, std::string>> headers;
        GInputStream* stream = nullptr;
        gint64 size = 0;
        if (asset->path == "/index.html") {
            // A fresh nonce per load: an injected inline script cannot guess it.
            const std::string nonce = random_token(18);
            const std::string html = html_with_nonce(asset->bytes, nonce);
            headers.emplace_back("Content-Security-Policy", content_security_policy(self->ctx_, nonce));
            headers.emplace_back("Cache-Control", "no-store");
            size = static_cast<gint64>(html.size());
            stream = g_memory_input_stream_new_from_data(g_memdup2(html.data(), html.size()), size, g_free);
        } else {
            size = static_cast<gint64>(asset->bytes.size());
            stream = g_memory_input_stream_new_from_data(asset->bytes.data(), size, nullptr);
        }
        std::string type(asset->content_type);
        finish_stream(req, stream, size, type.c_str(), headers);
    }

    static void serve_asset(WebKitURISchemeRequest* req, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        auto file = self->app_->scope().resolve(webkit_uri_scheme_request_get_uri(req));
        if (!file) {
            finish_error(req, G_IO_ERROR_PERMISSION_DENIED, file.error());
            return;
        }
        // Canvases on the page read photo pixels: allow the app origin.
        std::vector<std::pair<std::string, std::string>> headers{
            {"Access-Control-Allow-Origin", self->page_origin_}};
        if (!file->transcode_to_png) {
            // Without waiting: a FIFO under a photo's name would otherwise
            // hold the main thread until a writer came.
            const int fd = ::open(file->path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
                if (fd >= 0) ::close(fd);
                finish_error(req, G_IO_ERROR_NOT_FOUND, "cannot open file");
                return;
            }
            finish_stream(req, g_unix_input_stream_new(fd, TRUE), st.st_size, file->content_type.c_str(), headers);
            return;
        }
        g_object_ref(req);
        self->app_->runtime().spawn_blocking([req, path = file->path, headers] {
            auto png = std::make_shared<Result<std::string>>(tiff_as_png(path));
            on_main([req, png, headers] {
                if (!*png) {
                    finish_error(req, G_IO_ERROR_INVALID_DATA, png->error());
                } else {
                    const std::string& b = **png;
                    GInputStream* s = g_memory_input_stream_new_from_data(g_memdup2(b.data(), b.size()),
                                                                          static_cast<gssize>(b.size()), g_free);
                    finish_stream(req, s, static_cast<gint64>(b.size()), "image/png", headers);
                }
                g_object_unref(req);
            });
        });
    }

    // Reads a text property of a message object.
    static std::optional<std::string> text_property(JSCValue* obj, const char* name) {
        JSCValue* v = jsc_value_object_get_property(obj, name);
        std::optional<std::string> out;
        if (v && jsc_value_is_string(v)) {
            char* s = jsc_value_to_string(v);
            out = s;
            g_free(s);
        }
        if (v) g_object_unref(v);
        return out;
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                               gpointer data) {
        auto* self = static_cast<Shell*>(data);
        // The token lives only in the app's top frame; frames the policy
        // admits (the account service) never see it.
        const auto token = jsc_value_is_object(msg) ? text_property(msg, "token") : std::nullopt;
        if (!self->on_app_origin() || !token || *token != self->token_) {
            webkit_script_message_reply_return_error_message(reply, "message refused");
            return TRUE;
        }
        if (jsc_value_object_has_property(msg, "launchDrop")) {
            // The page listens for drops: the paths the program was started
            // with open like a drop, once per run (a reload does not repeat it).
            auto paths = std::exchange(self->launch_paths_, {});
            const bool any = !paths.empty();
            self->deliver_drop(paths);
            JSCValue* v = jsc_value_new_boolean(jsc_value_get_context(msg), any);
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            return TRUE;
        }
#ifdef VELMORANT_TEST_HOOKS
        if (jsc_value_object_has_property(msg, "testDrop")) {
            JSCValue* paths = jsc_value_object_get_property(msg, "testDrop");
            char* text = jsc_value_to_json(paths, 0);
            g_object_unref(paths);
            auto doc = json::Document::parse(text ? text : "null");
            g_free(text);
            std::vector<std::string> list;
            if (doc && doc->root().is_array())
                for (const auto& p : doc->root())
                    if (p.is_string()) list.push_back(p.get<std::string>());
            self->deliver_drop(list);
            JSCValue* ok = jsc_value_new_boolean(jsc_value_get_context(msg), TRUE);
            webkit_script_message_reply_return_value(reply, ok);
            g_object_unref(ok);
            return TRUE;
        }
        if (jsc_value_object_has_property(msg, "testWindowClose")) {
            // GTK turns this into the delete event a window manager's close
            // request gives, on a later turn of the loop.
            JSCValue* ok = jsc_value_new_boolean(jsc_value_get_context(msg), self->window_ != nullptr);
            webkit_script_message_reply_return_value(reply, ok);
            g_object_unref(ok);
            if (self->window_) gtk_window_close(GTK_WINDOW(self->window_));
            return TRUE;
        }
#endif
        if (auto facility = text_property(msg, "facility")) {
            auto op = text_property(msg, "op");
            auto fargs = text_property(msg, "args");
            auto fdoc = json::Document::parse(fargs ? *fargs : "{}");
            if (!op || !fdoc) {
                webkit_script_message_reply_return_error_message(reply, "message refused");
                return TRUE;
            }
            facilities::Call call;
            call.facility = *facility;
            call.operation = *op;
            call.window_label = self->window_ref_->label();
            call.local = self->on_app_origin();
            call.args = fdoc->root();
            call.app = self->app_;
            call.window = self->window_ref_;
            call.host = self->host_;
            call.responder = self->responder_for(reply, msg);
            facilities::call_facility(std::move(call));
            return TRUE;
        }
        auto cmd = text_property(msg, "cmd");
        auto args = text_property(msg, "args");
        if (!cmd || !args) {
            webkit_script_message_reply_return_error_message(reply, "message refused");
            return TRUE;
        }
        auto doc = json::Document::parse(*args);
        if (!doc) {
            webkit_script_message_reply_return_error_message(reply, doc.error().c_str());
            return TRUE;
        }
        commands::Invocation call{*cmd, std::move(*doc), self->app_, self->window_ref_,
                                  self->responder_for(reply, msg)};
        if (!commands::invoke_handler(call)) call.responder.reject(commands::command_not_found(*cmd));
        return TRUE;
    }

    // Answers the page's message with the envelope {"ok":…,"value"|"error":…},
    // on the main loop whichever thread answers.
    commands::Responder responder_for(WebKitScriptMessageReply* reply, JSCValue* msg) {
        struct Pending {
            WebKitScriptMessageReply* reply;
            JSCContext* ctx;
        };
        auto* pending = new Pending{webkit_script_message_reply_ref(reply),
                                    JSC_CONTEXT(g_object_ref(jsc_value_get_context(msg)))};
        return commands::Responder([pending](commands::Reply r) {
            json::Ordered envelope;
            envelope["ok"] = r.ok;
            envelope[r.ok ? "value" : "error"] = std::move(r.value);
            on_main([pending, text = json::dump(envelope)] {
                JSCValue* v = jsc_value_new_from_json(pending->ctx, text.c_str());
                if (v) {
                    webkit_script_message_reply_return_value(pending->reply, v);
                    g_object_unref(v);
                } else {
                    webkit_script_message_reply_return_error_message(pending->reply, "unreadable answer");
                }
                webkit_script_message_reply_unref(pending->reply);
                g_object_unref(pending->ctx);
                delete pending;
            });
        });
    }

    bool on_origin(std::string_view u) const { return u == page_origin_ || u.starts_with(page_origin_ + "/"); }

    // Hosts the page may frame (the account service; loopback in test builds).
    bool frameable(std::string_view uri) const {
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

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<Shell*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string uri = raw ? raw : "";
        // The one window is the app: new windows and links that leave the app
        // go to the system's handler, when the opener admits them.
        const bool user_link =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || (user_link && !self->on_origin(uri))) {
            webkit_policy_decision_ignore(decision);
            if (!self->on_origin(uri)) {
                if (auto opened = facilities::open_url(uri); !opened)
                    std::fprintf(stderr, "[Shell] link not opened: %s\n", opened.error().c_str());
            }
            return TRUE;
        }
        if (self->on_origin(uri) || uri == "about:blank" || uri.starts_with("about:srcdoc") ||
            uri.starts_with("data:") || uri.starts_with("blob:") || self->frameable(uri))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Frames may show the account service; the main view itself never
    // leaves the app's origin.
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        if (event != WEBKIT_LOAD_COMMITTED) return;
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && !self->on_origin(uri)) {
            std::fprintf(stderr, "[Shell] left the app's origin; back to the interface\n");
            const std::string home = self->page_origin_ + "/" + self->ctx_.windows.at(0).url;
            webkit_web_view_load_uri(view, home.c_str());
        }
    }

    // Sends the page the close request; answers whether a listener got it.
    // A page that cannot run scripts (hung) never answers.
    void ask_page_to_close(std::function<void(bool)> answer) {
        if (!view_ || !on_app_origin()) return answer(false);
        const std::string script = "window.__velmorant_emit ? window.__velmorant_emit(" +
                                   json::dump(json::Ordered(std::string(kCloseRequestedEvent))) + ", null) : 0;";
        auto* held = new std::function<void(bool)>(std::move(answer));
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> fn(static_cast<std::function<void(bool)>*>(data));
                GError* e = nullptr;
                JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &e);
                bool delivered = false;
                if (v) {
                    delivered = jsc_value_is_number(v) && jsc_value_to_double(v) > 0;
                    g_object_unref(v);
                }
                if (e) g_error_free(e);
                (*fn)(delivered);
            },
            held);
    }

    void deliver_drop(const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        json::Ordered list = json::Ordered::array();
        for (const auto& p : paths) list.push_back(p);
        (void)window_ref_->emit(kDropEvent, json::Ordered{{"type", "drop"}, {"paths", std::move(list)}});
    }

    static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                             gpointer data) {
        auto* self = static_cast<Shell*>(data);
        if (!self->drop_pending_) return;
        self->drop_pending_ = false;
        gchar** uris = gtk_selection_data_get_uris(sel);
        if (!uris) return;
        std::vector<std::string> paths;
        for (gchar** u = uris; *u; ++u) {
            if (gchar* f = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.push_back(display_path(f));
                g_free(f);
            }
        }
        g_strfreev(uris);
        self->deliver_drop(paths);
    }

#ifdef VELMORANT_TEST_HOOKS
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<Shell*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->ctx_.product_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) {
                             return static_cast<Shell*>(d)->view_;
                         }),
                         self);
    }
#endif

    AppContext ctx_;
    std::vector<std::string> launch_paths_;  // not yet handed to the page
    std::string page_origin_;
    std::string token_;
    bool automation_ = false;
    bool drop_pending_ = false;
    std::shared_ptr<ShellApp> app_ = std::make_shared<ShellApp>();
    std::shared_ptr<ViewSlot> slot_ = std::make_shared<ViewSlot>();
    std::shared_ptr<ShellWindow> window_ref_;
    std::shared_ptr<ShellHost> host_ = std::make_shared<ShellHost>(this);
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* window_ = nullptr;
    CloseGate close_gate_{CloseGate::Ports{
        [this](std::function<void(bool)> answer) { ask_page_to_close(std::move(answer)); },
        [](std::chrono::milliseconds delay, std::function<void()> fn) {
            auto* held = new std::function<void()>(std::move(fn));
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
                [](gpointer d) -> gboolean {
                    (*static_cast<std::function<void()>*>(d))();
                    return G_SOURCE_REMOVE;
                },
                held, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
        },
        [this] {
            if (window_) gtk_widget_destroy(window_);
        }}};
};

Result<json::Ordered> ShellHost::window_query(std::string_view op, const json::Value& args) {
    GtkWidget* w = shell_->window_;
    if (!w) return err("the window is gone");
    GtkWindow* win = GTK_WINDOW(w);
    GdkWindow* gdk = gtk_widget_get_window(w);
    const int scale = gtk_widget_get_scale_factor(w);
    const GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    GdkDisplay* display = gtk_widget_get_display(w);
    if (op == "title") return json::Ordered(gtk_window_get_title(win) ? gtk_window_get_title(win) : "");
    if (op == "list") return json::Ordered::array({shell_->window_ref_->label()});
    if (op == "scale_factor") return json::Ordered(scale);
    if (op == "inner_size" || op == "outer_size") {
        int width = 0, height = 0;
        if (op == "inner_size") {
            width = gtk_widget_get_allocated_width(GTK_WIDGET(shell_->view_));
            height = gtk_widget_get_allocated_height(GTK_WIDGET(shell_->view_));
        } else if (gdk) {
            GdkRectangle r;
            gdk_window_get_frame_extents(gdk, &r);
            width = r.width;
            height = r.height;
        }
        return json::Ordered{{"width", width * scale}, {"height", height * scale}};
    }
    if (op == "inner_position" || op == "outer_position") {
        int x = 0, y = 0;
        if (gdk && op == "inner_position") gdk_window_get_origin(gdk, &x, &y);
        if (gdk && op == "outer_position") {
            GdkRectangle r;
            gdk_window_get_frame_extents(gdk, &r);
            x = r.x;
            y = r.y;
        }
        return json::Ordered{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "is_maximized") return json::Ordered(gtk_window_is_maximized(win) != FALSE);
    if (op == "is_minimized") return json::Ordered((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
    if (op == "is_fullscreen") return json::Ordered((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    if (op == "is_always_on_top") return json::Ordered((state & GDK_WINDOW_STATE_ABOVE) != 0);
    if (op == "is_focused") return json::Ordered(gtk_window_is_active(win) != FALSE);
    if (op == "is_visible") return json::Ordered(gtk_widget_get_visible(w) != FALSE);
    if (op == "is_decorated") return json::Ordered(gtk_window_get_decorated(win) != FALSE);
    if (op == "is_resizable" || op == "is_maximizable") return json::Ordered(gtk_window_get_resizable(win) != FALSE);
    if (op == "is_minimizable") return json::Ordered(true);
    if (op == "is_closable") return json::Ordered(gtk_window_get_deletable(win) != FALSE);
    if (op == "is_enabled") return json::Ordered(gtk_widget_get_sensitive(w) != FALSE);
    if (op == "theme") {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return json::Ordered(dark ? "dark" : "light");
    }
    if (op == "current_monitor") return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr);
    if (op == "primary_monitor") {
        GdkMonitor* m = gdk_display_get_primary_monitor(display);
        if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
        return monitor_json(m);
    }
    if (op == "available_monitors") {
        json::Ordered list = json::Ordered::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return list;
    }
    if (op == "monitor_from_point") {
        if (!args.is_object() || !args.contains("x") || !args.contains("y") || !args.at("x").is_number() ||
            !args.at("y").is_number())
            return err("monitor_from_point needs x and y");
        const int x = saturating_round<int>(args.at("x").get<double>());
        const int y = saturating_round<int>(args.at("y").get<double>());
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            GdkRectangle g;
            gdk_monitor_get_geometry(m, &g);
            const int s = gdk_monitor_get_scale_factor(m);
            if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s)
                return monitor_json(m);
        }
        return json::Ordered();
    }
    if (op == "cursor_position") {
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0, y = 0;
        if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
        return json::Ordered{{"x", x * scale}, {"y", y * scale}};
    }
    if (op == "toggle_maximize") {
        if (gtk_window_is_maximized(win))
            gtk_window_unmaximize(win);
        else
            gtk_window_maximize(win);
        return json::Ordered();
    }
    return err(facilities::not_allowed("window", op));
}

Result<json::Ordered> ShellHost::webview_query(std::string_view op) {
    if (!shell_->view_) return err("the webview is gone");
    GtkWidget* v = GTK_WIDGET(shell_->view_);
    const int scale = gtk_widget_get_scale_factor(v);
    const std::string label = shell_->window_ref_->label();
    if (op == "list") return json::Ordered::array({json::Ordered{{"label", label}, {"windowLabel", label}}});
    if (op == "position") return json::Ordered{{"x", 0}, {"y", 0}};
    if (op == "size")
        return json::Ordered{{"width", gtk_widget_get_allocated_width(v) * scale},
                             {"height", gtk_widget_get_allocated_height(v) * scale}};
    if (op == "toggle_devtools") {
#if defined(VELMORANT_TEST_HOOKS) || defined(VELMORANT_DEV_SERVER)
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(shell_->view_);
        if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return json::Ordered();
#else
        return err("developer tools are off in this build");
#endif
    }
    return err(facilities::not_allowed("webview", op));
}

void* ShellHost::dialog_parent() { return shell_->window_; }

void ShellHost::restart() {
    g_restart_requested = true;
    // Answer the call first; the loop ends on its next turn.
    g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    },
               nullptr);
}

}  // namespace

int run_application(const ContextBuilder& build, const std::vector<Facility>& facilities, int argc, char** argv) {
    facilities::set_launch(argc, argv);
    auto ctx = build_context_on_thread(build);
    if (!ctx) {
        std::fprintf(stderr, "%s\n", ctx.error().c_str());
        return 101;
    }
#ifdef VELMORANT_TEST_HOOKS
    // Containers without user namespaces cannot run WebKit's sandbox.
    if (const char* v = std::getenv("VELMORANT_TEST_NO_SANDBOX"); v && *v == '1')
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
#endif
    // Number formatting stays with "." whatever the user's locale: only the
    // character classification follows the environment.
    gtk_disable_setlocale();
    std::setlocale(LC_CTYPE, "");
    // The window's WM_CLASS (both parts) and Wayland application id are the
    // application identifier, the name of the installed desktop entry, so the
    // task switcher pairs the window with the entry.
    g_set_prgname(ctx->identifier.c_str());
    g_set_application_name(ctx->product_name.c_str());
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "velmorant: running the application failed: cannot open the display\n");
        return 1;
    }
    // GTK's start-up derives the class from the program name; replace it.
    gdk_set_program_class(ctx->identifier.c_str());
    set_default_window_icon();
    // Lives until the process ends: workers may still hold its handles.
    auto* shell = new Shell(std::move(*ctx), argc, argv);
    shell->start(facilities);
    gtk_main();
    // Commands the page started before it closed (the last writes among
    // them) finish before the process ends or runs again.
    if (!shell->drain(std::chrono::seconds(3)))
        std::fprintf(stderr, "[Shell] Work still running at exit; not waiting longer\n");
    shell->shutdown();
    if (g_restart_requested) {
        // The installed program (maybe just replaced by an update) runs in
        // this process, with the arguments this one was started with.
        const auto exe = facilities::installed_executable();
        const auto& args = facilities::launch_args();
        std::vector<char*> argv2;
        for (const auto& a : args) argv2.push_back(const_cast<char*>(a.c_str()));
        argv2.push_back(nullptr);
        std::fflush(nullptr);
        ::execv(exe.c_str(), argv2.data());
        std::fprintf(stderr, "velmorant: restarting failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace vel::shell
