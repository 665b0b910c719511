/*
 * Answers path questions for the interface, mostly by rewriting text without looking at the disk.
 * path_operation picks a branch by operation name, reads its arguments through text and texts,
 * which turn missing or mistyped ones into errors, and returns a JSON text or boolean. The
 * operations that build a path finish in normalize, so their results are never empty and carry no
 * trailing slash except for "/". Only resolve and resolve_directory depend on the surroundings:
 * the current folder, GLib's user folders, the application's folders or the executable's location.
 * No state is kept between calls.
 */
#include "shell/facilities/path_ops.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>

namespace vel::shell::facilities {
namespace {

namespace fs = std::filesystem;

// The object test must come first, since at() throws on other JSON types. A value of the wrong
// type is reported as missing too.
Result<std::string> text(const json::Value& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args.at(key).is_string())
        return err(std::string("missing argument ") + key);
    return args.at(key).get<std::string>();
}

// One element that is not a text fails the whole list; an empty list is valid and gives an empty
// vector.
Result<std::vector<std::string>> texts(const json::Value& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args.at(key).is_array())
        return err(std::string("missing argument ") + key);
    std::vector<std::string> out;
    for (const auto& v : args.at(key)) {
        if (!v.is_string()) return err(std::string("argument ") + key + " must be a list of texts");
        out.push_back(v.get<std::string>());
    }
    return out;
}

// "a/b/" → "a/b"; "/" stays.
std::string strip_trailing(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Works on the text alone, so symbolic links are not followed: "/a/./b/../c/" becomes "/a/c/" and
// then "/a/c".
std::string normalize(const std::string& p) {
    if (p.empty()) return ".";
    std::string out = fs::path(p).lexically_normal().string();
    out = strip_trailing(out);
    // lexically_normal keeps "/.." as "/"; an empty result is the current folder.
    return out.empty() ? "." : out;
}

Result<fs::path> special(GUserDirectory which) {
    // GLib returns null for a folder that is not configured, and a path must not be built from a
    // null pointer. The text belongs to GLib and is not freed here.
    const char* d = g_get_user_special_dir(which);
    if (!d) return err("that folder is not set up for this user");
    return fs::path(d);
}

// A null `app` fails only for appData, appLocalData, appCache and appLog; appConfig is built from
// the user's configuration folder and the identifier, so it works without one.
Result<fs::path> known_folder(std::string_view name, AppHandle* app) {
    const char* home = g_get_home_dir();
    if (name == "resource") return resource_dir();
    if (name == "home") return home ? Result<fs::path>(fs::path(home)) : Result<fs::path>(err("no home folder"));
    if (name == "temp") return fs::path(g_get_tmp_dir());
    if (name == "cache") return fs::path(g_get_user_cache_dir());
    if (name == "config") return fs::path(g_get_user_config_dir());
    if (name == "data" || name == "localData") return fs::path(g_get_user_data_dir());
    if (name == "appData" || name == "appLocalData") {
        if (!app) return err("no application");
        return app->app_data_dir();
    }
    if (name == "appCache") {
        if (!app) return err("no application");
        return app->app_cache_dir();
    }
    if (name == "appConfig") return fs::path(g_get_user_config_dir()) / std::string(app_identifier());
    if (name == "appLog") {
        if (!app) return err("no application");
        VEL_TRY(auto d, app->app_data_dir());
        return d / "logs";
    }
    if (name == "desktop") return special(G_USER_DIRECTORY_DESKTOP);
    if (name == "document") return special(G_USER_DIRECTORY_DOCUMENTS);
    if (name == "download") return special(G_USER_DIRECTORY_DOWNLOAD);
    if (name == "picture") return special(G_USER_DIRECTORY_PICTURES);
    if (name == "audio") return special(G_USER_DIRECTORY_MUSIC);
    if (name == "video") return special(G_USER_DIRECTORY_VIDEOS);
    return err("unknown folder " + std::string(name));
}

}  // namespace

// An executable at "/usr/bin/x" gives "/usr/bin/../share/velmorant", which normalizes to
// "/usr/share/velmorant". The result is empty when the link cannot be read.
fs::path resource_dir() {
    char buf[4096];
    // readlink does not terminate its result, so one byte of the buffer is kept back for the zero
    // written below.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return (fs::path(buf).parent_path() / ".." / "share" / "velmorant").lexically_normal();
}

Result<json::Ordered> path_operation(std::string_view op, const json::Value& args, AppHandle* app) {
    if (op == "basename") {
        VEL_TRY(auto p, text(args, "path"));
        // Without the strip, "/a/b/" would have an empty file name instead of "b".
        std::string name = fs::path(strip_trailing(p)).filename().string();
        if (args.contains("ext") && args.at("ext").is_string()) {
            const auto ext = args.at("ext").get<std::string>();
            // The extension is matched as a literal suffix: "notes.txt" with ".txt" keeps 9 - 4 =
            // 5 characters, "notes". The strict size test keeps a name that equals the extension
            // from becoming empty.
            if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
        }
        return json::Ordered(name);
    }
    if (op == "dirname") {
        VEL_TRY(auto p, text(args, "path"));
        const fs::path parent = fs::path(strip_trailing(p)).parent_path();
        // A bare name such as "notes.txt" ends here, while "/" is its own parent and succeeds.
        if (parent.empty()) return err("the path has no parent folder");
        return json::Ordered(parent.string());
    }
    if (op == "extname") {
        VEL_TRY(auto p, text(args, "path"));
        const std::string ext = fs::path(strip_trailing(p)).extension().string();
        // extension() includes the dot, so "a." yields just "." and ".profile" yields nothing;
        // both are errors. "a.tar.gz" gives "gz".
        if (ext.size() < 2) return err("the path has no extension");
        return json::Ordered(ext.substr(1));
    }
    if (op == "is_absolute") {
        VEL_TRY(auto p, text(args, "path"));
        return json::Ordered(!p.empty() && p.front() == '/');
    }
    if (op == "normalize") {
        VEL_TRY(auto p, text(args, "path"));
        return json::Ordered(normalize(p));
    }
    if (op == "join" || op == "resolve") {
        VEL_TRY(auto parts, texts(args, "paths"));
        fs::path out;
        // The two operations differ only in their start: join begins with an empty path, resolve
        // with the current folder.
        if (op == "resolve") {
            std::error_code ec;
            out = fs::current_path(ec);
            if (ec) return err("cannot read the current folder");
        }
        for (const auto& part : parts)
            if (!part.empty()) out /= part;  // an absolute part starts over
        // With no parts, or only empty ones, join arrives here with an empty path and answers ".".
        return json::Ordered(normalize(out.string()));
    }
    if (op == "resolve_directory") {
        VEL_TRY(auto dir, text(args, "directory"));
        VEL_TRY(auto base, known_folder(dir, app));
        // An absent, empty or non-text "path" is no error; the answer is then the folder itself.
        if (args.contains("path") && args.at("path").is_string() && !args.at("path").get<std::string>().empty())
            base /= args.at("path").get<std::string>();
        return json::Ordered(normalize(base.string()));
    }
    return err("path." + std::string(op) + " not allowed");
}

}  // namespace vel::shell::facilities
