// Seeded one-anchor calibration cases: a true camera, a ground point it sees
// at a pixel, and a reading of its heading and pitch off by up to ±20° and
// ±8° (pitch -90..-5, half of the frames cropped and turned, half with an
// aircraft heading near the true one). The solver's users are measured on
// them: a pose more than 1° from the true one is wrong.
import type { ExifData } from "../../domain/exif";
import { CAMERA_DATABASE } from "./database";
import { wrapAngle } from "./geodesy";
import { cameraFromExif, type CameraSettings } from "./params";
import { deriveCamera, unprojectPoint, type CameraDescription, type LatLon } from "./pinhole";

export interface AnchorTrial {
  index: number;
  /** The photo's metadata: the true camera with its heading and pitch readings off. */
  exif: ExifData;
  reading: CameraDescription;
  truth: { yawDeg: number; pitchDeg: number };
  anchor: LatLon;
  pixel: { u: number; v: number };
}

export const TRIAL_SETTINGS: CameraSettings = Object.freeze({ sensorScale: 1, projectionModel: "v2" });

/** mulberry32: small, fast and the same everywhere. */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function anchorTrials(count: number, seed = 1): AnchorTrial[] {
  const rnd = seededRandom(seed);
  const between = (lo: number, hi: number) => lo + (hi - lo) * rnd();
  const out: AnchorTrial[] = [];
  while (out.length < count) {
    const row = CAMERA_DATABASE[Math.floor(rnd() * CAMERA_DATABASE.length)]!;
    const cropped = rnd() < 0.5;
    const truth: ExifData = {
      camera_model: row.match[0]!,
      focal_length: row.defaultFocalLength,
      image_width: 4000,
      image_height: 3000,
      lat: between(-60, 60),
      lon: between(-180, 180),
      altitude_absolute: null,
      altitude_relative: between(30, 300),
      gimbal_yaw: between(-180, 180),
      gimbal_pitch: between(-90, -5),
      flight_yaw: null,
      crop_left: cropped ? between(0, 0.2) : null,
      crop_top: cropped ? between(0, 0.2) : null,
      crop_right: cropped ? between(0.8, 1) : null,
      crop_bottom: cropped ? between(0.8, 1) : null,
      crop_angle: cropped ? between(-15, 15) : null,
      has_crop: cropped,
      source_crop: null,
      date_time_original: null,
      file_size: null,
      xmp_rating: null,
      gps_source: "exif",
    };
    const cam = deriveCamera(cameraFromExif(truth, TRIAL_SETTINGS))!;
    let hit: { u: number; v: number; g: LatLon } | null = null;
    for (let i = 0; i < 50 && !hit; i++) {
      const u = between(0, 4000);
      const v = between(0, 3000);
      const g = unprojectPoint(cam, u, v);
      if (typeof g === "object") hit = { u, v, g };
    }
    const yawError = between(-20, 20);
    const pitchError = between(-8, 8);
    const withFlight = rnd() < 0.5;
    const flightError = between(-20, 20);
    if (!hit) continue;
    const yaw = truth.gimbal_yaw!;
    const pitch = truth.gimbal_pitch!;
    const exif: ExifData = {
      ...truth,
      gimbal_yaw: wrapAngle(yaw + yawError),
      gimbal_pitch: pitch + pitchError,
      flight_yaw: withFlight ? wrapAngle(yaw + flightError) : null,
    };
    out.push({
      index: out.length,
      exif,
      reading: cameraFromExif(exif, TRIAL_SETTINGS),
      truth: { yawDeg: yaw, pitchDeg: pitch },
      anchor: hit.g,
      pixel: { u: hit.u, v: hit.v },
    });
  }
  return out;
}

/** More than 1° of heading or pitch from the true pose. */
export function isWrongPose(truth: { yawDeg: number; pitchDeg: number }, yawDeg: number, pitchDeg: number): boolean {
  return Math.abs(wrapAngle(yawDeg - truth.yawDeg)) > 1 || Math.abs(pitchDeg - truth.pitchDeg) > 1;
}
