#include "host_export/output_naming.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "io/read_capped_file.h"

namespace vel::host_export {

Result<void> check_output_name(std::string_view folder, std::string_view file_name) {
    if (file_name.empty() || file_name == "." || file_name == ".." || file_name.find('/') != std::string_view::npos ||
        file_name.find('\0') != std::string_view::npos)
        return err(fmt::format("Invalid output name: {}", file_name));
    if (folder.find('\0') != std::string_view::npos) return err(fmt::format("Invalid output name: {}", folder));
    std::size_t at = 0;
    while (at <= folder.size()) {
        std::size_t end = folder.find('/', at);
        if (end == std::string_view::npos) end = folder.size();
        if (folder.substr(at, end - at) == "..") return err(fmt::format("Invalid output name: {}", folder));
        at = end + 1;
    }
    return {};
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string join_path(std::string_view folder, std::string_view file_name) {
    return (std::filesystem::path(folder) / std::filesystem::path(file_name)).string();
}

std::string numbered_name(std::string_view file_name, std::uint64_t n) {
    const auto dot = file_name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : file_name.substr(dot);
    return fmt::format("{}_{}{}", stem, n, ext);
}

Result<void> make_output_folder(const std::string& output_dir) {
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    if (ec) {
        // An existing folder (or a link to one) is no error.
        struct stat st {};
        if (::stat(output_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err(io::os_error_text(ec.value()));
    }
    return {};
}

namespace {

// The folder exists: can a file be made in it?
std::optional<std::string> probe_write(const std::string& dir) {
    const std::string probe = join_path(dir, temporary_file_name(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int e = errno;
        if (e == EACCES || e == EPERM || e == EROFS) return std::string("the folder is read-only");
        if (e == ENOSPC || e == EDQUOT) return std::string("the disk is full");
        return std::string(std::strerror(e));
    }
    // One byte, so a full disk shows too (an empty file needs no room).
    const bool wrote = ::write(fd, "v", 1) == 1;
    const int e = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    if (wrote) return std::nullopt;
    if (e == ENOSPC || e == EDQUOT) return std::string("the disk is full");
    return std::string(std::strerror(e));
}

std::string parent_of(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

std::optional<std::string> output_folder_problem(const std::string& output_dir) {
    if (output_dir.empty() || output_dir.find('\0') != std::string::npos) return std::string("it is not a folder");
    struct stat st {};
    if (::stat(output_dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? probe_write(output_dir) : std::optional<std::string>("it is not a folder");
    if (errno != ENOENT && errno != ENOTDIR) return std::string(std::strerror(errno));
    // Missing: the export makes it with its parents, so the nearest existing
    // parent must be a folder that takes files.
    for (std::string up = parent_of(output_dir);; up = parent_of(up)) {
        if (::stat(up.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode) && !probe_write(up)) return std::nullopt;
            return std::string("it does not exist and can't be created there");
        }
        if (up == "/" || up == ".") return std::string("it does not exist and can't be created there");
    }
}

namespace {

// Tells this machine's temporary files from those of another one writing to
// the same shared folder, whose process ids mean nothing here.
std::uint32_t host_tag() {
    static const std::uint32_t tag = [] {
        char name[256] = {};
        (void)::gethostname(name, sizeof name - 1);
        std::uint32_t h = 2166136261u;
        for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
        return h;
    }();
    return tag;
}

// 0 or the errno of the failing write.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += std::size_t(n);
    }
    return 0;
}

// 0 or the errno of a flush that failed. File systems that cannot flush at
// all (EINVAL and the like) are written without it.
int flush(int fd) {
    int rc;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    const int e = errno;
    return e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS || e == ENOTTY ? 0 : e;
}

// The bytes in a new temporary file of the folder, flushed to the device:
// its path, or the error text with nothing left behind.
Result<std::string> write_temporary(const std::string& output_dir, std::span<const std::uint8_t> bytes) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string temp = join_path(output_dir, temporary_file_name(::getpid()));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return err(io::os_error_text(errno));
        }
        int e = write_all(fd, bytes);
        if (e == 0) e = flush(fd);
        if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
        if (e != 0) {
            ::unlink(temp.c_str());
            return err(io::os_error_text(e));
        }
        return temp;
    }
    return err(io::os_error_text(EEXIST));
}

bool unsupported(int e) { return e == EINVAL || e == ENOSYS || e == ENOTSUP || e == EOPNOTSUPP || e == EPERM; }

// Gives `temp` the name `target` only if nothing holds that name: 0, EEXIST
// when something does, or another errno.
int claim_name(const std::string& temp, const std::string& target) {
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    if (!unsupported(e)) return e;
    // Without the no-replace rename (some network and FUSE file systems), a
    // hard link refuses an existing name just the same.
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return 0;
    }
    e = errno;
    if (!unsupported(e)) return e;
    // Nor hard links (FAT): the name is reserved with an empty file, which
    // the finished one replaces at once.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) == 0) return 0;
    e = errno;
    ::unlink(target.c_str());
    return e;
}

}  // namespace

std::string temporary_file_name(long pid) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r))
        r = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    r ^= counter.fetch_add(1);
    return fmt::format("{}{:08x}-{}-{:016x}.part", kTemporaryPrefix, host_tag(), pid, r);
}

Result<std::string> place_output(const std::string& output_dir, std::string_view existing_files,
                                 const std::string& file_name, std::span<const std::uint8_t> bytes) {
    const std::string plain = join_path(output_dir, file_name);
    if (existing_files != "rename") {
        // Checked before the write as well, so a FIFO or folder in the way
        // costs no temporary file; a regular file is replaced in one step.
        struct stat st {};
        auto in_the_way = [&]() -> std::optional<std::string> {
            if (::lstat(plain.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
            return S_ISDIR(st.st_mode) ? io::os_error_text(EISDIR) : std::string(io::kNotRegularText);
        };
        if (auto why = in_the_way()) return err(*why);
        VEL_TRY(std::string temp, write_temporary(output_dir, bytes));
        std::optional<std::string> why = in_the_way();
        if (!why && ::rename(temp.c_str(), plain.c_str()) != 0) why = io::os_error_text(errno);
        if (why) {
            ::unlink(temp.c_str());
            return err(*why);
        }
        return plain;
    }

    VEL_TRY(std::string temp, write_temporary(output_dir, bytes));
    auto attempt = [&](const std::string& candidate) -> std::optional<Result<std::string>> {
        const int e = claim_name(temp, candidate);
        if (e == 0) return Result<std::string>(candidate);
        if (e == EEXIST) return std::nullopt;
        ::unlink(temp.c_str());
        return Result<std::string>(err(io::os_error_text(e)));
    };
    if (auto r = attempt(plain)) return std::move(*r);
    for (std::uint64_t i = 1; i <= 9999; ++i)
        if (auto r = attempt(join_path(output_dir, numbered_name(file_name, i)))) return std::move(*r);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0);
    if (auto r = attempt(join_path(output_dir, numbered_name(file_name, std::uint64_t(secs))))) return std::move(*r);
    ::unlink(temp.c_str());
    return err(io::os_error_text(EEXIST));
}

void remove_stale_temporaries(const std::string& output_dir) {
    DIR* dir = ::opendir(output_dir.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(".part")) continue;
        std::uint32_t host = 0;
        long long pid = 0;
        unsigned long long tag = 0;
        const std::string rest(name.substr(kTemporaryPrefix.size()));
        if (std::sscanf(rest.c_str(), "%8x-%lld-%16llx.part", &host, &pid, &tag) != 3) continue;
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        // A writer of this machine that no longer runs left it; one of
        // another machine is given a day.
        const bool dead_here = host == host_tag() && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        const auto age = now - std::chrono::system_clock::from_time_t(st.st_mtime);
        if (dead_here || age > std::chrono::hours(24)) ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace vel::host_export
