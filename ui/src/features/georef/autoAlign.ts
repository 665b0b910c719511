// The automatic alignment when a folder opens: the photos that may take a
// calibration are grouped into shoots, one photo per shoot is aligned with
// the service and the others of its shoot take the same offsets.
import { num, type ExifData } from "../../domain/exif";
import { fileName } from "../../domain/photoOrder";
import type { Calibration, PhotoEditState } from "../../domain/photoEdit";
import { flatDistance, type CameraDescription, type LatLon } from "../camera";
import { isWarpable } from "./align";
import { endsRun, type AlignResult } from "./result";

export const SHOOT_RADIUS_M = 400;
export const TRIES_PER_SHOOT = 3;
export const TOAST_MS = 8000;

export interface Candidate {
  path: string;
  position: LatLon;
  /** The gimbal's pitch from the metadata, or null. */
  pitch: number | null;
  warpable: boolean;
}

/** A calibration the user or the service made; the one from the flight data comes back by itself. */
const ownCalibration = (s: PhotoEditState | undefined) => !!s?.calibration && s.calibrationSource !== "exif";

/** Neither an anchor nor a calibration of its own: the photo may take one. */
export const mayTakeCalibration = (s: PhotoEditState | undefined) => !s?.anchor && !ownCalibration(s);

export interface PhotoInput {
  path: string;
  exif: ExifData | null | undefined;
}

export function candidatesOf(
  photos: readonly PhotoInput[],
  stateOf: (path: string) => PhotoEditState | undefined,
  sidecarUnreadable: (path: string) => boolean,
  positionOf: (exif: ExifData | null | undefined) => LatLon | null,
): Candidate[] {
  const out: Candidate[] = [];
  for (const { path, exif } of photos) {
    const position = positionOf(exif);
    if (!exif || !position || exif.source_crop) continue;
    if (sidecarUnreadable(path) || !mayTakeCalibration(stateOf(path))) continue;
    out.push({ path, position, pitch: num(exif.gimbal_pitch), warpable: isWarpable(path) });
  }
  return out;
}

/** Each candidate joins the first shoot whose first photo lies within 400 m, else starts one. */
export function clusterShoots(candidates: readonly Candidate[]): Candidate[][] {
  const shoots: Candidate[][] = [];
  for (const c of candidates) {
    const home = shoots.find((s) => {
      const first = s[0]!.position;
      return flatDistance(first.lat, first.lon, c.position.lat, c.position.lon) <= SHOOT_RADIUS_M;
    });
    if (home) home.push(c);
    else shoots.push([c]);
  }
  return shoots;
}

/** Which photo of a shoot to try first: the best-suited oblique views, then the rest. */
export function rankOf(c: Candidate): number {
  if (!c.warpable) return 3;
  if (c.pitch === null) return 2;
  if (c.pitch >= -25 && c.pitch <= -6) return 0;
  if (c.pitch <= -4) return 1;
  return 4;
}

/** The shoot in rank order; equal ranks keep the folder's order. */
export const byRank = (shoot: readonly Candidate[]) => [...shoot].sort((a, b) => rankOf(a) - rankOf(b));

export function autoAlignedText(shoots: number, propagated: number): string {
  return (
    `Auto-aligned ${shoots} shoot${shoots === 1 ? "" : "s"}` +
    (propagated > 0 ? ` (+${propagated} photos propagated)` : "") +
    " — click an anchor anytime for precision"
  );
}

/**
 * The calibration for the aligned photo ("georef") and the rest of its shoot
 * ("georef-propagated"), each only when it may still take one.
 */
export function shootCalibrations(
  shoot: readonly Candidate[],
  aligned: string,
  calibration: Calibration,
  stateOf: (path: string) => PhotoEditState | undefined,
): { changes: [string, PhotoEditState][]; propagated: number } {
  const changes: [string, PhotoEditState][] = [];
  let propagated = 0;
  for (const { path } of shoot) {
    const s = stateOf(path);
    if (!mayTakeCalibration(s)) continue;
    const { migrationOutcome: _m, ...rest } = s ?? {};
    const source = path === aligned ? "georef" : "georef-propagated";
    changes.push([path, { ...rest, calibration: { ...calibration }, calibrationSource: source }]);
    if (source === "georef-propagated") propagated++;
  }
  return { changes, propagated };
}

export interface AutoAlignPorts {
  /** Whether the run may happen for this folder (switch, flag, URL, sample). */
  enabled(folder: string): Promise<boolean>;
  /** The folder generation is still the one the run began in. */
  current(gen: number): boolean;
  photos(): readonly PhotoInput[];
  photoState(path: string): PhotoEditState | undefined;
  sidecarUnreadable(path: string): boolean;
  positionOf(exif: ExifData | null | undefined): LatLon | null;
  describe(exif: ExifData): CameraDescription;
  align(path: string, d: CameraDescription): Promise<AlignResult>;
  /** Through the folder's usual saving. */
  setPhotoStates(changes: readonly [string, PhotoEditState][]): void;
  showToast(text: string): void;
  log(...a: unknown[]): void;
}

export interface AutoAlignOutcome {
  shoots: number;
  propagated: number;
}

async function run(ports: AutoAlignPorts, gen: number, folder: string): Promise<AutoAlignOutcome | null> {
  if (!(await ports.enabled(folder)) || !ports.current(gen)) return null;
  const photos = ports.photos();
  const exifByPath = new Map(photos.map((p) => [p.path, p.exif] as const));
  const candidates = candidatesOf(photos, ports.photoState, ports.sidecarUnreadable, ports.positionOf);
  const shoots = clusterShoots(candidates);
  ports.log(`[Georef] auto-align: ${candidates.length} candidate(s), ${shoots.length} shoot cluster(s)`);

  const outcome: AutoAlignOutcome = { shoots: 0, propagated: 0 };
  shoots: for (const shoot of shoots) {
    const tries = byRank(shoot).filter((c) => c.warpable);
    if (tries.length === 0) {
      ports.log(`[Georef] shoot cluster of ${shoot.length}: no warpable photo (DNG warp path pending) — skipped`);
      continue;
    }
    for (const c of tries.slice(0, TRIES_PER_SHOOT)) {
      const exif = exifByPath.get(c.path);
      if (!exif) continue;
      const result = await ports.align(c.path, ports.describe(exif));
      if (!ports.current(gen)) return null;
      const name = fileName(c.path);
      if (result.status === "aligned") {
        const { confidence: k } = result;
        ports.log(
          `[Georef] aligned ${name}: ${k.solverInliers} inliers, rms ${Math.round(k.solverRmsPx)}px ` +
            `(service ${k.serviceInliers}/${k.serviceMatches})`,
        );
        const { changes, propagated } = shootCalibrations(shoot, c.path, result.calibration, ports.photoState);
        if (changes.length > 0) ports.setPhotoStates(changes);
        outcome.shoots++;
        outcome.propagated += propagated;
        continue shoots;
      }
      ports.log(`[Georef] ${name}: ${result.reason}${result.detail !== undefined ? ` (${result.detail})` : ""}`);
      if (endsRun(result.reason)) break shoots;
    }
  }
  if (outcome.shoots > 0) ports.showToast(autoAlignedText(outcome.shoots, outcome.propagated));
  return outcome;
}

/** One run for a folder that just became ready; nothing escapes it. */
export async function runAutoAlign(ports: AutoAlignPorts, gen: number, folder: string): Promise<AutoAlignOutcome | null> {
  try {
    return await run(ports, gen, folder);
  } catch (e) {
    ports.log("[Georef] auto-align crashed:", e);
    return null;
  }
}
