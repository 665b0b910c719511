// The sidecar document: reading, writing and building a photo's `.velmor` text,
// mapping it to and from the photo's edit state, and migrating calibrations
// between camera models. Pure: no interface, no native calls.
export { parseSidecar, isBoundaryStyle, isColourText, isDistanceSettings, isUnread, LIMIT_ERRORS, MAX_BOUNDARY_POINTS, MAX_POIS } from "./parse";
export type { ParseResult, SidecarError } from "./parse";
export { serializeSidecar, newSidecarDocument, sidecarJson } from "./serialize";
export { buildSidecarDocument } from "./build";
export type { BuildRequest, ContentIdentity } from "./build";
export { readSidecarIntoState, restoredAnchorStyle, restoredLabelStyle } from "./readState";
export type { FolderStyle, ReadContext, ReadResult } from "./readState";
export { boundaryForState, boundaryToStore, freeTextsOf, CARRIER_ID } from "./carrier";
export type { BoundaryLook } from "./carrier";
export {
  baseName,
  isTrustedResultPath,
  refFits,
  relativeToPhotoFolder,
  resolveAgainstPhotoFolder,
  resolveEditResult,
  resolveEdits,
} from "./paths";
export type { ResolvedEdits, ResolvePorts } from "./paths";
export { canonicalDocumentText, canonicalText } from "./canonical";
export { calibrationMigrator, migrateCalibration, wrapDegrees, LEGACY_YAW_BIAS } from "./migrate";
export type {
  CalibrationSolvers,
  CameraDescriptionLike,
  LegacyInput,
  MigrateCalibration,
  MigrationInput,
  MigrationOutcome,
  MigrationResult,
} from "./migrate";
export {
  sidecarWarning,
  CALIBRATION_CARRIED_MESSAGE,
  CALIBRATION_RESOLVED_MESSAGE,
} from "./warnings";
export type { SidecarWarning, SidecarWarningCode } from "./warnings";
export { parseJson, writeJson, recordOf, copyRecord, keysOf, own, hasOwn, put, removeKey, isRecord, KEY_ORDER } from "./json";
export type { JsonRecord, JsonParseResult, WriteOptions } from "./json";
export { EDIT_KEYS, LEGACY_EDIT_KEYS, SCHEMA_VERSION } from "./types";
export type {
  BoundaryStyle,
  DistanceSettings,
  Entries,
  ExifSnapshot,
  FineTune,
  HashStrategy,
  PassThrough,
  PoiEntry,
  ProjectionModel,
  SidecarBoundary,
  SidecarDimensions,
  SidecarDocument,
  SidecarEdit,
  SidecarMeta,
  SidecarSource,
  UnreadValue,
} from "./types";
