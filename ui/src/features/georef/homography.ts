// The homography from the canvas's pixels to the photo's: canvas pixel to
// longitude and latitude (C), then the ground plane through the camera into
// the displayed frame (G). Row-major 3 × 3 matrices, nine numbers.
import { METRES_PER_DEGREE, toRad, type Camera } from "../camera";
import type { GroundBox } from "./footprint";

export type Mat3 = readonly [number, number, number, number, number, number, number, number, number];

export function multiply(a: Mat3, b: Mat3): Mat3 {
  const m = (r: number, c: number) => a[r * 3]! * b[c]! + a[r * 3 + 1]! * b[3 + c]! + a[r * 3 + 2]! * b[6 + c]!;
  return [m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)];
}

/** Canvas pixel (i, j) to (lon, lat): west to east left to right, north to south top to bottom. */
export function canvasToLonLat(bbox: GroundBox, canvasWidth: number, canvasHeight: number): Mat3 {
  const [west, south, east, north] = bbox;
  return [(east - west) / canvasWidth, 0, west, 0, -(north - south) / canvasHeight, north, 0, 0, 1];
}

/** (lon, lat) on the ground plane to the photo's displayed frame. */
export function lonLatToImage(cam: Camera): Mat3 {
  const lat0 = cam.lat;
  const lon0 = cam.lon;
  const k = METRES_PER_DEGREE * Math.cos(toRad(lat0));
  const metres: Mat3 = [k, 0, -k * lon0, 0, METRES_PER_DEGREE, -METRES_PER_DEGREE * lat0, 0, 0, 1];

  const sy = Math.sin(toRad(cam.yawDeg));
  const cy = Math.cos(toRad(cam.yawDeg));
  const sp = Math.sin(toRad(cam.pitchDeg));
  const cp = Math.cos(toRad(cam.pitchDeg));
  const forward = [sy * cp, cy * cp, sp];
  const right = [cy, -sy, 0];
  const up = [-sp * sy, -sp * cy, cp];
  const row1 = [0, 1, 2].map((i) => cam.fPxH * right[i]! + cam.cx * forward[i]!);
  const row2 = [0, 1, 2].map((i) => -cam.fPxV * up[i]! + cam.cy * forward[i]!);
  // Applied to (east, north, 1): the ground point sits `altitude` below the camera.
  const h = -cam.altitude;
  const camera: Mat3 = [row1[0]!, row1[1]!, h * row1[2]!, row2[0]!, row2[1]!, h * row2[2]!, forward[0]!, forward[1]!, h * forward[2]!];

  // The displayed frame is turned by the crop angle: undo it about the centre.
  const a = toRad(-cam.cropAngle);
  const c = Math.cos(a);
  const s = Math.sin(a);
  const hw = cam.imageWidth / 2;
  const hh = cam.imageHeight / 2;
  const turn: Mat3 = [c, -s, hw - c * hw + s * hh, s, c, hh - s * hw - c * hh, 0, 0, 1];

  return multiply(turn, multiply(camera, metres));
}

export function canvasToImage(cam: Camera, bbox: GroundBox, canvasWidth: number, canvasHeight: number): Mat3 {
  return multiply(lonLatToImage(cam), canvasToLonLat(bbox, canvasWidth, canvasHeight));
}

export const MIN_DIVISOR = 1e-12;

/** A point through the homography; null when the divisor is below 1e-12 (at or behind the camera). */
export function applyHomography(h: Mat3, x: number, y: number): { u: number; v: number } | null {
  const w = h[6] * x + h[7] * y + h[8];
  if (!(w >= MIN_DIVISOR)) return null;
  return { u: (h[0] * x + h[1] * y + h[2]) / w, v: (h[3] * x + h[4] * y + h[5]) / w };
}
