/*
 * Keeps small JSON key-value files in memory and writes each change through to disk. A load
 * operation turns a file name into a numeric id by way of two global maps, and get, set and delete
 * then find the open store by that id. The maps are guarded by g_mu, while each store guards its
 * own data with mu_, so a slow write to one store does not hold up another. A change is made in
 * memory first and undone if saving fails, which keeps memory in step with the file.
 */
#include "shell/facilities/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "shell/facilities/handlers.h"

namespace vel::shell::facilities {
namespace {

// Guards both maps and the id counter below. They are filled together, so each loaded path has
// exactly one id and one KeyValueFile.
std::mutex g_mu;
std::map<long long, std::shared_ptr<KeyValueFile>> g_by_rid;
std::map<std::string, long long> g_rid_by_path;
long long g_next = 1;

Result<std::string> read_capped(const std::filesystem::path& file) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A missing file reads as empty text, which open() turns into an empty store; other
        // failures are errors.
        if (errno == ENOENT) return std::string();
        return err("cannot read store " + file.filename().string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    // Examining the open descriptor rather than the path ensures that the file tested is the one
    // being read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return err("store " + file.filename().string() + " is not a file");
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return err("cannot read store " + file.filename().string());
        }
        if (n == 0) break;
        // Tested before appending, so memory stays within the cap even if the file grows while
        // being read. A file of exactly kMaxStoreBytes is accepted.
        if (out.size() + static_cast<size_t>(n) > kMaxStoreBytes) {
            ::close(fd);
            return err("store " + file.filename().string() + " is too large");
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

// Since '/' is not admitted and a leading '.' is refused, a valid name can only denote an entry
// directly inside the data folder, never "..".
bool valid_store_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        // isalnum is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes; hence the cast.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

Result<std::shared_ptr<KeyValueFile>> KeyValueFile::open(std::filesystem::path file) {
    VEL_TRY(auto text, read_capped(file));
    // The constructor is private, so make_shared could not call it. `file` is moved from here;
    // later messages use kv->file_.
    std::shared_ptr<KeyValueFile> kv(new KeyValueFile(std::move(file)));
    if (!text.empty()) {
        auto doc = json::Document::parse(text);
        if (!doc || !doc->root().is_object())
            return err("store " + kv->file_.filename().string() + " is not a JSON object");
        kv->data_ = doc->root();
    }
    return kv;
}

// Returns a copy made under the lock, so the caller holds no reference into data_ that a later set
// could invalidate.
std::optional<json::Value> KeyValueFile::get(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = data_.find(key);
    if (it == data_.end()) return std::nullopt;
    return *it;
}

Result<void> KeyValueFile::set(const std::string& key, json::Value value) {
    std::lock_guard lock(mu_);
    // The full copy is what allows the rollback: if saving fails, a new key disappears again and
    // an overwritten one regains its old value.
    json::Value before = data_;
    data_[key] = std::move(value);
    auto saved = save_locked();
    if (!saved) data_ = std::move(before);
    return saved;
}

Result<bool> KeyValueFile::erase(const std::string& key) {
    std::lock_guard lock(mu_);
    auto it = data_.find(key);
    // A missing key is a normal answer, and the file is not rewritten for it.
    if (it == data_.end()) return false;
    json::Value before = data_;
    data_.erase(it);
    auto saved = save_locked();
    if (!saved) {
        data_ = std::move(before);
        return std::move(saved).take_error();
    }
    return true;
}

// The caller must hold mu_. It keeps data_ still during the dump and stops two saves of this store
// from using the same temporary name.
Result<void> KeyValueFile::save_locked() const {
    // The replace handler substitutes invalid UTF-8 instead of letting dump throw.
    const std::string text = data_.dump(2, ' ', false, json::Value::error_handler_t::replace);
    // The same cap as in read_capped, so a store that was saved can also be loaded again.
    if (text.size() > kMaxStoreBytes) return err("store " + file_.filename().string() + " would be too large");
    std::error_code ec;
    // The error code is not examined: if the folder is missing, opening the temporary file fails
    // and reports it.
    std::filesystem::create_directories(file_.parent_path(), ec);
    // The temporary file lies in the store's own folder because rename replaces atomically only
    // within one file system.
    const std::filesystem::path tmp = file_.string() + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err("cannot write store " + file_.filename().string() + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    const bool ok = done == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return err("cannot write store " + file_.filename().string());
    }
    return {};
}

void store_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "load") {
        auto name = arg_text(call, "path");
        if (!name) return call.responder.reject(name.error());
        if (!valid_store_name(*name)) return call.responder.reject("invalid store name " + *name);
        if (!call.app) return call.responder.reject("no application");
        return answer_later(call, [app = call.app, name = *name]() -> Result<json::Ordered> {
            VEL_TRY(auto dir, app->app_data_dir());
            const auto file = dir / name;
            // Held across lookup, open and insert. Otherwise two loads of one name could create
            // two KeyValueFile objects that overwrite each other's changes.
            std::lock_guard lock(g_mu);
            if (auto it = g_rid_by_path.find(file.string()); it != g_rid_by_path.end()) return json::Ordered(it->second);
            VEL_TRY(auto kv, KeyValueFile::open(file));
            const long long rid = g_next++;
            g_by_rid[rid] = kv;
            g_rid_by_path[file.string()] = rid;
            return json::Ordered(rid);
        });
    }
    // Every operation other than load needs both an id and a key, so these are read before the
    // operation name is told apart.
    auto rid = arg_int(call, "rid");
    if (!rid) return call.responder.reject(rid.error());
    std::shared_ptr<KeyValueFile> kv;
    {
        // The lock covers only the lookup; the copied shared_ptr keeps the store alive afterwards.
        std::lock_guard lock(g_mu);
        if (auto it = g_by_rid.find(*rid); it != g_by_rid.end()) kv = it->second;
    }
    if (!kv) return call.responder.reject("no store " + std::to_string(*rid));
    auto key = arg_text(call, "key");
    if (!key) return call.responder.reject(key.error());
    if (op == "get") {
        // A stored null answers [null, true] and a missing key [null, false]. The dump and parse
        // convert between the two JSON types.
        auto v = kv->get(*key);
        // [value, exists]: a stored null differs from a missing key.
        return call.responder.resolve(json::Ordered::array(
            {v ? json::Ordered::parse(v->dump()) : json::Ordered(), v.has_value()}));
    }
    if (op == "set") {
        // A call without "value" stores null, so the key exists afterwards.
        json::Value value = call.args.contains("value") ? call.args.at("value") : json::Value();
        return answer_later(call, [kv, key = *key, value = std::move(value)]() mutable -> Result<json::Ordered> {
            VEL_CHECK(kv->set(key, std::move(value)));
            return json::Ordered();
        });
    }
    if (op == "delete") {
        return answer_later(call, [kv, key = *key]() -> Result<json::Ordered> {
            VEL_TRY(bool removed, kv->erase(key));
            return json::Ordered(removed);
        });
    }
    call.responder.reject(not_allowed(call.facility, op));
}

}  // namespace vel::shell::facilities
