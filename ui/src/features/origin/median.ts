// Medians of a folder's positions: the middle value, or the mean of the two
// middle values for an even count.
import type { LatLon } from "../camera";

export function median(values: readonly number[]): number {
  const v = [...values].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 === 1 ? v[m]! : (v[m - 1]! + v[m]!) / 2;
}

/** The median latitude and the median longitude, each on its own. */
export function medianPoint(points: readonly LatLon[]): LatLon {
  return { lat: median(points.map((p) => p.lat)), lon: median(points.map((p) => p.lon)) };
}
