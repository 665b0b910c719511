// The field-of-view model's calibration, kept only to migrate stored
// calibrations back to that model: pixel offsets are linear fractions of the
// fields of view, and gimbal headings read 3.4 degrees left of true.
import { flatDistance, initialBearing, toDeg, wrapAngle } from "./geodesy";
import type { Logger } from "./params";
import type { CameraDescription } from "./pinhole";

const HEADING_BIAS_DEG = 3.4;

export interface LegacyInput {
  anchorWorld: { lat: number; lon: number; altitude?: number | null };
  anchorImage: { u: number; v: number };
  droneGps: { lat: number | null; lon: number | null };
  exif: CameraDescription;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
/** A position of two numbers that is not the unset (0, 0). */
const placed = (p: { lat: number | null; lon: number | null }) =>
  finite(p.lat) && finite(p.lon) && !(p.lat === 0 && p.lon === 0);

function fovDeg(sensor: number, focal: number): number {
  return toDeg(2 * Math.atan(sensor / (2 * focal)));
}

function describe(i: LegacyInput): string {
  const e = i.exif;
  return JSON.stringify({
    anchor: i.anchorWorld,
    pixel: i.anchorImage,
    drone: i.droneGps,
    gimbalYaw: e.gimbalYaw,
    gimbalPitch: e.gimbalPitch,
    focal: e.focalLength,
    sensor: [e.sensorWidth, e.sensorHeight],
    image: [e.imageWidth, e.imageHeight],
    crop: [e.cropLeft, e.cropTop, e.cropRight, e.cropBottom],
    altitude: [e.altitudeRel, e.altitudeAbs, e.altitude ?? null],
  });
}

export function legacyYawOffset(i: LegacyInput, log: Logger): number | null {
  log.info(`[Migration] Legacy yaw inputs: ${describe(i)}`);
  const e = i.exif;
  if (
    !placed(i.anchorWorld) ||
    !placed(i.droneGps) ||
    !finite(i.anchorImage.u) ||
    !finite(e.imageWidth) ||
    !finite(e.sensorWidth) ||
    !finite(e.focalLength)
  ) {
    log.warn("[Migration] Legacy yaw offset: a required value is missing");
    return null;
  }
  const bearing = initialBearing(i.droneGps.lat!, i.droneGps.lon!, i.anchorWorld.lat, i.anchorWorld.lon);
  const hfov = fovDeg(e.sensorWidth, e.focalLength);
  const left = e.cropLeft ?? 0;
  const right = e.cropRight ?? 1;
  const inImage = (((i.anchorImage.u / e.imageWidth) * 2 - 1) * (hfov * (right - left))) / 2;
  const cropShift = ((left + right) / 2 - 0.5) * hfov;
  return wrapAngle(bearing - (e.gimbalYaw ?? 0) - HEADING_BIAS_DEG - inImage - cropShift);
}

export function legacyPitchOffset(i: LegacyInput, log: Logger): number | null {
  log.info(`[Migration] Legacy pitch inputs: ${describe(i)}`);
  const e = i.exif;
  if (
    !placed(i.anchorWorld) ||
    !placed(i.droneGps) ||
    !finite(i.anchorImage.v) ||
    !finite(e.imageHeight) ||
    !finite(e.sensorHeight) ||
    !finite(e.focalLength)
  ) {
    log.warn("[Migration] Legacy pitch offset: a required value is missing");
    return null;
  }
  const vfov = fovDeg(e.sensorHeight, e.focalLength);
  const droneAltitude = finite(e.altitudeRel)
    ? e.altitudeRel
    : finite(e.altitudeAbs)
      ? e.altitudeAbs
      : finite(e.altitude)
        ? e.altitude
        : 80;
  const anchorAltitude = finite(i.anchorWorld.altitude) ? i.anchorWorld.altitude : 0;
  const ground = flatDistance(i.droneGps.lat!, i.droneGps.lon!, i.anchorWorld.lat, i.anchorWorld.lon);
  const elevation = toDeg(Math.atan2(anchorAltitude - droneAltitude, ground));
  const top = e.cropTop ?? 0;
  const bottom = e.cropBottom ?? 1;
  const inImage = ((1 - (i.anchorImage.v / e.imageHeight) * 2) * (vfov * (bottom - top))) / 2;
  const cropShift = (0.5 - (top + bottom) / 2) * vfov;
  return elevation - (e.gimbalPitch ?? -45) - inImage - cropShift;
}
