#include "host_export/output_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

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

namespace {

// 0: created; otherwise the errno of the failed exclusive creation.
int create_exclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace

std::variant<NamedOutput, NamingError> name_output(const std::string& output_dir, std::string_view existing_files,
                                                   const std::string& file_name) {
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    if (ec) {
        // An existing folder (or a link to one) is no error.
        struct stat st {};
        if (::stat(output_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return NamingError{true, io::os_error_text(ec.value())};
    }
    const std::string plain = join_path(output_dir, file_name);
    if (existing_files != "rename") return NamedOutput{plain, false};

    auto reserve = [](const std::string& path) -> std::variant<bool, NamingError> {
        const int e = create_exclusive(path);
        if (e == 0) return true;
        if (e == EEXIST) return false;
        return NamingError{false, io::os_error_text(e)};
    };
    auto attempt = reserve(plain);
    if (auto* e = std::get_if<NamingError>(&attempt)) return *e;
    if (std::get<bool>(attempt)) return NamedOutput{plain, true};
    for (std::uint64_t i = 1; i <= 9999; ++i) {
        const std::string candidate = join_path(output_dir, numbered_name(file_name, i));
        auto r = reserve(candidate);
        if (auto* e = std::get_if<NamingError>(&r)) return *e;
        if (std::get<bool>(r)) return NamedOutput{candidate, true};
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count(), 0);
    const std::string last = join_path(output_dir, numbered_name(file_name, std::uint64_t(secs)));
    auto r = reserve(last);
    if (auto* e = std::get_if<NamingError>(&r)) return *e;
    if (!std::get<bool>(r)) return NamingError{false, io::os_error_text(EEXIST)};
    return NamedOutput{last, true};
}

}  // namespace vel::host_export
