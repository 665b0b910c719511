/*
 * Puts new content into a randomly named file in the target's own folder and renames it over the
 * target once the content is flushed and the descriptor closed. The caller's writer fills the
 * descriptor in between; the byte-span version merely supplies such a writer. Errors before the
 * temporary file exists go through `fail`, later ones through `abandon`, which also cleans up. The
 * folder is flushed last, and the outcome of that does not change the result.
 */
#include "io/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "io/read_capped_file.h"

namespace vel::io {
namespace {

// Mixes random bits with a process-wide counter, so that two calls in a row still differ when
// getrandom cannot answer at once and the clock has not moved between them.
std::uint64_t random_tag() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != ssize_t(sizeof r))
        r = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    return r ^ counter.fetch_add(1);
}

// 0 or the errno of a flush that failed. File systems that cannot flush at
// all (EINVAL and the like) are written without it.
int flush(int fd) {
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    const int e = errno;
    return e == EINVAL || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS || e == ENOTTY ? 0 : e;
}

}  // namespace

std::string replace_temporary_name(std::string_view name) {
    return fmt::format(".{}.{:016x}.part", name, random_tag());
}

Result<void> replace_file_with(const std::string& target, const FileWriter& write, ReplaceStep* failed_step) {
    auto fail = [&](ReplaceStep step, std::string message) -> Result<void> {
        if (failed_step) *failed_step = step;
        return err(std::move(message));
    };
    // Looked at without opening it: opening a FIFO for writing would wait for
    // a reader.
    struct stat st {};
    bool exists = false;
    // lstat judges a symbolic link as itself. `exists` stays false for a link, so its mode bits
    // are not copied to the new file.
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(ReplaceStep::Create, os_error_text(EISDIR));
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(ReplaceStep::Create, kNotRegularText);
        exists = S_ISREG(st.st_mode);
    }
    const auto slash = target.rfind('/');
    // The folder keeps its slash: "a/b.json" splits into "a/" and "b.json". A bare name leaves it
    // empty, which means the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string_view name = slash == std::string::npos ? std::string_view(target)
                                                              : std::string_view(target).substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder + replace_temporary_name(name);
        // O_EXCL refuses a name that is already taken, so only EEXIST is worth another random
        // name.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(ReplaceStep::Create, os_error_text(errno));
    }
    if (fd < 0) return fail(ReplaceStep::Create, os_error_text(EEXIST));
    // The new file keeps the permissions the user gave the old one.
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);

    // From here on the temporary file exists, so every error exit has to remove it. fd is -1 once
    // closed, which keeps a second close from hitting a descriptor opened since by another thread.
    auto abandon = [&](ReplaceStep step, std::string message) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(step, std::move(message));
    };
    if (auto w = write(fd); !w) return abandon(ReplaceStep::Write, w.error());
    if (const int e = flush(fd); e != 0) return abandon(ReplaceStep::Finish, os_error_text(e));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) return abandon(ReplaceStep::Finish, os_error_text(errno));
    // Something may have taken the name while the file was written.
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return abandon(ReplaceStep::Finish, S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : kNotRegularText);
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(ReplaceStep::Finish, os_error_text(errno));
    // The rename itself reaches the device with the folder's entry.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)flush(dir);
        ::close(dir);
    }
    return {};
}

Result<void> replace_file(const std::string& target, std::span<const std::uint8_t> bytes) {
    return replace_file_with(target, [&](int fd) -> Result<void> {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A write may take fewer bytes than asked, so the loop resumes at `done`. A return of
            // 0 is reported as a full device, since retrying it could spin forever.
            if (n <= 0) return err(os_error_text(n < 0 ? errno : ENOSPC));
            done += std::size_t(n);
        }
        return {};
    });
}

}  // namespace vel::io
