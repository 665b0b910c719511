// The distance and duration texts every view shows.

export type Units = "metric" | "imperial";

const FEET_PER_METRE = 3.28084;
const METRES_PER_MILE = 1609.344;

/** Half away from zero, as every shown figure rounds. */
export function roundHalfAway(x: number): number {
  return Math.sign(x) * Math.round(Math.abs(x));
}

export function formatDistance(metres: number, units: Units): string {
  if (units === "imperial") {
    const feet = roundHalfAway(metres * FEET_PER_METRE);
    if (feet < 1000) return `${feet}ft`;
    return `${(metres / METRES_PER_MILE).toFixed(1)}mi`;
  }
  if (metres < 1000) return `${roundHalfAway(metres)}m`;
  return `${(metres / 1000).toFixed(1)}km`;
}

/** A label's distance: with the km switch, metric distances from 1 km on in km to the nearest 50 m. */
export function formatLabelDistance(metres: number, units: Units, metricKm: boolean): string {
  if (units === "imperial") return formatDistance(metres, units);
  if (!metricKm || metres < 1000) return `${roundHalfAway(metres)}m`;
  const rounded = roundHalfAway(metres / 50) * 50;
  return `${String(Number((rounded / 1000).toFixed(2)))}km`;
}

export function formatDuration(seconds: number): string {
  const minutes = Math.max(1, roundHalfAway(seconds / 60));
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}`;
}
