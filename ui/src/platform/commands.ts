// Typed calls of the native commands the interface uses. Each resolves with
// the command's answer or rejects with its one error text; where the caller's
// fallback is part of the contract, the "…OrFallback" form applies it. No call
// is retried here: retries belong to the flows.
import { invoke as shellInvoke } from "../shell";

/** A command the interface may call: only the names of `INTERFACE_COMMANDS`. */
export type CommandName = (typeof INTERFACE_COMMANDS)[number];

export type Invoke = <T>(cmd: CommandName, args?: Record<string, unknown>) => Promise<T>;

/** Records whose shape belongs to the native side's modules. */
export type NativeRecord = Record<string, unknown>;

/** One photo's content identity as `file_sha256_batch` answers it (null where unknown). */
export interface FileIdentity {
  path: string;
  sha256: string | null;
  file_size: number | null;
  modified_ms: number | null;
  error: string | null;
}

export interface DirectoryEntry {
  name: string;
  path: string;
  [k: string]: unknown;
}

/** A rejection the caller only logs: the value then falls back. */
function orElse<T>(p: Promise<T>, fallback: T): Promise<T> {
  return p.catch(() => fallback);
}

export function commands(invoke: Invoke = shellInvoke) {
  return {
    // folders
    openFolder: () => invoke<string | null>("open_folder"),
    pickExportFolder: () => invoke<string | null>("pick_export_folder"),
    listImages: (folderPath: string) => invoke<NativeRecord[]>("list_images", { folderPath }),
    /** Rejects; callers that must tell failure apart use this form. */
    scanSidecars: (folderPath: string, photos?: string[]) =>
      invoke<string[]>("scan_sidecars", photos ? { folderPath, photos } : { folderPath }),
    scanSidecarsOrEmpty: (folderPath: string, photos?: string[]) =>
      orElse(invoke<string[]>("scan_sidecars", photos ? { folderPath, photos } : { folderPath }), []),
    folderCheck: (path: string) => invoke<NativeRecord>("folder_check", { path }),
    realPath: (path: string) => orElse(invoke<string>("real_path", { path }), path),
    pathExists: (path: string) => orElse(invoke<boolean>("path_exists", { path }), false),
    pathIsDir: (path: string) => orElse(invoke<boolean>("path_is_dir", { path }), false),
    getNavigatorRoots: () => invoke<NativeRecord[]>("get_navigator_roots"),
    listDirectories: (parentPath: string) => invoke<DirectoryEntry[]>("list_directories", { parentPath }),

    // sidecars and identity
    /** A file that cannot be read answers null here: never use this form before writing the sidecar. */
    loadSidecar: (imagePath: string) => orElse(invoke<string | null>("load_sidecar", { imagePath }), null),
    /** Rejects when the file exists but cannot be read, so it is never mistaken for "no sidecar". */
    loadSidecarOrFail: (imagePath: string) => invoke<string | null>("load_sidecar", { imagePath }),
    saveSidecar: (imagePath: string, data: string) => invoke<null>("save_sidecar", { imagePath, data }),
    deleteSidecar: (imagePath: string) => invoke<null>("delete_sidecar", { imagePath }),
    fileSha256Batch: (paths: string[]) => invoke<FileIdentity[]>("file_sha256_batch", { paths }),

    // photos
    readExif: (path: string) => invoke<NativeRecord>("read_exif", { path }),
    /** Results arrive as "hires_ready"; a rejection is only logged. */
    warmDngCache: (paths: string[], log: (...a: unknown[]) => void = console.warn) =>
      invoke<null>("warm_dng_cache", { paths }).catch((e: unknown) => {
        log("[DNG] warm-up failed:", e);
        return null;
      }),
    readThumbnailBase64: (path: string) => invoke<string | null>("read_thumbnail_base64", { path }),
    readImageBase64: (path: string) => invoke<string | null>("read_image_base64", { path }),

    // camera geometry
    projectPoisToImage: (params: NativeRecord) => invoke<NativeRecord[]>("project_pois_to_image", { params }),
    unprojectToGps: (params: NativeRecord) => invoke<NativeRecord>("unproject_to_gps", { params }),
    calibrateAnchor: (params: NativeRecord) => invoke<NativeRecord>("calibrate_anchor", { params }),
    buildPseudoOrtho: (params: NativeRecord) => invoke<NativeRecord>("build_pseudo_ortho", { params }),

    // image edits
    /** The proxy JPEG as bare Base64. */
    buildEditProxy: (imagePath: string) =>
      invoke<string>("build_edit_proxy", { params: { image_path: imagePath, max_dim: 2048 } }),
    compositeEdit: (
      params: { original_path: string; action: string } & ({ edit_jpeg_path: string } | { edit_jpeg_base64: string }),
    ) => invoke<NativeRecord>("composite_edit", { params: { ...params, direct: true } }),
    savePaidEdit: (stem: string, action: string, jpegBase64: string) =>
      orElse(invoke<string | null>("save_paid_edit", { stem, action, jpegBase64 }), null),
    /** Rejecting form: the edit workflow logs why a result could not be stored. */
    savePaidEditOrFail: (stem: string, action: string, jpegBase64: string) =>
      invoke<string | null>("save_paid_edit", { stem, action, jpegBase64 }),
    paidEditPath: (stem: string, action: string) =>
      orElse(invoke<string | null>("paid_edit_path", { stem, action }), null),
    discardPaidEdit: (stem: string, action: string) =>
      orElse(invoke<null>("discard_paid_edit", { stem, action }), null),

    // export
    exportImages: (params: NativeRecord) => invoke<NativeRecord>("export_images", { params }),
    /** Why the folder takes no exported files (a text), or null when it does. */
    exportFolderCheck: (path: string) => invoke<string | null>("export_folder_check", { path }),
    getLogoPath: (id: string) => invoke<string>("get_logo_path", { id }),
    getFontPath: (id: string) => invoke<string>("get_font_path", { id }),

    // libraries
    listLogos: () => orElse(invoke<NativeRecord[]>("list_logos"), []),
    listFonts: () => orElse(invoke<NativeRecord[]>("list_fonts"), []),
    pickAndAddLogo: () => orElse(invoke<NativeRecord | null>("pick_and_add_logo"), null),
    pickAndAddFont: () => orElse(invoke<NativeRecord | null>("pick_and_add_font"), null),
    deleteLogo: (id: string) => invoke<null>("delete_logo", { id }),
    deleteFont: (id: string) => invoke<null>("delete_font", { id }),
    renameLogo: (id: string, newName: string) => orElse(invoke<NativeRecord | null>("rename_logo", { id, newName }), null),
    renameFont: (id: string, newName: string) => orElse(invoke<NativeRecord | null>("rename_font", { id, newName }), null),
    /** Rejecting forms: the library stores log the failure (and show a failed add). */
    listLogosOrFail: () => invoke<NativeRecord[]>("list_logos"),
    listFontsOrFail: () => invoke<NativeRecord[]>("list_fonts"),
    pickAndAddLogoOrFail: () => invoke<NativeRecord | null>("pick_and_add_logo"),
    pickAndAddFontOrFail: () => invoke<NativeRecord | null>("pick_and_add_font"),
    renameLogoOrFail: (id: string, newName: string) => invoke<NativeRecord | null>("rename_logo", { id, newName }),
    renameFontOrFail: (id: string, newName: string) => invoke<NativeRecord | null>("rename_font", { id, newName }),
    getLogoPreview: (id: string) => invoke<NativeRecord>("get_logo_preview", { id }),
    getFontDataUrl: (id: string) => invoke<string>("get_font_data_url", { id }),
    exportLibrary: (libraryJson: string, onlyLogoIds: string[] | null, onlyFontIds: string[] | null, fileName: string) =>
      invoke<string | null>("export_library", { libraryJson, onlyLogoIds, onlyFontIds, fileName }),
    pickLibraryBundle: () => invoke<string | null>("pick_library_bundle"),
    readLibraryBundle: (zipPath: string) => invoke<NativeRecord>("read_library_bundle", { zipPath }),
    importLibraryAssets: (zipPath: string, importLogos: boolean, importFonts: boolean) =>
      invoke<NativeRecord>("import_library_assets", { zipPath, importLogos, importFonts }),

    // secrets
    /** The georeferencing token from the system's credential store, read for each request. */
    georefToken: () => invoke<string | null>("georef_token"),
  };
}

export type Commands = ReturnType<typeof commands>;

/**
 * Command names the interface calls. Each has a row with a body in the
 * native command table (src/commands/command_table.cpp); a command added to
 * the interface adds its row, its wrapper and its name here together.
 */
export const INTERFACE_COMMANDS = [
  "open_folder", "pick_export_folder", "list_images", "scan_sidecars", "load_sidecar", "save_sidecar",
  "delete_sidecar", "file_sha256_batch", "folder_check", "real_path", "path_exists", "path_is_dir",
  "get_navigator_roots", "list_directories", "read_exif", "warm_dng_cache", "read_thumbnail_base64",
  "read_image_base64", "project_pois_to_image", "unproject_to_gps", "calibrate_anchor", "build_pseudo_ortho",
  "build_edit_proxy", "composite_edit", "save_paid_edit", "paid_edit_path", "discard_paid_edit", "export_images",
  "export_folder_check",
  "get_logo_path", "get_font_path", "list_logos", "list_fonts", "pick_and_add_logo", "pick_and_add_font",
  "delete_logo", "delete_font", "rename_logo", "rename_font", "get_logo_preview", "get_font_data_url",
  "export_library", "pick_library_bundle", "read_library_bundle", "import_library_assets", "georef_token",
] as const;
