/*
 * Finds, fetches and installs a newer release in steps driven by the interface. A check reads the
 * manifest and, if it offers a newer version, files the offer under a new id; download and install
 * then refer to that id. The package stays in memory until its signature has been verified, and
 * install accepts only those verified bytes, so download must succeed before install. g_mu guards
 * the table of offers, while each Pending has its own lock for the long work. Both the manifest
 * and the package request are given check_update_url as their URL check.
 */
#include "shell/facilities/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "shell/config.h"
#include "shell/facilities/handlers.h"
#include "shell/facilities/http_client.h"
#include "shell/facilities/minisign.h"
#include "shell/facilities/url_scope.h"

namespace vel::shell::facilities {
namespace {

// 1,048,576 bytes, applied both to the HTTP body and again in read_manifest, which can be called
// with text from elsewhere.
constexpr size_t kMaxManifest = 1u * 1024 * 1024;
constexpr size_t kMaxPackage = 512u * 1024 * 1024;

// The offer is filled in before the entry enters g_updates and is only read afterwards. `verified`
// changes later, so it may be touched only while `busy` is held.
struct Pending {
    std::mutex busy;  // one download or install at a time
    UpdateOffer offer;
    std::optional<std::string> verified;  // package bytes whose signature held
};

std::mutex g_mu;
std::map<long long, std::shared_ptr<Pending>> g_updates;
// Atomic because a check takes its id before it locks g_mu.
std::atomic<long long> g_next{1};

std::string endpoint() {
#ifdef VELMORANT_TEST_HOOKS
    if (const char* e = std::getenv("VELMORANT_TEST_UPDATE_ENDPOINT"); e && *e) return e;
#endif
    const auto ctx = generated_context();
    // Only the first configured endpoint is used; with none, the result is empty.
    return ctx.updater_endpoints.empty() ? std::string() : ctx.updater_endpoints.front();
}

Result<MinisignKey> public_key() {
#ifdef VELMORANT_TEST_HOOKS
    if (const char* p = std::getenv("VELMORANT_TEST_UPDATE_PUBKEY"); p && *p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return parse_minisign_key(ss.str());
    }
#endif
    return parse_minisign_key(generated_context().updater_pubkey);
}

// Releases come over https; test builds also reach their loopback feed.
Result<void> check_update_url(const std::string& url) {
    auto u = parse_url(url);
    if (!u) return err("invalid update URL: " + u.error());
    if (u->scheme == "https") return {};
#ifdef VELMORANT_TEST_HOOKS
    if (u->scheme == "http" && u->host == "127.0.0.1") return {};
#endif
    return err("update URLs must use https: " + url);
}

// Returns -1, 0 or 1. "v1.10.0" against "1.9.3" splits into {1, 10, 0} and {1, 9, 3}; the second
// parts decide, 10 > 9, so the result is 1.
int compare_versions(std::string_view a, std::string_view b) {
    auto split = [](std::string_view v, std::string_view& pre) {
        if (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
        // The build suffix goes first because it may itself contain a '-': "1.2.0+a-b" must not
        // count as a pre-release.
        const size_t plus = v.find('+');
        v = v.substr(0, plus);
        const size_t dash = v.find('-');
        pre = dash == std::string_view::npos ? std::string_view() : v.substr(dash + 1);
        v = v.substr(0, dash);
        std::vector<unsigned long long> parts;
        while (true) {
            const size_t dot = v.find('.');
            const auto part = v.substr(0, dot);
            unsigned long long n = 0;
            for (char c : part) {
                // Digits count up to the first other character, so "3rc1" reads as 3 and an empty
                // part as 0.
                if (c < '0' || c > '9') break;
                // Once n exceeds 1,000,000,000 further digits are ignored. The largest value is
                // therefore 10,000,000,009, and the multiplication cannot overflow.
                n = n > 1'000'000'000ull ? n : n * 10 + static_cast<unsigned>(c - '0');
            }
            parts.push_back(n);
            if (dot == std::string_view::npos) break;
            v.remove_prefix(dot + 1);
        }
        return parts;
    };
    std::string_view pa, pb;
    const auto x = split(a, pa), y = split(b, pb);
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const auto l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r) return l < r ? -1 : 1;
    }
    // With equal numbers, the side without a pre-release wins: "1.2.0-beta" against "1.2.0" gives
    // -1.
    if (pa.empty() != pb.empty()) return pa.empty() ? 1 : -1;
    return pa.compare(pb) < 0 ? -1 : pa == pb ? 0 : 1;
}

// The returned shared_ptr keeps the entry alive after the lock is released; an unknown id gives
// null.
std::shared_ptr<Pending> find(long long rid) {
    std::lock_guard lock(g_mu);
    auto it = g_updates.find(rid);
    return it == g_updates.end() ? nullptr : it->second;
}

// The caller holds p.busy. On failure `verified` is left as it was, so the bytes of an earlier
// successful download remain installable.
Result<void> download(Pending& p, const WindowRef& window, const std::string& channel) {
    // The key is read before any request, so an unusable key fails without downloading a package.
    VEL_TRY(auto key, public_key());
    auto send = [&](json::Ordered e) {
        // Progress is optional: without a window or a channel the events are dropped and the
        // download goes on. The emit result is ignored for the same reason.
        if (window && !channel.empty()) (void)window->emit(channel, e);
    };
    HttpProgress progress;
    progress.started = [&](long long len) {
        // A negative length means the size is unknown and is sent as null.
        send({{"event", "Started"}, {"data", {{"contentLength", len >= 0 ? json::Ordered(len) : json::Ordered()}}}});
    };
    progress.chunk = [&](size_t n) { send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
    HttpRequest req;
    req.url = p.offer.url;
    HttpLimits limits;
    limits.max_body = kMaxPackage;
    limits.timeout_seconds = 120;
    VEL_TRY(auto r, http_exchange(req, check_update_url, limits, nullptr, &progress));
    if (r.status < 200 || r.status > 299) return err("downloading the update failed with status " + std::to_string(r.status));
    // Marks the end of the transfer only. The signature is checked afterwards, so the operation
    // can still fail after this event.
    send({{"event", "Finished"}});
    // The check runs over the complete body in memory; only bytes that pass are moved into
    // `verified`, the one source install reads from.
    if (auto ok = verify_minisign(key, p.offer.signature, r.body); !ok)
        return err("the update was refused: " + ok.error());
    p.verified = std::move(r.body);
    return {};
}

// Needs p.busy held, like download. The bytes are not consumed, so an install that failed can be
// tried again without another download.
Result<void> install(Pending& p) {
    if (!p.verified) return err("the update has not been downloaded");
    const auto target = installed_executable();
    if (target.empty()) return err("the installed program is unknown");
    return replace_executable(target, *p.verified);
}

}  // namespace

bool version_newer(std::string_view candidate, std::string_view current) {
    return compare_versions(candidate, current) > 0;
}

// An empty optional means there is nothing newer, which callers must keep apart from an error.
Result<std::optional<UpdateOffer>> read_manifest(std::string_view text, std::string_view current) {
    if (text.size() > kMaxManifest) return err("the release manifest is too large");
    auto doc = json::Document::parse(text);
    if (!doc) return err("the release manifest is not JSON: " + doc.error());
    const json::Value& m = doc->root();
    if (!m.is_object() || !m.contains("version") || !m.at("version").is_string())
        return err("the release manifest has no version");
    UpdateOffer o;
    o.version = m.at("version").get<std::string>();
    if (m.contains("notes") && m.at("notes").is_string()) o.notes = m.at("notes").get<std::string>();
    if (m.contains("pub_date") && m.at("pub_date").is_string()) o.date = m.at("pub_date").get<std::string>();
    // Decided before the packages are examined, so a manifest for the current or an older release
    // is accepted even if it lists none for this platform.
    if (!version_newer(o.version, current)) return std::optional<UpdateOffer>();
    const std::string platform(kUpdatePlatform);
    if (!m.contains("platforms") || !m.at("platforms").is_object() || !m.at("platforms").contains(platform))
        return err("the release manifest has no package for " + platform);
    const auto& pkg = m.at("platforms").at(platform);
    if (!pkg.is_object() || !pkg.contains("url") || !pkg.at("url").is_string() || !pkg.contains("signature") ||
        !pkg.at("signature").is_string())
        return err("the release manifest's package for " + platform + " needs a url and a signature");
    o.url = pkg.at("url").get<std::string>();
    o.signature = pkg.at("signature").get<std::string>();
    return std::optional<UpdateOffer>(std::move(o));
}

Result<void> replace_executable(const std::filesystem::path& target, std::string_view bytes) {
    const auto dir = target.parent_path();
    // For "/opt/x/app" the template is "/opt/x/.app.update-XXXXXX". It shares the target's folder
    // so that the rename stays within one file system. mkostemp replaces the X's in place, so tmpl
    // afterwards names the real file.
    std::string tmpl = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return err("cannot install the update: " + std::string(std::strerror(errno)));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // mkostemp creates the file with mode 0600, so the execute bits must be added. Mode and
    // contents are settled before the rename makes the file visible under the target's name.
    const bool ok = done == bytes.size() && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // rename swaps the directory entry, so a running program keeps its old file, and a failure
    // leaves the target untouched.
    if (!ok || ::rename(tmpl.c_str(), target.c_str()) != 0) {
        // Saved first because unlink may overwrite errno.
        const std::string why = std::strerror(errno);
        ::unlink(tmpl.c_str());
        return err("cannot install the update: " + why);
    }
    return {};
}

void updater_op(Call& call) {
    const std::string& op = call.operation;
    if (op == "check") {
        return answer_later(call, []() -> Result<json::Ordered> {
            const std::string url = endpoint();
            HttpRequest req;
            req.url = url;
            req.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
            HttpLimits limits;
            limits.max_body = kMaxManifest;
            limits.timeout_seconds = 30;
            VEL_TRY(auto r, http_exchange(req, check_update_url, limits, nullptr));
            if (r.status < 200 || r.status > 299)
                return err("the release manifest answered with status " + std::to_string(r.status));
            VEL_TRY(auto offer, read_manifest(r.body, VELMORANT_VERSION));
            // No newer release answers null and creates no id.
            if (!offer) return json::Ordered();
            const long long rid = g_next++;
            // Built before the offer is moved into the Pending entry below, since it still reads
            // the offer's texts.
            json::Ordered out{{"rid", rid},         {"currentVersion", VELMORANT_VERSION}, {"version", offer->version},
                              {"date", offer->date}, {"body", offer->notes}};
            auto p = std::make_shared<Pending>();
            p->offer = std::move(*offer);
            std::lock_guard lock(g_mu);
            g_updates[rid] = std::move(p);
            return out;
        });
    }
    auto rid = arg_int(call, "rid");
    if (!rid) return call.responder.reject(rid.error());
    auto p = find(*rid);
    if (!p) return call.responder.reject("no update " + std::to_string(*rid));
    const std::string channel = arg_opt_text(call, "channel").value_or("");
    // Progress events may only go to channels under this prefix, so a call cannot direct them at
    // another event name.
    if (!channel.empty() && !channel.starts_with("velmorant://updater/"))
        return call.responder.reject("invalid progress channel");
    // "download_and_install" sets both flags, so the single task below covers all three
    // operations.
    const bool get = op == "download" || op == "download_and_install";
    const bool put = op == "install" || op == "download_and_install";
    if (!get && !put) return call.responder.reject(not_allowed(call.facility, op));
    answer_later(call, [p, get, put, window = call.window, channel]() -> Result<json::Ordered> {
        // Held across both steps, so a second call for this id waits and cannot replace `verified`
        // between download and install. A failed download returns before install is reached.
        std::lock_guard lock(p->busy);
        if (get) VEL_CHECK(download(*p, window, channel));
        if (put) VEL_CHECK(install(*p));
        return json::Ordered();
    });
}

}  // namespace vel::shell::facilities
