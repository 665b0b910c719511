#include "workspace/sidecars.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "scene/image_records.h"
#include "workspace/atomic_write.h"
#include "workspace/path_text.h"

namespace vel::workspace {
namespace {

std::string display_name(const std::string& sidecar) { return lossy_utf8(last_component(sidecar)); }

bool valid_utf8(std::string_view s) { return lossy_utf8(s) == s; }

// True unless the path is known to be absent; a failure of the test for any
// other reason counts as existing.
bool may_exist(const std::string& path) {
    int e = 0;
    return kind_of(path, &e) != Kind::Missing || e != ENOENT;
}

// Counts the entries of edit.boundary.points while the text streams past,
// without building the document.
struct BoundaryPointCounter : nlohmann::json_sax<nlohmann::json> {
    struct Level {
        bool array;
        std::string key;  // under which the container was opened
    };
    std::vector<Level> open;
    std::string last_key;
    size_t count = 0;

    bool in_points() const {
        return open.size() == 4 && !open[0].array && !open[1].array && !open[2].array && open[3].array &&
               open[1].key == "edit" && open[2].key == "boundary" && open[3].key == "points";
    }
    bool value() {
        if (in_points()) ++count;
        return true;
    }
    bool push(bool array) {
        value();
        open.push_back({array, open.empty() || open.back().array ? std::string() : last_key});
        return true;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return push(false); }
    bool end_object() override { return open.pop_back(), true; }
    bool start_array(std::size_t) override { return push(true); }
    bool end_array() override { return open.pop_back(), true; }
    bool key(string_t& k) override { return last_key = k, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// A boundary above the limit cannot be drawn in the window: such a text is
// refused here, before it travels to the page. A point takes at least 13
// characters ({"x":0,"y":0}), so a shorter text is never counted.
std::optional<std::string> boundary_too_large(const std::string& text) {
    if (text.size() <= scene::kMaxBoundaryPoints * 13) return std::nullopt;
    BoundaryPointCounter counter;
    nlohmann::json::sax_parse(text, &counter, nlohmann::json::input_format_t::json, false);
    if (counter.count <= scene::kMaxBoundaryPoints) return std::nullopt;
    return fmt::format("the boundary has {} points, more than the {} a boundary may have", counter.count,
                       scene::kMaxBoundaryPoints);
}

}  // namespace

std::variant<std::string, IoError> read_text_file(const std::string& path, size_t max_bytes) {
    // Non-blocking open so a FIFO planted under the name cannot stall the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return IoError::os(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return IoError::os(errno);
    if (S_ISDIR(st.st_mode)) return IoError::os(EISDIR);
    if (!S_ISREG(st.st_mode)) return IoError::other("not a regular file");
    if (static_cast<uint64_t>(st.st_size) > max_bytes)
        return IoError::other(fmt::format("the file is larger than {} bytes", max_bytes));
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) {
            // The file may have grown since fstat; read on, within the cap.
            if (out.size() >= max_bytes + 1) break;
            out.resize(std::min(max_bytes + 1, std::max<size_t>(out.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError::os(errno);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > max_bytes) return IoError::other(fmt::format("the file is larger than {} bytes", max_bytes));
    out.resize(got);
    if (!valid_utf8(out)) return IoError::other("stream did not contain valid UTF-8");
    return out;
}

Result<void> save_sidecar(const std::string& photo, const std::string& text) {
    const std::string path = sidecar_path(photo);
    // What load_sidecar would refuse is never written: the earlier edits stay
    // readable instead of being replaced by a file nothing can open.
    if (text.size() > kMaxSidecarBytes)
        return err(fmt::format("Failed to write sidecar {}: the text is larger than {} bytes, the most a sidecar may hold",
                               lossy_utf8(path), kMaxSidecarBytes));
    auto r = write_atomic(path, text);
    if (!r) return err(fmt::format("Failed to write sidecar {}: {}", lossy_utf8(path), r.error()));
    diag("Sidecar", "Saved: {}", display_name(path).c_str());
    return {};
}

Result<std::optional<std::string>> load_sidecar(const std::string& photo) {
    const std::string path = sidecar_path(photo);
    auto r = read_text_file(path, kMaxSidecarBytes);
    if (auto* e = std::get_if<IoError>(&r)) {
        if (e->is(ENOENT)) return std::optional<std::string>();
        return err(fmt::format("Failed to read sidecar {}: {}", lossy_utf8(path), e->text()));
    }
    if (auto why = boundary_too_large(std::get<std::string>(r)))
        return err(fmt::format("Failed to read sidecar {}: {}", lossy_utf8(path), *why));
    diag("Sidecar", "Loaded: {}", display_name(path).c_str());
    return std::optional<std::string>(std::move(std::get<std::string>(r)));
}

Result<void> delete_sidecar(const std::string& photo) {
    const std::string path = sidecar_path(photo);
    if (kind_of(path) == Kind::Missing) return {};
    if (::unlink(path.c_str()) != 0)
        return err(fmt::format("Failed to delete sidecar {}: {}", lossy_utf8(path), os_error_text(errno)));
    diag("Sidecar", "Deleted: {}", display_name(path).c_str());
    return {};
}

Result<std::vector<std::string>> scan_sidecars(const std::string& folder,
                                               const std::optional<std::vector<std::string>>& photos,
                                               const Lister& lister) {
    const auto listing = lister(folder);
    if (const auto* e = std::get_if<IoError>(&listing))
        return err(fmt::format("Failed to list the sidecars in {}: {}", lossy_utf8(folder), e->text()));

    std::vector<std::string> found;
    size_t unreadable = 0;
    for (const auto& entry : std::get<std::vector<DirEntry>>(listing)) {
        if (entry.error) {
            diag("Sidecar", "Scan skipped an entry it could not read: {}", entry.error->text().c_str());
            ++unreadable;
            continue;
        }
        const std::string& name = entry.name;
        if (is_companion_name(name) || !name.ends_with(kSidecarSuffix)) continue;
        std::string photo = join_path(folder, name);
        while (photo.ends_with(kSidecarSuffix)) photo.resize(photo.size() - kSidecarSuffix.size());
        if (!may_exist(photo)) continue;
        // The extension is taken from the last component only, so a lone
        // ".velmor" in a folder named like a photo is not taken for one.
        if (!has_photo_extension(last_component(photo))) continue;
        found.push_back(lossy_utf8(photo));
    }

    if (unreadable > 0) {
        if (!photos)
            return err(fmt::format("Failed to list the sidecars in {}: {} entries could not be read",
                                   lossy_utf8(folder), unreadable));
        for (const auto& p : *photos) {
            if (std::find(found.begin(), found.end(), p) != found.end()) continue;
            if (may_exist(sidecar_path(real_bytes_of(p)))) found.push_back(p);
        }
    }
    diag("Sidecar", "Scan found {} sidecars in {}", found.size(), lossy_utf8(folder).c_str());
    return found;
}

}  // namespace vel::workspace
