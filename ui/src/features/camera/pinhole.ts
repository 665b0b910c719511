// The pinhole camera: a camera in the flat east-north-up frame over a ground
// plane at altitude 0, seen through the displayed (cropped and turned) frame.
import { localOffset, toDeg, toRad, wrapAngle, METRES_PER_DEGREE } from "./geodesy";

/** What a photo's metadata says about its camera; null where it says nothing. */
export interface CameraDescription {
  lat: number | null;
  lon: number | null;
  altitudeRel: number | null;
  altitudeAbs: number | null;
  altitude?: number | null;
  gimbalYaw: number | null;
  gimbalPitch: number | null;
  flightYaw: number | null;
  focalLength: number | null;
  sensorWidth: number | null;
  sensorHeight: number | null;
  imageWidth: number | null;
  imageHeight: number | null;
  cropLeft: number | null;
  cropTop: number | null;
  cropRight: number | null;
  cropBottom: number | null;
  cropAngle: number | null;
}

export interface DeriveOptions {
  /** Degrees added to the horizontal field of view (the vertical one in proportion). */
  fovAdjust?: number;
  baseYawOffsetDeg?: number;
  yawOffsetUser?: number;
  pitchOffsetUser?: number;
  horizontalAdjust?: number;
  verticalAdjust?: number;
}

export interface Camera {
  lat: number;
  lon: number;
  altitude: number;
  yawDeg: number;
  pitchDeg: number;
  /** Focal lengths in pixels of the displayed frame. */
  fPxH: number;
  fPxV: number;
  /** Principal point, pixels of the displayed frame. */
  cx: number;
  cy: number;
  imageWidth: number;
  imageHeight: number;
  /** Degrees; 0 when the frame is not turned. */
  cropAngle: number;
}

export interface LatLon {
  lat: number;
  lon: number;
}

const MIN_DEPTH = 1e-9;
const MIN_DOWNWARD = 1e-6;
const MIN_DEPRESSION_DEG = 2;
const MAX_GROUND_RANGE_M = 20000;

const usable = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v) && v !== 0;
const known = (v: number | null | undefined): v is number => typeof v === "number" && Number.isFinite(v);
/** NaN-proof floor: a NaN edge still gives the floor. */
const atLeast = (floor: number, v: number): number => (v >= floor ? v : floor);

export function deriveCamera(d: CameraDescription, o: DeriveOptions = {}, position?: LatLon | null): Camera | null {
  const lat = position ? position.lat : d.lat;
  const lon = position ? position.lon : d.lon;
  const sensorWidth = d.sensorWidth;
  const sensorHeight = usable(d.sensorHeight) ? d.sensorHeight : usable(sensorWidth) ? 0.75 * sensorWidth : null;
  if (!known(lat) || !known(lon)) return null;
  if (!usable(d.focalLength) || !usable(sensorWidth) || !usable(sensorHeight)) return null;
  if (!usable(d.imageWidth) || !usable(d.imageHeight)) return null;
  if (!known(d.gimbalYaw) || !known(d.gimbalPitch)) return null;

  const altitude = known(d.altitudeRel)
    ? d.altitudeRel
    : known(d.altitudeAbs)
      ? d.altitudeAbs
      : known(d.altitude)
        ? d.altitude
        : 80;

  const left = d.cropLeft ?? 0;
  const right = d.cropRight ?? 1;
  const top = d.cropTop ?? 0;
  const bottom = d.cropBottom ?? 1;
  const across = atLeast(1e-6, right - left);
  const down = atLeast(1e-6, bottom - top);

  const fovAdjust = o.fovAdjust ?? 0;
  const hfov = toDeg(2 * Math.atan(sensorWidth / (2 * d.focalLength))) + fovAdjust;
  const vfov = toDeg(2 * Math.atan(sensorHeight / (2 * d.focalLength))) + (fovAdjust * sensorHeight) / sensorWidth;

  // The photo is the cropped picture: the focal length grows by the inverse
  // crop fraction and the principal point follows the crop's centre.
  return {
    lat,
    lon,
    altitude,
    yawDeg: d.gimbalYaw + (o.baseYawOffsetDeg ?? 0) + (o.yawOffsetUser ?? 0) - (o.horizontalAdjust ?? 0),
    pitchDeg: d.gimbalPitch + (o.pitchOffsetUser ?? 0) - (o.verticalAdjust ?? 0),
    fPxH: (0.5 * (d.imageWidth / across)) / Math.tan(toRad(hfov) / 2),
    fPxV: (0.5 * (d.imageHeight / down)) / Math.tan(toRad(vfov) / 2),
    cx: ((0.5 - left) / across) * d.imageWidth,
    cy: ((0.5 - top) / down) * d.imageHeight,
    imageWidth: d.imageWidth,
    imageHeight: d.imageHeight,
    cropAngle: d.cropAngle ?? 0,
  };
}

export interface Vec3 {
  e: number;
  n: number;
  u: number;
}

export interface Axes {
  forward: Vec3;
  right: Vec3;
  up: Vec3;
}

export const dot = (a: Vec3, b: Vec3): number => a.e * b.e + a.n * b.n + a.u * b.u;
export const norm = (a: Vec3): number => Math.sqrt(dot(a, a));

export function cameraAxes(yawDeg: number, pitchDeg: number): Axes {
  const sy = Math.sin(toRad(yawDeg));
  const cy = Math.cos(toRad(yawDeg));
  const sp = Math.sin(toRad(pitchDeg));
  const cp = Math.cos(toRad(pitchDeg));
  return {
    forward: { e: sy * cp, n: cy * cp, u: sp },
    right: { e: cy, n: -sy, u: 0 },
    up: { e: -sp * sy, n: -sp * cy, u: cp },
  };
}

/** Turns (x, y) by `angleDeg` about the frame centre. */
export function rotateAboutCentre(cam: Camera, angleDeg: number, x: number, y: number): [number, number] {
  const hw = cam.imageWidth / 2;
  const hh = cam.imageHeight / 2;
  const dx = x - hw;
  const dy = y - hh;
  const c = Math.cos(toRad(angleDeg));
  const s = Math.sin(toRad(angleDeg));
  return [hw + c * dx - s * dy, hh + s * dx + c * dy];
}

/** A frame pixel on the image plane at depth 1, the frame's turn undone. */
export interface PlanePoint {
  a: number;
  b: number;
  n: number;
}

export function planePoint(cam: Camera, x: number, y: number): PlanePoint {
  if (cam.cropAngle !== 0) [x, y] = rotateAboutCentre(cam, cam.cropAngle, x, y);
  const a = (x - cam.cx) / cam.fPxH;
  const b = (cam.cy - y) / cam.fPxV;
  return { a, b, n: Math.sqrt(a * a + b * b + 1) };
}

/** The unit world direction of a plane point. */
export function ray(ax: Axes, p: PlanePoint): Vec3 {
  return {
    e: (ax.forward.e + p.a * ax.right.e + p.b * ax.up.e) / p.n,
    n: (ax.forward.n + p.a * ax.right.n + p.b * ax.up.n) / p.n,
    u: (ax.forward.u + p.a * ax.right.u + p.b * ax.up.u) / p.n,
  };
}

export interface ProjectedPoint {
  x: number;
  y: number;
  visible: boolean;
  /** Horizontal metres from the camera. */
  distance: number;
  /** Degrees in [0, 360). */
  bearing: number;
}

/** Null behind the camera or when the pixel is not a number. */
export function projectPoint(cam: Camera, lat: number, lon: number, altitude = 0): ProjectedPoint | null {
  const o = localOffset(cam, lat, lon, altitude);
  const v: Vec3 = { e: o.east, n: o.north, u: o.up };
  const ax = cameraAxes(cam.yawDeg, cam.pitchDeg);
  const depth = dot(ax.forward, v);
  if (!(depth > MIN_DEPTH)) return null;
  let x = cam.cx + (cam.fPxH * dot(ax.right, v)) / depth;
  let y = cam.cy - (cam.fPxV * dot(ax.up, v)) / depth;
  if (cam.cropAngle !== 0) [x, y] = rotateAboutCentre(cam, -cam.cropAngle, x, y);
  if (!Number.isFinite(x) || !Number.isFinite(y)) return null;
  return {
    x,
    y,
    visible: x >= 0 && x <= cam.imageWidth && y >= 0 && y <= cam.imageHeight,
    distance: Math.sqrt(v.e * v.e + v.n * v.n),
    bearing: (toDeg(Math.atan2(v.e, v.n)) + 360) % 360,
  };
}

/**
 * The ground point under a pixel; "horizon" when the ray does not go down,
 * "grazing" when it goes down by less than 2 degrees or lands beyond 20 km.
 */
export function unprojectPoint(cam: Camera, x: number, y: number): LatLon | "horizon" | "grazing" {
  if (!Number.isFinite(x) || !Number.isFinite(y)) return "horizon";
  const w = ray(cameraAxes(cam.yawDeg, cam.pitchDeg), planePoint(cam, x, y));
  if (!(w.u < -MIN_DOWNWARD)) return "horizon";
  if (toDeg(Math.asin(-w.u)) < MIN_DEPRESSION_DEG) return "grazing";
  const s = cam.altitude / -w.u;
  const e = w.e * s;
  const n = w.n * s;
  if (Math.sqrt(e * e + n * n) > MAX_GROUND_RANGE_M) return "grazing";
  const lat = cam.lat + n / METRES_PER_DEGREE;
  const lon = wrapAngle(cam.lon + e / (Math.cos(toRad(cam.lat)) * METRES_PER_DEGREE));
  // A camera at a pole or below the ground has no point to answer.
  if (!Number.isFinite(lat) || !Number.isFinite(lon)) return "horizon";
  return { lat, lon };
}

/** The image row of the horizon at column x of the displayed frame. */
export function horizonY(cam: Camera, x = cam.imageWidth / 2): number {
  const y = cam.cy + cam.fPxV * Math.tan(toRad(cam.pitchDeg));
  if (cam.cropAngle === 0) return y;
  const a = toRad(cam.cropAngle);
  const hw = cam.imageWidth / 2;
  const hh = cam.imageHeight / 2;
  return hh + (y - hh - (x - hw) * Math.sin(a)) / Math.cos(a);
}
