// Test helpers: camera-model stand-ins for the migration and a seeded random
// source for generated documents. Not used by the application.
import type { CalibrationSolvers, CameraDescriptionLike } from "./migrate";

/** A camera model that can solve nothing. */
export const noSolvers: CalibrationSolvers = {
  isValidPosition: () => false,
  deriveCamera: () => null,
  solvePoseFromAnchor: () => null,
  legacyYawOffset: () => null,
  legacyPitchOffset: () => null,
};

export interface StubDescription extends CameraDescriptionLike {
  /** Degrees per pixel of the stub's linear "projection". */
  degPerPx: number;
}

/**
 * A small stand-in with the real model's contract: the anchor pixel's offset
 * from the image centre (1000 × 1000) turns into yaw and pitch linearly, and
 * the plausibility limits are honoured (also against the alternative yaw).
 */
export const stubSolvers: CalibrationSolvers<StubDescription, StubDescription> = {
  isValidPosition: (lat, lon) =>
    lat !== null && lon !== null && Number.isFinite(lat) && Number.isFinite(lon) && Math.abs(lat) <= 90 && Math.abs(lon) <= 180 && !(Math.abs(lat) < 1 && Math.abs(lon) < 1),
  deriveCamera: (d) => (d.gimbalYaw === null || d.gimbalPitch === null ? null : d),
  solvePoseFromAnchor: (cam, a, limits) => {
    const yawDeg = cam.gimbalYaw! + (a.u - 500) * cam.degPerPx;
    const pitchDeg = cam.gimbalPitch! - (a.v - 500) * cam.degPerPx;
    const yawMove = Math.abs(yawDeg - cam.gimbalYaw!);
    const altMove = limits.altYawRefDeg === undefined ? Infinity : Math.abs(yawDeg - limits.altYawRefDeg);
    if (yawMove > limits.maxYawCorrectionDeg && altMove > limits.maxYawCorrectionDeg) return null;
    if (Math.abs(pitchDeg - cam.gimbalPitch!) > limits.maxPitchCorrectionDeg) return null;
    return { yawDeg, pitchDeg };
  },
  legacyYawOffset: (i) => (i.anchorImage.u - 500) * i.exif.degPerPx - 3.4,
  legacyPitchOffset: (i) => -(i.anchorImage.v - 500) * i.exif.degPerPx,
};

/** A small seeded generator (mulberry32), so generated cases repeat exactly. */
export function seeded(seed: number) {
  let s = seed >>> 0;
  const next = () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (lo: number, hi: number) => lo + Math.floor(next() * (hi - lo + 1));
  const pick = <T>(items: readonly T[]): T => items[int(0, items.length - 1)]!;
  const chance = (p: number) => next() < p;
  return { next, int, pick, chance };
}
