/*
 * Takes the imaging cache folder straight from the shell's cache directory.
 */
#include "imaging/cache_paths.h"
#include "shell/cache_dir.h"

namespace vel::imaging {

std::filesystem::path cache_folder() { return shell::cache_dir(); }

}  // namespace vel::imaging
