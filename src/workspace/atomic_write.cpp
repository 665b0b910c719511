#include "workspace/atomic_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <fmt/format.h>

#include "common/diagnostics.h"
#include "workspace/os_error.h"
#include "workspace/path_text.h"

namespace vel::workspace {
namespace detail {

int system_rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int system_flush(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

}  // namespace detail

namespace {

bool is_permission(int code) { return code == EACCES || code == EPERM; }

// These mean "this file system cannot flush", not "the data is lost".
bool is_flush_unsupported(int code) {
    return code == EINVAL || code == ENOTTY || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
}

bool target_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// 0 or the errno value of the failing write.
int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// 0 or the errno of the failing write; writes from the start of the file.
int pwrite_all(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void remove_quietly(const std::string& path) { (void)::unlink(path.c_str()); }

// Rewrites the target itself. A symbolic link or anything but a regular file
// is refused, so a planted link cannot redirect the write.
Result<void> write_in_place(std::string_view step, const std::string& temp, const IoError& cause,
                            const std::string& path, std::string_view bytes) {
    diag("AtomicWrite", "Cannot {} {}: {}; writing {} in place, not atomic",
         std::string(step).c_str(), lossy_utf8(temp).c_str(), cause.text().c_str(), lossy_utf8(path).c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return err(os_error_text(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return err(os_error_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return err("the target is not a regular file");
    }
    // The new length is reserved before the old text is touched, so a full
    // disk fails here with the target as it was. Then the text is written
    // over the old one from the start and the file cut to its length.
    int e = 0;
    if (::fcntl(fd, F_SETFL, 0) != 0) e = errno;
    if (e == 0 && !bytes.empty()) {
        e = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        struct stat now;
        if (e != 0 && ::fstat(fd, &now) == 0 && now.st_size > st.st_size) (void)::ftruncate(fd, st.st_size);
    }
    if (e == 0) e = pwrite_all(fd, bytes);
    if (e == 0 && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) e = errno;
    if (::close(fd) != 0 && e == 0 && errno != EINTR) e = errno;
    if (e != 0) return err(os_error_text(e));
    return {};
}

}  // namespace

namespace detail {

Result<void> write_atomic_impl(const std::string& path, std::string_view bytes, const RenameOp& rename,
                               const FlushOp& flush) {
    const std::string temp = path + ".part";

    // A stale temporary file (or a link planted under its name) is removed
    // first; the new one is then created exclusively, never through a link.
    int create_error = 0;
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) create_error = errno;
    int fd = -1;
    if (create_error == 0) {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) create_error = errno;
    }
    if (fd < 0) {
        if (is_permission(create_error) && target_exists(path))
            return write_in_place("create", temp, IoError::os(create_error), path, bytes);
        // Only a file this call created may be removed; after EEXIST the name
        // belongs to someone else.
        return err(os_error_text(create_error));
    }

    if (const int e = write_all(fd, bytes); e != 0) {
        ::close(fd);
        remove_quietly(temp);
        return err(os_error_text(e));
    }

    if (const int e = flush(fd); e != 0) {
        if (is_flush_unsupported(e)) {
            diag("AtomicWrite", "Flush not supported for {}: {}; saving without it",
                 lossy_utf8(temp).c_str(), os_error_text(e).c_str());
        } else {
            ::close(fd);
            remove_quietly(temp);
            return err(os_error_text(e));
        }
    }

    if (::close(fd) != 0 && errno != EINTR) {
        const int e = errno;
        remove_quietly(temp);
        return err(os_error_text(e));
    }

    if (const int e = rename(temp, path); e != 0) {
        remove_quietly(temp);
        if (is_permission(e) && target_exists(path))
            return write_in_place("rename", temp, IoError::os(e), path, bytes);
        return err(os_error_text(e));
    }
    return {};
}

}  // namespace detail

Result<void> write_atomic_with(const std::string& path, std::string_view bytes, const RenameOp& rename) {
    return detail::write_atomic_impl(path, bytes, rename, detail::system_flush);
}

Result<void> write_atomic(const std::string& path, std::string_view bytes) {
    return write_atomic_with(path, bytes, detail::system_rename);
}

}  // namespace vel::workspace
