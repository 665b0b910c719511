// A file system of a few pages for disk-full cases: a tmpfs mounted on a
// folder of its own. Mounting needs root; where it is refused, available()
// is false and the test skips with why().
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vel::test {

class SmallTmpfs {
public:
    explicit SmallTmpfs(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tmpfs", dir_.str().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + "); needs root";
        }
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(dir_.str().c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool available() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& str() const { return dir_.str(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Writes a filler file until the file system is full; true when it is.
    bool fill(const std::string& name = ".filler") const {
        const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'f');
        bool full = false;
        for (std::size_t size = block.size(); size > 0; size /= 2) {
            for (;;) {
                if (::write(fd, block.data(), size) >= 0) continue;
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace vel::test
