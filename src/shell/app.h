// What command bodies may ask of the shell: per-user folders, the asset-URL
// scope, the runtime, and windows that can send events to the interface. The
// desktop shell and the headless harness each provide one implementation.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/document.h"
#include "shell/runtime.h"

namespace vel::shell {

// A window of the interface. `emit` may be called from any thread; handles are
// shared pointers so a worker can keep one for as long as it needs.
class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual Result<void> emit(std::string_view event, const json::Ordered& payload) = 0;
};
using WindowRef = std::shared_ptr<Window>;

// A named group of file extensions offered by a file dialog ("PNG image": png).
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class AppHandle {
public:
    virtual ~AppHandle() = default;

    // The application's per-user data and cache folders; not created here.
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
    virtual Result<std::filesystem::path> app_cache_dir() const = 0;

    // Lets the interface load a folder's files through asset URLs (its
    // sub-folders too when `recursive`). Grants accumulate for the run.
    virtual Result<void> allow_directory(const std::filesystem::path& dir, bool recursive) = 0;

    virtual Runtime& runtime() = 0;

    // Shows the system folder picker and blocks the calling worker thread
    // until the user confirms (the folder) or cancels (nothing). Never call it
    // on the main thread. Without a window there is no picker: cancelled.
    virtual std::optional<std::filesystem::path> pick_folder() { return std::nullopt; }

    // The same for choosing one existing file, and for naming a file to save
    // (with a suggested name), each offering the given filters.
    virtual std::optional<std::filesystem::path> pick_file(const std::vector<FileFilter>& filters) {
        (void)filters;
        return std::nullopt;
    }
    virtual std::optional<std::filesystem::path> pick_save_file(std::string_view suggested_name,
                                                                const std::vector<FileFilter>& filters) {
        (void)suggested_name;
        (void)filters;
        return std::nullopt;
    }
};
using AppRef = std::shared_ptr<AppHandle>;

// The application's identifier, naming its per-user folders.
std::string_view app_identifier();

// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>, falling back to
// ~/.local/share and ~/.cache; an error when neither the variable nor HOME is
// an absolute path.
Result<std::filesystem::path> xdg_data_dir();
Result<std::filesystem::path> xdg_cache_dir();

}  // namespace vel::shell
