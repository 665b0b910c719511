#include "shell/cache_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

namespace vel::shell {
namespace {

std::atomic<const std::filesystem::path*> g_cache_dir{nullptr};

std::filesystem::path temp_root() {
    std::error_code ec;
    auto t = std::filesystem::temp_directory_path(ec);
    if (ec || !t.is_absolute()) return "/tmp";
    return t;
}

// True when `dir` is a real folder (not a link) owned by us; tightens its mode.
bool own_private_folder(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

std::filesystem::path fallback_dir() {
    // /tmp is shared: the folder must be ours alone, or someone else could
    // plant files the page would load, or read the user's photos.
    static std::mutex mu;
    static std::optional<std::filesystem::path> fresh;
    std::lock_guard lk(mu);
    if (fresh) return *fresh;
    const auto root = temp_root();
    const std::string name = "velmorant_cache-" + std::to_string(::geteuid());
    const auto dir = root / name;
    if (::mkdir(dir.c_str(), 0700) == 0 || own_private_folder(dir)) return dir;
    std::string templ = (root / (name + "-XXXXXX")).string();
    if (::mkdtemp(templ.data())) {
        fresh = templ;
        return *fresh;
    }
    // Nothing private can be made; the name is still returned so callers
    // report their own errors when they try to write there.
    return dir;
}

}  // namespace

bool set_cache_dir_once(const std::filesystem::path& dir) {
    auto* p = new std::filesystem::path(dir);
    const std::filesystem::path* expected = nullptr;
    if (g_cache_dir.compare_exchange_strong(expected, p)) return true;
    delete p;
    return false;
}

std::optional<std::filesystem::path> cache_dir_setting() {
    if (auto* p = g_cache_dir.load()) return *p;
    return std::nullopt;
}

std::filesystem::path cache_dir() {
    if (auto* p = g_cache_dir.load()) {
        std::error_code ec;
        std::filesystem::create_directories(*p, ec);
        return *p;
    }
    return fallback_dir();
}

}  // namespace vel::shell
