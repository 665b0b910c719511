// Command bodies of the workspace: folders, sidecars and file identity.
#pragma once

#include "commands/dispatch.h"

namespace vel::workspace {

Result<json::Ordered> cmd_list_images(const commands::Args& a);
Result<json::Ordered> cmd_list_directories(const commands::Args& a);
Result<json::Ordered> cmd_get_navigator_roots(const commands::Args& a);
Result<json::Ordered> cmd_folder_check(const commands::Args& a);
Result<json::Ordered> cmd_real_path(const commands::Args& a);
Result<json::Ordered> cmd_path_exists(const commands::Args& a);
Result<json::Ordered> cmd_path_is_dir(const commands::Args& a);

Result<json::Ordered> cmd_save_sidecar(const commands::Args& a);
Result<json::Ordered> cmd_load_sidecar(const commands::Args& a);
Result<json::Ordered> cmd_delete_sidecar(const commands::Args& a);
Result<json::Ordered> cmd_scan_sidecars(const commands::Args& a);

#ifdef VELMORANT_TEST_HOOKS
// VELMORANT_TEST_FAIL_SCAN=N: the next N `scan_sidecars` calls of this process
// fail (read once, at the first call). Reading it again restarts the count.
void reload_forced_scan_failures();
#endif

Result<json::Ordered> cmd_file_sha256_batch(const commands::Args& a);
Result<json::Ordered> cmd_get_file_fingerprint(const commands::Args& a);

}  // namespace vel::workspace
