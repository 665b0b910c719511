// The asset-URL scope: which local files the page may load through
// asset://localhost/<percent-encoded absolute path>.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vel::shell {

struct AssetFile {
    std::filesystem::path path;      // the file to open (links followed)
    std::string content_type;        // what the response says it is
    bool transcode_to_png = false;   // TIFF: the web view cannot show it
};

class AssetScope {
public:
    // Grants accumulate for the run; a recursive grant covers sub-folders too.
    void allow(const std::filesystem::path& dir, bool recursive);

    // Checks a request URL against the grants. Refused: anything that does not
    // decode to an absolute path, ".." segments, NUL, a file whose own folder
    // is not granted, and a name that does not end up (after links) at a
    // regular file with an image extension.
    Result<AssetFile> resolve(std::string_view url) const;

private:
    struct Grant {
        std::filesystem::path dir;
        bool recursive;
    };
    mutable std::mutex mu_;
    std::vector<Grant> grants_;
};

// Percent-decodes `s`; an error for a malformed escape.
Result<std::string> percent_decode(std::string_view s);

}  // namespace vel::shell
