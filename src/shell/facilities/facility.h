// The shell's facilities for the interface: one call names a facility and an
// operation; the allow-list is checked before any facility code runs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "json/document.h"
#include "shell/app.h"

namespace vel::shell::facilities {

// What facilities need from the desktop window. Called on the main thread.
class Host {
public:
    virtual ~Host() = default;
    // A window or webview query of the allow-list ("title", "inner_size", ...).
    virtual Result<json::Ordered> window_query(std::string_view operation, const json::Value& args) = 0;
    virtual Result<json::Ordered> webview_query(std::string_view operation) = 0;
    // The window to put dialogs over (a GtkWindow*), or null.
    virtual void* dialog_parent() = 0;
    // Ends the event loop; the process then re-executes the installed program.
    virtual void restart() = 0;
};

struct Call {
    std::string facility;
    std::string operation;
    // Where the request comes from: the calling window's label, and whether
    // the page is the embedded front end.
    std::string window_label;
    bool local = false;
    json::Value args;
    AppRef app;
    WindowRef window;
    std::shared_ptr<Host> host;  // null without a desktop window
    commands::Responder responder;
};

// Checks the allow-list and runs the operation. The call is answered exactly
// once: refused before any facility runs, or by the facility (maybe later,
// from another thread).
void call_facility(Call call);

// The refusal texts, also what the interface sees.
std::string not_allowed(std::string_view facility, std::string_view operation);

// The facilities, in the order the shell initialises them.
std::vector<std::string> facility_order();

// Start-up facts the process facility and the updater need: the arguments the
// program was started with and the installed executable it restarts.
void set_launch(int argc, char** argv);
const std::vector<std::string>& launch_args();
std::filesystem::path installed_executable();

}  // namespace vel::shell::facilities
