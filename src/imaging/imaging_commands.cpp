/*
 * Adapts the imaging functions to the command interface: named arguments come in, JSON values go
 * out. Arguments are fetched through VEL_TRY, which passes a failure straight back before any work
 * starts. The commands that read or build from one photo first convert its path with
 * real_bytes_of, while the paid-edit commands take a stem and action that form a cache file name.
 */
#include "imaging/imaging_commands.h"

#include "imaging/edit_proxy.h"
#include "imaging/image_reading.h"
#include "imaging/paid_edits.h"
#include "imaging/pseudo_ortho.h"
#include "imaging/warmup.h"
#include "workspace/dir_listing.h"

namespace vel::imaging {
namespace {

// An absent value becomes JSON null inside a successful result, so callers must test for null as
// well as for errors.
json::Ordered text_or_null(const std::optional<std::string>& s) {
    return s ? json::Ordered(*s) : json::Ordered(nullptr);
}

}  // namespace

Result<json::Ordered> cmd_read_image_base64(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    return text_or_null(read_image_base64(workspace::real_bytes_of(path)));
}

Result<json::Ordered> cmd_read_thumbnail_base64(const commands::Args& a) {
    VEL_TRY(auto path, a.text("path"));
    return text_or_null(read_thumbnail_base64(workspace::real_bytes_of(path)));
}

Result<json::Ordered> cmd_warm_dng_cache(const commands::Args& a) {
    VEL_TRY(auto paths, a.texts("paths"));
    warm_dng_cache(paths, a.window(), a.app()->runtime());
    return json::Ordered(nullptr);
}

Result<json::Ordered> cmd_build_pseudo_ortho(const commands::Args& a) {
    VEL_TRY(auto params, a.record<PseudoOrthoParams>("params"));
    params.image_path = workspace::real_bytes_of(params.image_path);
    VEL_TRY(auto result, build_pseudo_ortho(params));
    return result.to_json();
}

Result<json::Ordered> cmd_build_edit_proxy(const commands::Args& a) {
    VEL_TRY(auto params, a.record<EditProxyParams>("params"));
    // Must precede the build, because the path both opens the photo and is hashed into the proxy's
    // name.
    params.image_path = workspace::real_bytes_of(params.image_path);
    VEL_TRY(auto b64, build_edit_proxy(params));
    return json::Ordered(std::move(b64));
}

Result<json::Ordered> cmd_save_paid_edit(const commands::Args& a) {
    VEL_TRY(auto stem, a.text("stem"));
    VEL_TRY(auto action, a.text("action"));
    VEL_TRY(auto b64, a.text("jpegBase64"));
    // A refused name, bad base64 or failed write comes back as this command's error; success gives
    // the written file's path.
    VEL_TRY(auto path, save_paid_edit(stem, action, b64));
    return json::Ordered(std::move(path));
}

Result<json::Ordered> cmd_paid_edit_path(const commands::Args& a) {
    VEL_TRY(auto stem, a.text("stem"));
    VEL_TRY(auto action, a.text("action"));
    return text_or_null(paid_edit_path(stem, action));
}

Result<json::Ordered> cmd_discard_paid_edit(const commands::Args& a) {
    VEL_TRY(auto stem, a.text("stem"));
    VEL_TRY(auto action, a.text("action"));
    discard_paid_edit(stem, action);
    return json::Ordered(nullptr);
}

}  // namespace vel::imaging
