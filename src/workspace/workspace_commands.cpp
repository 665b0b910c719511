/*
 * Turns interface requests into calls on the workspace functions and their answers into JSON. A
 * command that takes arguments reads them first and stops with an error when one cannot be had;
 * path text goes through real_bytes_of before it reaches the file system. The folder check and
 * batch hashing run through the runtime's run_blocking, and exceptions from there are caught and
 * turned into an ordinary answer or error. With the test hooks compiled in, a process-wide counter
 * can make the sidecar scan fail a chosen number of times.
 */
#include "workspace/workspace_commands.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "workspace/dir_listing.h"
#include "workspace/file_identity.h"
#include "workspace/fingerprint.h"
#include "workspace/folders.h"
#include "workspace/sidecars.h"

namespace vel::workspace {
namespace {

json::Ordered text_array(const std::vector<std::string>& v) {
    json::Ordered out = json::Ordered::array();
    for (const auto& s : v) out.push_back(s);
    return out;
}

json::Ordered entry_array(const std::vector<DirectoryEntry>& v) {
    json::Ordered out = json::Ordered::array();
    for (const auto& e : v) out.push_back(e.to_json());
    return out;
}

#ifdef VELMORANT_TEST_HOOKS
// Failures still to be forced. Threads may share it, so scans take from it by compare-and-swap.
std::atomic<long> g_forced_scan_failures{0};
std::once_flag g_forced_scan_failures_read;

// Text that is not wholly a non-negative number counts as 0: "3" forces three failures, while "3x"
// leaves end on the x and "-2" is below zero, so both force none.
void read_forced_scan_failures() {
    long n = 0;
    if (const char* v = std::getenv("VELMORANT_TEST_FAIL_SCAN"); v && *v) {
        char* end = nullptr;
        n = std::strtol(v, &end, 10);
        if (*end != 0 || n < 0) n = 0;
    }
    g_forced_scan_failures.store(n);
}

// True when this call is one of the failures the variable asks for.
bool take_forced_scan_failure() {
    std::call_once(g_forced_scan_failures_read, read_forced_scan_failures);
    long left = g_forced_scan_failures.load();
    // A failed exchange reloads left with the current value, so two threads cannot take the same
    // failure and the count is not driven below zero.
    while (left > 0)
        if (g_forced_scan_failures.compare_exchange_weak(left, left - 1)) return true;
    return false;
}
#endif

}  // namespace

#ifdef VELMORANT_TEST_HOOKS
void reload_forced_scan_failures() {
    // Uses up the once flag, so that a later first scan does not read the variable again and reset
    // a count already partly spent.
    std::call_once(g_forced_scan_failures_read, [] {});
    read_forced_scan_failures();
}
#endif

Result<json::Ordered> cmd_list_images(const commands::Args& a) {
    VEL_TRY(auto folder, a.text("folderPath"));
    return text_array(list_images(*a.app(), real_bytes_of(folder)));
}

Result<json::Ordered> cmd_list_directories(const commands::Args& a) {
    VEL_TRY(auto parent, a.text("parentPath"));
    return entry_array(list_directories(real_bytes_of(parent)));
}

Result<json::Ordered> cmd_get_navigator_roots(const commands::Args&) {
    return entry_array(navigator_roots(system_root_places()));
}

Result<json::Ordered> cmd_folder_check(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    std::string word;
    try {
        word = a.app()->runtime().run_blocking([path] { return folder_check_of(real_bytes_of(path)); });
    } catch (...) {
        // The blocking task ended abnormally: the folder cannot be vouched for.
        word = "unreadable";
    }
    return json::Ordered(word);
}

Result<json::Ordered> cmd_real_path(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    return json::Ordered(real_path_of(real_bytes_of(path)));
}

Result<json::Ordered> cmd_path_exists(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    return json::Ordered(path_exists(real_bytes_of(path)));
}

Result<json::Ordered> cmd_path_is_dir(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    return json::Ordered(path_is_dir(real_bytes_of(path)));
}

Result<json::Ordered> cmd_save_sidecar(const commands::Args& a) {
    VEL_TRY(auto photo, a.text("imagePath"));
    VEL_TRY(auto data, a.text("data"));
    VEL_CHECK(save_sidecar(real_bytes_of(photo), data));
    return json::Ordered(nullptr);
}

Result<json::Ordered> cmd_load_sidecar(const commands::Args& a) {
    VEL_TRY(auto photo, a.text("imagePath"));
    VEL_TRY(auto text, load_sidecar(real_bytes_of(photo)));
    // JSON null means the photo has no sidecar; one that exists but cannot be read has already
    // left as an error above.
    return text ? json::Ordered(*text) : json::Ordered(nullptr);
}

Result<json::Ordered> cmd_delete_sidecar(const commands::Args& a) {
    VEL_TRY(auto photo, a.text("imagePath"));
    // Deleting a sidecar that is already gone succeeds, so the command can be repeated.
    VEL_CHECK(delete_sidecar(real_bytes_of(photo)));
    return json::Ordered(nullptr);
}

Result<json::Ordered> cmd_scan_sidecars(const commands::Args& a) {
    VEL_TRY(auto folder, a.text("folderPath"));
    VEL_TRY(auto photos, a.optional_texts("photos"));
#ifdef VELMORANT_TEST_HOOKS
    if (take_forced_scan_failure())
        return err("Failed to list the sidecars in " + folder + ": failure forced by VELMORANT_TEST_FAIL_SCAN");
#endif
    // The photos go on as the interface wrote them: scan_sidecars compares them with its own lossy
    // text and calls real_bytes_of itself when it tests the file.
    VEL_TRY(auto found, scan_sidecars(real_bytes_of(folder), photos));
    return text_array(found);
}

Result<json::Ordered> cmd_file_sha256_batch(const commands::Args& a) {
    VEL_TRY(auto paths, a.texts("paths"));
    std::vector<FileIdentity> ids;
    try {
        ids = a.app()->runtime().run_blocking([paths] {
            std::vector<std::string> real;
            for (const auto& p : paths) real.push_back(real_bytes_of(p));
            // The answers must come back in input order, because the loop below pairs them with
            // paths by position.
            auto found = session_cache().identify_all(real);
            // Answered under the text the interface asked with.
            for (size_t i = 0; i < found.size() && i < paths.size(); ++i) found[i].path = paths[i];
            return found;
        });
    } catch (const std::exception& e) {
        return err(std::string("Hash files: ") + e.what());
    } catch (...) {
        return err("Hash files: the hashing task ended abnormally");
    }
    json::Ordered out = json::Ordered::array();
    for (const auto& id : ids) out.push_back(id.to_json());
    return out;
}

Result<json::Ordered> cmd_get_file_fingerprint(const commands::Args& a) {
    VEL_TRY(auto photo, a.text("imagePath"));
    const auto fp = file_fingerprint(real_bytes_of(photo));
    return fp ? fp->to_json() : json::Ordered(nullptr);
}

}  // namespace vel::workspace
