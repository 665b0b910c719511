// The ground a photo shows, as the warp needs it: a grid of pixels taken to
// the ground, the padded box around those points and the camera, and the
// size of the north-up canvas laid over that box.
import { localOffset, METRES_PER_DEGREE, toRad, unprojectPoint, type Camera, type LatLon } from "../camera";
import { details, failed, type AlignFailure } from "./result";

export const GRID_COLUMNS = 9;
export const GRID_ROWS = 7;
export const MIN_GRID_POINTS = 8;
export const BOX_PADDING = 0.3;
export const MIN_METRES_PER_PIXEL = 0.25;
export const MAX_METRES_PER_PIXEL = 0.6;
export const CANVAS_PIXELS = 3000;
export const MIN_CANVAS = 64;

/** The fraction of the frame at grid index i of n: 0.05 … 0.95. */
export const gridFraction = (i: number, n: number) => 0.05 + (i / (n - 1)) * 0.9;

/** How far from the camera a ground point may lie and still count. */
export const footprintRadius = (altitude: number) => Math.max(300, 6 * altitude);

/** The grid's ground points within the radius, row by row. */
export function footprintPoints(cam: Camera): LatLon[] {
  const radius = footprintRadius(cam.altitude);
  const kept: LatLon[] = [];
  for (let r = 0; r < GRID_ROWS; r++) {
    for (let c = 0; c < GRID_COLUMNS; c++) {
      const g = unprojectPoint(cam, gridFraction(c, GRID_COLUMNS) * cam.imageWidth, gridFraction(r, GRID_ROWS) * cam.imageHeight);
      if (typeof g === "string") continue;
      const o = localOffset(cam, g.lat, g.lon, 0);
      if (Math.hypot(o.east, o.north) <= radius) kept.push(g);
    }
  }
  return kept;
}

/** [west, south, east, north] in degrees. */
export type GroundBox = [number, number, number, number];

export interface Footprint {
  bbox: GroundBox;
  widthM: number;
  heightM: number;
  metresPerPixel: number;
  canvasWidth: number;
  canvasHeight: number;
}

/** The box of the points and the camera, each span padded on both sides. */
export function paddedBox(points: readonly LatLon[], camera: LatLon): GroundBox {
  let west = camera.lon;
  let east = camera.lon;
  let south = camera.lat;
  let north = camera.lat;
  for (const p of points) {
    west = Math.min(west, p.lon);
    east = Math.max(east, p.lon);
    south = Math.min(south, p.lat);
    north = Math.max(north, p.lat);
  }
  const padLon = (east - west) * BOX_PADDING;
  const padLat = (north - south) * BOX_PADDING;
  return [west - padLon, south - padLat, east + padLon, north + padLat];
}

/** The footprint of a camera, or why it cannot be warped. */
export function footprintOf(cam: Camera): Footprint | AlignFailure {
  const points = footprintPoints(cam);
  if (points.length < MIN_GRID_POINTS) return failed("footprint-degenerate", details.gridPoints(points.length));
  const bbox = paddedBox(points, cam);
  const [west, south, east, north] = bbox;
  const widthM = (east - west) * METRES_PER_DEGREE * Math.cos(toRad(cam.lat));
  const heightM = (north - south) * METRES_PER_DEGREE;
  const metresPerPixel = Math.max(MIN_METRES_PER_PIXEL, Math.max(widthM, heightM) / CANVAS_PIXELS);
  if (!(metresPerPixel <= MAX_METRES_PER_PIXEL)) return failed("footprint-degenerate", details.extent(widthM, heightM));
  return {
    bbox,
    widthM,
    heightM,
    metresPerPixel,
    canvasWidth: Math.max(MIN_CANVAS, Math.round(widthM / metresPerPixel)),
    canvasHeight: Math.max(MIN_CANVAS, Math.round(heightM / metresPerPixel)),
  };
}
