// The application's command table. Arguments are read in the order each body
// reads them; a row whose body is null is not handled yet (the shell answers
// "command {name} not found").
#include <array>

#include "commands/dispatch.h"
#include "commands/test_commands.h"
#include "credentials/georef_token.h"
#include "geometry/geometry_commands.h"
#include "host_export/export_batch.h"
#include "geometry/metadata/read_exif.h"
#include "imaging/composite_edit.h"
#include "imaging/imaging_commands.h"
#include "libraries/bundles.h"
#include "libraries/font_library.h"
#include "libraries/logo_library.h"
#include "shell/dialogs.h"
#include "workspace/workspace_commands.h"

namespace vel::commands {
namespace {

// The mode decides where a body runs, so changing it can change the order too: save_sidecar and
// load_sidecar are both Inline and run one after the other as dispatched, while two Task rows may
// overlap. A slow Inline body holds up the calls behind it. The array size must match the rows:
// one row too many does not compile, while one too few leaves a last entry with an empty name and
// a null body, which dispatch() skips.
constexpr std::array<CommandRow, 50> kTable{{
    {"open_folder", Mode::Task, shell::cmd_open_folder},
    {"pick_export_folder", Mode::Task, shell::cmd_pick_export_folder},
    {"list_images", Mode::Inline, workspace::cmd_list_images},
    {"read_image_base64", Mode::Picture, imaging::cmd_read_image_base64},
    {"read_thumbnail_base64", Mode::Picture, imaging::cmd_read_thumbnail_base64},
    {"warm_dng_cache", Mode::Inline, imaging::cmd_warm_dng_cache},
    {"read_exif", Mode::Reader, metadata::cmd_read_exif},
    {"project_pois_to_image", Mode::Inline, geometry::cmd_project_pois_to_image},
    {"unproject_to_gps", Mode::Inline, geometry::cmd_unproject_to_gps},
    {"calibrate_anchor", Mode::Inline, geometry::cmd_calibrate_anchor},
    {"build_pseudo_ortho", Mode::Task, imaging::cmd_build_pseudo_ortho},
    {"composite_edit", Mode::Task, imaging::cmd_composite_edit},
    {"build_edit_proxy", Mode::Task, imaging::cmd_build_edit_proxy},
    {"path_exists", Mode::Inline, workspace::cmd_path_exists},
    {"path_is_dir", Mode::Inline, workspace::cmd_path_is_dir},
    {"folder_check", Mode::Task, workspace::cmd_folder_check},
    {"real_path", Mode::Task, workspace::cmd_real_path},
    {"save_paid_edit", Mode::Inline, imaging::cmd_save_paid_edit},
    {"paid_edit_path", Mode::Inline, imaging::cmd_paid_edit_path},
    {"discard_paid_edit", Mode::Inline, imaging::cmd_discard_paid_edit},
    {"export_images", Mode::Task, host_export::cmd_export_images},
    {"export_folder_check", Mode::Task, host_export::cmd_export_folder_check},
    {"save_sidecar", Mode::Inline, workspace::cmd_save_sidecar},
    {"load_sidecar", Mode::Inline, workspace::cmd_load_sidecar},
    {"scan_sidecars", Mode::Task, workspace::cmd_scan_sidecars},
    {"delete_sidecar", Mode::Inline, workspace::cmd_delete_sidecar},
    {"get_file_fingerprint", Mode::Inline, workspace::cmd_get_file_fingerprint},
    {"file_sha256_batch", Mode::Task, workspace::cmd_file_sha256_batch},
    {"list_directories", Mode::Inline, workspace::cmd_list_directories},
    {"get_navigator_roots", Mode::Inline, workspace::cmd_get_navigator_roots},
    {"add_logo", Mode::Inline, libraries::cmd_add_logo},
    {"list_logos", Mode::Inline, libraries::cmd_list_logos},
    {"delete_logo", Mode::Inline, libraries::cmd_delete_logo},
    {"rename_logo", Mode::Inline, libraries::cmd_rename_logo},
    {"get_logo_path", Mode::Inline, libraries::cmd_get_logo_path},
    {"get_logo_data_url", Mode::Inline, libraries::cmd_get_logo_data_url},
    {"get_logo_preview", Mode::Task, libraries::cmd_get_logo_preview},
    {"pick_and_add_logo", Mode::Task, libraries::cmd_pick_and_add_logo},
    {"list_fonts", Mode::Inline, libraries::cmd_list_fonts},
    {"add_font", Mode::Inline, libraries::cmd_add_font},
    {"delete_font", Mode::Inline, libraries::cmd_delete_font},
    {"rename_font", Mode::Inline, libraries::cmd_rename_font},
    {"get_font_path", Mode::Inline, libraries::cmd_get_font_path},
    {"get_font_data_url", Mode::Inline, libraries::cmd_get_font_data_url},
    {"pick_and_add_font", Mode::Task, libraries::cmd_pick_and_add_font},
    {"export_library", Mode::Task, libraries::cmd_export_library},
    {"pick_library_bundle", Mode::Task, libraries::cmd_pick_library_bundle},
    {"read_library_bundle", Mode::Inline, libraries::cmd_read_library_bundle},
    {"import_library_assets", Mode::Inline, libraries::cmd_import_library_assets},
    // Reads the georeferencing token from the system's credential store.
    {"georef_token", Mode::Task, credentials::cmd_georef_token},
}};

#ifdef VELMORANT_TEST_HOOKS
// Joins the application's rows and the test commands into one table, so that both go through the
// same dispatcher. dispatch() takes the first row whose name matches, so with the test rows at the
// end a clash of names would go to the application's command.
const std::vector<CommandRow>& table_with_test_rows() {
    // Static because command_table() returns a span, which owns nothing: a plain local vector
    // would leave it pointing at freed memory. Filled once on first use and not changed
    // afterwards, since growing it could move the rows under spans already given out.
    static const std::vector<CommandRow> rows = [] {
        std::vector<CommandRow> v(kTable.begin(), kTable.end());
        for (const auto& r : test_command_rows()) v.push_back(r);
        return v;
    }();
    return rows;
}
#endif

}  // namespace

// Both branches view storage that lasts for the whole program, so callers may keep the span. In a
// test-hooks build it covers 55 rows, the 50 above followed by the 5 test commands; otherwise just
// the 50.
std::span<const CommandRow> command_table() {
#ifdef VELMORANT_TEST_HOOKS
    return table_with_test_rows();
#else
    return kTable;
#endif
}

// Views the constant table directly, so a test-hooks build can still look at the application's
// rows without the test commands.
std::span<const CommandRow> application_rows() { return kTable; }

}  // namespace vel::commands
