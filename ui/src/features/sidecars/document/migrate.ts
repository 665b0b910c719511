// Carrying a stored calibration over to the running camera model. The pinhole
// model ("v2") re-solves from the anchor where it can; the legacy model ("v1")
// had a fixed yaw bias of 3.4 degrees, which a calibration that cannot be
// re-solved carries over approximately. The camera geometry is injected.
import type { Anchor, Calibration } from "../../../domain/photoEdit";
import type { FineTune, ProjectionModel, SidecarEdit } from "./types";
import {
  CALIBRATION_CARRIED_MESSAGE,
  CALIBRATION_RESOLVED_MESSAGE,
  sidecarWarning,
  type SidecarWarning,
} from "./warnings";

/** The legacy model's fixed yaw bias, in degrees. */
export const LEGACY_YAW_BIAS = 3.4;

export type MigrationOutcome = "already-v2" | "anchor-solved" | "carried-approximate" | "no-calibration";

/** The fields of a camera description the migration reads (the camera model's description). */
export interface CameraDescriptionLike {
  lat: number | null;
  lon: number | null;
  gimbalYaw: number | null;
  gimbalPitch: number | null;
  flightYaw: number | null;
}

export interface LegacyInput<D> {
  anchorWorld: { lat: number; lon: number; altitude?: number };
  anchorImage: { u: number; v: number };
  droneGps: { lat: number; lon: number };
  exif: D;
}

/** The camera model's functions the migration needs. */
export interface CalibrationSolvers<D extends CameraDescriptionLike = CameraDescriptionLike, C = unknown> {
  /** The position test of the positioning checks. */
  isValidPosition(lat: number | null, lon: number | null): boolean;
  /** The camera of a description, without field-of-view adjustment or offsets. */
  deriveCamera(description: D): C | null;
  solvePoseFromAnchor(
    camera: C,
    anchor: { u: number; v: number; lat: number; lon: number },
    limits: { maxYawCorrectionDeg: number; maxPitchCorrectionDeg: number; altYawRefDeg?: number },
  ): { yawDeg: number; pitchDeg: number } | null;
  legacyYawOffset(input: LegacyInput<D>): number | null;
  legacyPitchOffset(input: LegacyInput<D>): number | null;
}

export interface MigrationInput {
  projectionModel?: ProjectionModel;
  migrationOutcome?: "carried-approximate";
  calibration: Calibration | null;
  anchor: Anchor | null;
  fineTune: FineTune | null;
  calibrationSource?: string;
}

export interface MigrationResult {
  calibration: Calibration | null;
  migrationOutcome?: "carried-approximate";
  fineTune: FineTune | null;
  calibrationSource?: string;
  /** Null when no migration ran (a legacy document under the legacy model). */
  outcome: MigrationOutcome | null;
  warnings: SidecarWarning[];
}

/** What `readSidecarIntoState` calls: the migration with the camera model wired in. */
export type MigrateCalibration<D = CameraDescriptionLike> = (
  edit: SidecarEdit | MigrationInput,
  camera: D | null,
  model: ProjectionModel,
) => MigrationResult;

/** An angle in [-180, 180); one already there is kept exactly (no rounding from the wrap). */
export function wrapDegrees(a: number): number {
  if (a >= -180 && a < 180) return a;
  return (((a % 360) + 540) % 360) - 180;
}

function located(a: Anchor | null): a is Anchor {
  return !!a && Number.isFinite(a.lat) && Number.isFinite(a.lon) && !(a.lat === 0 && a.lon === 0);
}

/** The anchor re-solve under the pinhole model: 45 degrees of yaw, 30 of pitch. */
function solveFromAnchor<D extends CameraDescriptionLike, C>(
  anchor: Anchor | null,
  camera: D | null,
  solvers: CalibrationSolvers<D, C>,
): Calibration | null {
  if (!located(anchor) || !camera || !solvers.isValidPosition(camera.lat, camera.lon)) return null;
  const cam = solvers.deriveCamera(camera);
  if (cam === null) return null;
  const flightYaw = camera.flightYaw;
  const pose = solvers.solvePoseFromAnchor(
    cam,
    { u: anchor.pixelX, v: anchor.pixelY, lat: anchor.lat, lon: anchor.lon },
    {
      maxYawCorrectionDeg: 45,
      maxPitchCorrectionDeg: 30,
      ...(typeof flightYaw === "number" && Number.isFinite(flightYaw) ? { altYawRefDeg: flightYaw } : {}),
    },
  );
  if (!pose) return null;
  return {
    yawOffset: wrapDegrees(pose.yawDeg - (camera.gimbalYaw ?? 0)),
    pitchOffset: pose.pitchDeg - (camera.gimbalPitch ?? -45),
  };
}

/** The legacy formulas, for a pinhole document read under the legacy model. */
function solveLegacy<D extends CameraDescriptionLike, C>(
  anchor: Anchor | null,
  camera: D | null,
  solvers: CalibrationSolvers<D, C>,
): Calibration | null {
  if (!located(anchor) || !camera || !solvers.isValidPosition(camera.lat, camera.lon)) return null;
  const input: LegacyInput<D> = {
    anchorWorld: { lat: anchor.lat, lon: anchor.lon },
    anchorImage: { u: anchor.pixelX, v: anchor.pixelY },
    droneGps: { lat: camera.lat!, lon: camera.lon! },
    exif: camera,
  };
  const yawOffset = solvers.legacyYawOffset(input);
  const pitchOffset = solvers.legacyPitchOffset(input);
  if (yawOffset === null || pitchOffset === null || !Number.isFinite(yawOffset) || !Number.isFinite(pitchOffset))
    return null;
  return { yawOffset, pitchOffset };
}

/** Migrates a document's calibration to the running camera model. */
export function migrateCalibration<D extends CameraDescriptionLike, C>(
  edit: SidecarEdit | MigrationInput,
  camera: D | null,
  model: ProjectionModel,
  solvers: CalibrationSolvers<D, C>,
): MigrationResult {
  const stored = edit.calibration ?? null;
  const docModel = edit.projectionModel === "v2" ? "v2" : "v1";
  const kept = (outcome: MigrationOutcome | null): MigrationResult => {
    const r: MigrationResult = { calibration: stored, fineTune: edit.fineTune ?? null, outcome, warnings: [] };
    if (edit.calibrationSource !== undefined) r.calibrationSource = edit.calibrationSource;
    return r;
  };
  const solved = (calibration: Calibration): MigrationResult => ({
    calibration,
    fineTune: null,
    outcome: "anchor-solved",
    warnings: stored ? [sidecarWarning("calibration-migrated", [], CALIBRATION_RESOLVED_MESSAGE)] : [],
  });
  const carried = (calibration: Calibration): MigrationResult => ({
    ...kept("carried-approximate"),
    calibration,
    migrationOutcome: "carried-approximate",
    warnings: [sidecarWarning("calibration-migrated", [], CALIBRATION_CARRIED_MESSAGE)],
  });
  const none = (): MigrationResult => ({ ...kept("no-calibration"), calibration: null });

  if (model === "v1") {
    if (docModel !== "v2") {
      const r = kept(null);
      if (edit.migrationOutcome) r.migrationOutcome = edit.migrationOutcome;
      return r;
    }
    const legacy = solveLegacy(edit.anchor, camera, solvers);
    if (legacy) return solved(legacy);
    if (stored) return carried({ ...stored, yawOffset: wrapDegrees(stored.yawOffset - LEGACY_YAW_BIAS) });
    return none();
  }
  if (docModel === "v2") {
    if (edit.migrationOutcome !== "carried-approximate") return kept("already-v2");
    const again = solveFromAnchor(edit.anchor, camera, solvers);
    if (again) return solved(again);
    return stored ? carried(stored) : none();
  }
  const resolved = solveFromAnchor(edit.anchor, camera, solvers);
  if (resolved) return solved(resolved);
  if (stored) return carried({ ...stored, yawOffset: wrapDegrees(stored.yawOffset + LEGACY_YAW_BIAS) });
  return none();
}

/** The migration with the camera model's functions wired in. */
export function calibrationMigrator<D extends CameraDescriptionLike, C>(
  solvers: CalibrationSolvers<D, C>,
): MigrateCalibration<D> {
  return (edit, camera, model) => migrateCalibration(edit, camera, model, solvers);
}
