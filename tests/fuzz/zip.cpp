// A library bundle from outside: the zip directory, every entry's content
// under the reader's caps, the bundle summary and a full import into a
// scratch library that is emptied before each input.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_target.h"
#include "libraries/bundles.h"
#include "libraries/zip_reader.h"
#include "shell/headless.h"

namespace {

class ScratchApp : public vel::shell::HeadlessApp {
public:
    explicit ScratchApp(std::filesystem::path dir) : dir_(std::move(dir)) {}
    vel::Result<std::filesystem::path> app_data_dir() const override { return dir_; }
    vel::Result<std::filesystem::path> app_cache_dir() const override { return dir_ / "cache"; }

private:
    std::filesystem::path dir_;
};

std::filesystem::path scratch() {
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmorant-fuzz-zip-" + std::to_string(::getpid()));
    return dir;
}

}  // namespace

VEL_FUZZ_TARGET(zip) {
    using namespace vel::libraries;
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    std::filesystem::create_directories(scratch() / "data", ec);
    const std::string path = (scratch() / "bundle.zip").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ZipBundle::Failure failure;
    if (auto zip = ZipBundle::open(path, &failure)) {
        ReadBudget budget{4u << 20};
        for (size_t i = 0; i < zip->entries().size(); ++i)
            if (zip->check_openable(i)) (void)zip->read(i, 1u << 20, budget);
    }
    (void)read_library_bundle(path);
    static ScratchApp app(scratch() / "data");
    (void)import_library_assets(app, path, true, true);
    return 0;
}
