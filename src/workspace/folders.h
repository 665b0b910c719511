// Browsing the disk for the interface: the photos of a folder, the sub-folders
// for the navigator, its starting points, and checks of single paths. Nothing
// here fails: a file-system error becomes an empty list, false or a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/document.h"
#include "shell/app.h"
#include "workspace/dir_listing.h"

namespace vel::workspace {

struct DirectoryEntry {
    std::string name;
    std::string path;
    uint64_t image_count = 0;
    bool has_children = false;

    json::Ordered to_json() const;
};

// Grants the folder and its ".velmorant" sub-folder (created with missing
// parents) to the asset scope, then lists the photos, sorted by bytes.
std::vector<std::string> list_images(shell::AppHandle& app, const std::string& folder,
                                     const Lister& lister = list_dir);

// Visible sub-folders with their photo counts, sorted case-insensitively.
std::vector<DirectoryEntry> list_directories(const std::string& parent, const Lister& lister = list_dir);

// Where the folders under which removable and mounted volumes appear.
struct RootPlaces {
    std::optional<std::string> home;
    std::vector<std::string> mount_roots;
};
// $HOME, then /media/$USER, /run/media/$USER and /mnt.
RootPlaces system_root_places();
// The home folder, then every folder inside each mount root, unsorted.
std::vector<DirectoryEntry> navigator_roots(const RootPlaces& places, const Lister& lister = list_dir);

// "ok", "missing", "denied" or "unreadable".
std::string folder_check_of(const std::string& path);
// How a failed look at a folder is reported.
std::string classify_folder_error(const IoError& e);

// The canonical path, or the input unchanged when it cannot be resolved.
std::string real_path_of(const std::string& path);
bool path_exists(const std::string& path);
bool path_is_dir(const std::string& path);

}  // namespace vel::workspace
