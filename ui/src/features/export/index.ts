// Export: the dialog "Export Images" with its presets, the request built
// around the preview's scene records, the run with its summary, and the
// progress line under the top bar.
import "./export.css";

export { ExportDialogBody, exportButtonText, openExportDialog, photosText, TRANSPARENT_NOTE } from "./ExportDialogBody";
export { ExportProgressBar } from "./ExportProgressBar";
export {
  baseName,
  dateTokens,
  distinctOutputNames,
  exportOutputFolder,
  exportOutputName,
  numberedName,
  photoFolder,
  type DateTokens,
  type ExistingFiles,
  type ExportFormat,
} from "./naming";
export {
  buildExportParams,
  customFontIds,
  exportProfile,
  type ExportImageData,
  type ExportParams,
  type ExportProfile,
  type RunDescription,
  type RunPhoto,
} from "./params";
export {
  BUILT_IN_PRESETS,
  PRESETS_NOT_SAVED,
  applyPreset,
  createPresetList,
  isStoredPreset,
  presetFromSettings,
  readPreset,
  type ExportPreset,
} from "./presets";
export { progressComplete, progressPercent, progressText } from "./progress";
export { NO_DESTINATION, NO_IMAGES, preProject, runExport, runTargets, scopePaths, type LogoPorts, type RunPorts } from "./run";
export { exportPorts, installExport, startExport, type ExportSessionPorts } from "./session";
export { DEFAULT_SETTINGS, effectiveScope, type ExportScope, type ExportSettings, type SizeMode } from "./settings";
export {
  applyPresetById,
  allPresets,
  installPresetList,
  replaceUserPresets,
  saveCurrentAsPreset,
  userPresetItems,
  useExport,
} from "./store";
export { SKIPPED_ERROR, exportSummary, failureAlert, fontNameOf, type ExportResult, type LogoState, type Summary } from "./summary";
