// Command bodies of the image-processing module.
#pragma once

#include "commands/dispatch.h"

namespace vel::imaging {

// An unreadable picture gives null, not an error.
Result<json::Ordered> cmd_read_image_base64(const commands::Args& a);
Result<json::Ordered> cmd_read_thumbnail_base64(const commands::Args& a);
Result<json::Ordered> cmd_warm_dng_cache(const commands::Args& a);
// Gives an object with the JPEG in base64, its size and the fraction of the canvas covered.
Result<json::Ordered> cmd_build_pseudo_ortho(const commands::Args& a);
Result<json::Ordered> cmd_build_edit_proxy(const commands::Args& a);
Result<json::Ordered> cmd_save_paid_edit(const commands::Args& a);
Result<json::Ordered> cmd_paid_edit_path(const commands::Args& a);
// Gives null whether or not there was a file to delete.
Result<json::Ordered> cmd_discard_paid_edit(const commands::Args& a);

}  // namespace vel::imaging
