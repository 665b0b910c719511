// The message channel between the page and the shell: every message carries
// the run's token and comes from the app's top frame; it names a command of
// the command table or a facility, and is answered through its reply on the
// main loop. Drops from the desktop and the paths the program was started
// with reach the page as drop events.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatch.h"
#include "shell/dialogs.h"
#include "shell/gtk_shell.h"
#include "shell/page.h"

namespace vel::shell::gui {
namespace {

using JsValue = Ref<JSCValue>;

// Reads a text property of a message object.
std::optional<std::string> text_property(JSCValue* obj, const char* name) {
    JsValue v(jsc_value_object_get_property(obj, name));
    if (!v || !jsc_value_is_string(v.get())) return std::nullopt;
    return take_text(jsc_value_to_string(v.get()));
}

void reply_boolean(WebKitScriptMessageReply* reply, JSCValue* msg, bool value) {
    JsValue v(jsc_value_new_boolean(jsc_value_get_context(msg), value));
    webkit_script_message_reply_return_value(reply, v.get());
}

}  // namespace

std::vector<std::string> command_line_paths(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        Ref<GFile> f(g_file_new_for_commandline_arg(argv[i]));
        if (GText p{g_file_get_path(f.get())}) out.push_back(display_path(p.get()));
    }
    return out;
}

gboolean Shell::on_message(WebKitUserContentManager*, JSCValue* msg, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* self = static_cast<Shell*>(data);
    // The token lives only in the app's top frame; frames the policy admits
    // (the account service) never see it.
    const auto token = jsc_value_is_object(msg) ? text_property(msg, "token") : std::nullopt;
    if (!self->on_app_origin() || !token || *token != self->token_) {
        webkit_script_message_reply_return_error_message(reply, "message refused");
        return TRUE;
    }
    if (jsc_value_object_has_property(msg, "launchDrop")) {
        // The page listens for drops: the paths the program was started with
        // open like a drop, once per run (a reload does not repeat it).
        auto paths = std::exchange(self->launch_paths_, {});
        const bool any = !paths.empty();
        self->deliver_drop(paths);
        reply_boolean(reply, msg, any);
        return TRUE;
    }
#ifdef VELMORANT_TEST_HOOKS
    if (jsc_value_object_has_property(msg, "testDrop")) {
        std::string text;
        {
            JsValue paths(jsc_value_object_get_property(msg, "testDrop"));
            GText json_text(jsc_value_to_json(paths.get(), 0));
            text = json_text ? json_text.get() : "null";
        }
        auto doc = json::Document::parse(text);
        std::vector<std::string> list;
        if (doc && doc->root().is_array())
            for (const auto& p : doc->root())
                if (p.is_string()) list.push_back(p.get<std::string>());
        self->deliver_drop(list);
        reply_boolean(reply, msg, true);
        return TRUE;
    }
    if (jsc_value_object_has_property(msg, "testWindowClose")) {
        // GTK turns this into the delete event a window manager's close
        // request gives, on a later turn of the loop.
        reply_boolean(reply, msg, self->window_ != nullptr);
        if (self->window_) gtk_window_close(GTK_WINDOW(self->window_));
        return TRUE;
    }
#endif
    if (jsc_value_object_has_property(msg, "closeQuestion")) {
        // The page could not write some edits: the user decides whether the
        // window closes. Answers true when it closes.
        auto doc = json::Document::parse(text_property(msg, "closeQuestion").value_or(""));
        if (!doc || !doc->root().is_object() || !doc->root().contains("folder") || !doc->root().at("folder").is_string() ||
            !doc->root().contains("count") || !doc->root().at("count").is_number()) {
            webkit_script_message_reply_return_error_message(reply, "message refused");
            return TRUE;
        }
        const std::string folder = doc->root().at("folder").get<std::string>();
        const auto count = static_cast<long long>(doc->root().at("count").get<double>());
        auto responder = std::make_shared<commands::Responder>(self->responder_for(reply, msg));
        self->close_gate_.ask_before_closing(folder, count, [responder](bool closes) { responder->resolve(closes); });
        return TRUE;
    }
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
    commands::Invocation call{*cmd, std::move(*doc), self->app_, self->window_ref_, self->responder_for(reply, msg)};
    if (!commands::invoke_handler(call)) call.responder.reject(commands::command_not_found(*cmd));
    return TRUE;
}

// Answers the page's message with the envelope {"ok":…,"value"|"error":…}, on
// the main loop whichever thread answers.
commands::Responder Shell::responder_for(WebKitScriptMessageReply* reply, JSCValue* msg) {
    // Both references are given back on the main loop with the answer.
    struct Pending {
        Ref<JSCContext> ctx;
        Owned<WebKitScriptMessageReply, &webkit_script_message_reply_unref> reply;
    };
    auto* pending = new Pending{Ref<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(msg)))),
                                decltype(Pending::reply)(webkit_script_message_reply_ref(reply))};
    return commands::Responder([pending](commands::Reply r) {
        json::Ordered envelope;
        envelope["ok"] = r.ok;
        envelope[r.ok ? "value" : "error"] = std::move(r.value);
        on_main([pending, text = json::dump(envelope)] {
            std::unique_ptr<Pending> done(pending);
            if (JsValue v{jsc_value_new_from_json(done->ctx.get(), text.c_str())})
                webkit_script_message_reply_return_value(done->reply.get(), v.get());
            else
                webkit_script_message_reply_return_error_message(done->reply.get(), "unreadable answer");
        });
    });
}

void Shell::deliver_drop(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    json::Ordered list = json::Ordered::array();
    for (const auto& p : paths) list.push_back(p);
    (void)window_ref_->emit(kDropEvent, json::Ordered{{"type", "drop"}, {"paths", std::move(list)}});
}

void Shell::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* sel, guint, guint,
                         gpointer data) {
    auto* self = static_cast<Shell*>(data);
    if (!self->drop_pending_) return;
    self->drop_pending_ = false;
    StrvRef uris(gtk_selection_data_get_uris(sel));
    if (!uris) return;
    std::vector<std::string> paths;
    for (gchar** u = uris.get(); *u; ++u)
        if (GText f{g_filename_from_uri(*u, nullptr, nullptr)}) paths.push_back(display_path(f.get()));
    uris.reset();
    self->deliver_drop(paths);
}

}  // namespace vel::shell::gui
