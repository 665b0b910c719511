// Native message boxes and file pickers. Shown on the main loop without
// blocking it; the call is answered when the user responds.
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "shell/dialogs.h"
#include "shell/facilities/handlers.h"
#include "shell/glib_owner.h"

namespace vel::shell::facilities {
namespace {

using Holder = commands::Responder;

// Handles the user's reply to a message box. The responder that dialog_op put on the heap comes
// back through `data`, is answered once and then freed. Closing the window by its frame arrives as
// GTK_RESPONSE_DELETE_EVENT, which is none of the three accepted codes, so it answers false just
// as No and Cancel do.
void on_message_response(GtkDialog* d, gint response, gpointer data) {
    auto* r = static_cast<Holder*>(data);
    r->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES || response == GTK_RESPONSE_ACCEPT);
    delete r;
    gtk_widget_destroy(GTK_WIDGET(d));
}

// Shapes the picked files for the interface: a single pick is one path, or null when the chooser
// has no file name to give. With `multiple` the answer is an array even for one file, so the
// caller can rely on the shape it asked for.
json::Ordered chooser_answer(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        GText f(gtk_file_chooser_get_filename(chooser));
        if (!f) return nullptr;
        return display_path(f.get());
    }
    json::Ordered list = json::Ordered::array();
    // The list and each name in it are ours.
    SListRef files(gtk_file_chooser_get_filenames(chooser));
    for (GSList* l = files.get(); l; l = l->next) {
        GText name(static_cast<char*>(l->data));
        list.push_back(display_path(name.get()));
    }
    return list;
}

// Expects an array of objects with an "extensions" array and an optional "name". An entry of the
// wrong shape is skipped, so the picker still opens with the filters that could be read.
// Extensions "png" and "jpg" become the patterns "*.png" and "*.jpg" of one filter.
void add_filters(GtkFileChooser* chooser, const json::Value& args) {
    if (!args.is_object() || !args.contains("filters") || !args.at("filters").is_array()) return;
    for (const auto& f : args.at("filters")) {
        if (!f.is_object() || !f.contains("extensions") || !f.at("extensions").is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        if (f.contains("name") && f.at("name").is_string())
            gtk_file_filter_set_name(filter, f.at("name").get<std::string>().c_str());
        for (const auto& ext : f.at("extensions"))
            if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        // A new filter has a floating reference that the chooser takes over, so it must not be
        // released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

}  // namespace

// Returns while the window is still open. The responder is either answered here or moved into the
// data of a response handler, so nothing may use call.responder after that move.
void dialog_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "ask" || op == "confirm" || op == "message") {
        auto text = arg_text(call, "message");
        if (!text) return call.responder.reject(text.error());
#ifdef VELMORANT_TEST_HOOKS
        // VELMORANT_TEST_MESSAGE: "ok" or "cancel" (or "@FILE", a queue of
        // them) answers without a window; a queue also logs what was shown.
        if (auto a = scripted_answer("VELMORANT_TEST_MESSAGE"); a && !a->empty()) {
            json::Ordered shown = json::Ordered::object();
            shown["op"] = op;
            shown["message"] = *text;
            shown["title"] = arg_opt_text(call, "title").value_or("");
            shown["kind"] = arg_opt_text(call, "kind").value_or("");
            shown["answer"] = *a;
            log_scripted("VELMORANT_TEST_MESSAGE", json::dump(shown));
            return call.responder.resolve(*a == "ok");
        }
#endif
        // Comes after the scripted answer, so a test build can answer without a desktop window.
        if (!call.host) return call.responder.reject("dialogs need the desktop window");
        const std::string kind = arg_opt_text(call, "kind").value_or("info");
        // A warning or error kind wins over the operation; for other kinds the operation decides.
        // A "confirm" with kind "info" therefore shows the question type, and a "message" the info
        // type.
        const GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                                    : kind == "error" ? GTK_MESSAGE_ERROR
                                                      : (op == "message" ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION);
        // The caller's "buttons" overrides the default of the operation. A value other than
        // "yesNo" and "okCancel" ends in the last branch below, with a single OK button.
        std::string buttons = arg_opt_text(call, "buttons").value_or(op == "ask" ? "yesNo" : op == "confirm" ? "okCancel" : "ok");
        // The text is passed through "%s" because the function takes a printf format: a percent
        // sign in the message would otherwise be read as a conversion. No stock buttons are
        // requested, since the labels can come from the call.
        GtkWidget* d = gtk_message_dialog_new(static_cast<GtkWindow*>(call.host->dialog_parent()),
                                              GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, GTK_BUTTONS_NONE,
                                              "%s", text->c_str());
        if (auto title = arg_opt_text(call, "title")) gtk_window_set_title(GTK_WINDOW(d), title->c_str());
        if (buttons == "yesNo") {
            gtk_dialog_add_buttons(GTK_DIALOG(d), arg_opt_text(call, "cancelLabel").value_or("No").c_str(),
                                   GTK_RESPONSE_NO, arg_opt_text(call, "okLabel").value_or("Yes").c_str(),
                                   GTK_RESPONSE_YES, nullptr);
        } else if (buttons == "okCancel") {
            gtk_dialog_add_buttons(GTK_DIALOG(d), arg_opt_text(call, "cancelLabel").value_or("Cancel").c_str(),
                                   GTK_RESPONSE_CANCEL, arg_opt_text(call, "okLabel").value_or("OK").c_str(),
                                   GTK_RESPONSE_OK, nullptr);
        } else {
            gtk_dialog_add_button(GTK_DIALOG(d), arg_opt_text(call, "okLabel").value_or("OK").c_str(), GTK_RESPONSE_OK);
        }
        // The dialog outlives this function and its Call, so the responder moves to the heap and
        // on_message_response deletes it.
        g_signal_connect(d, "response", G_CALLBACK(on_message_response), new Holder(std::move(call.responder)));
        gtk_widget_show_all(d);
        return;
    }
    if (op == "open" || op == "save") {
        // Both options count for "open" only; a save picks one file whatever the arguments say.
        const bool directory = op == "open" && arg_bool(call, "directory", false);
        const bool multiple = op == "open" && arg_bool(call, "multiple", false);
#ifdef VELMORANT_TEST_HOOKS
        if (auto scripted = scripted_dialog_answer()) {
            // A script that answers without a path stands for a cancelled picker, which resolves
            // to null as it does below.
            if (!*scripted) return call.responder.resolve(nullptr);
            json::Ordered one = display_path(**scripted);
            return call.responder.resolve(multiple ? json::Ordered::array({one}) : one);
        }
#endif
        if (!call.host) return call.responder.reject("dialogs need the desktop window");
        const GtkFileChooserAction action = op == "save"  ? GTK_FILE_CHOOSER_ACTION_SAVE
                                            : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                        : GTK_FILE_CHOOSER_ACTION_OPEN;
        const auto title = arg_opt_text(call, "title");
        // Null button labels leave the choice to GTK. The native dialog is not a widget owned by
        // GTK: the caller holds the reference made here, and it must last until the response.
        GtkFileChooserNative* dlg =
            gtk_file_chooser_native_new(title ? title->c_str() : nullptr,
                                        static_cast<GtkWindow*>(call.host->dialog_parent()), action, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (op == "save") gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (auto def = arg_opt_text(call, "defaultPath")) {
            const std::filesystem::path p(*def);
            // When saving, a path that is not an existing directory is split: "/tmp/a.txt" opens
            // "/tmp" with "a.txt" typed in, and a bare "a.txt" sets only the name. Otherwise the
            // whole path is used as the folder to start in.
            if (op == "save" && p.has_filename() && !std::filesystem::is_directory(p)) {
                if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
                gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
            } else {
                gtk_file_chooser_set_current_folder(chooser, p.c_str());
            }
        }
        add_filters(chooser, call.args);
        // What the response handler needs after this function has returned.
        struct Pending {
            Holder responder;
            bool multiple;
        };
        // The plus sign turns the lambda into a plain function pointer for the C callback. It can
        // capture nothing, so its state travels through `data`, and the unique_ptr frees that
        // state once the answer is given.
        auto on_response = +[](GtkNativeDialog* d, gint response, gpointer data) {
            // The reference the dialog was created with ends with this answer.
            Ref<GtkNativeDialog> created(d);
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            if (response == GTK_RESPONSE_ACCEPT)
                p->responder.resolve(chooser_answer(GTK_FILE_CHOOSER(d), p->multiple));
            else
                p->responder.resolve(nullptr);
        };
        // The parentheses around the new expression are needed: g_signal_connect is a macro and
        // would split its arguments at the comma inside the braces.
        g_signal_connect(dlg, "response", G_CALLBACK(on_response), (new Pending{std::move(call.responder), multiple}));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
        return;
    }
    call.responder.reject(not_allowed(call.facility, op));
}

}  // namespace vel::shell::facilities
