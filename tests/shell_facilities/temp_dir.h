// A private temporary folder for one test, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vel::test {

// Do not copy an instance: each copy's destructor would remove the same folder.
class TempDir {
public:
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "vel-facility-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs t's own writable buffer.
        path_ = ::mkdtemp(t.data());
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& rel, const std::string& bytes = "x") const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace vel::test
