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
  const rounded = roundHalfAway(metres);
  if (rounded < 1000) return `${rounded}m`;
  return `${(metres / 1000).toFixed(1)}km`;
}

/**
 * A label's distance, as the export writes it: imperial as above (a mile
 * figure exactly halfway between tenths goes to the even tenth); metric with
 * the km switch in km with up to 2 decimals once the distance to the nearest
 * 50 m reaches 1 km; otherwise whole metres.
 */
export function formatLabelDistance(metres: number, units: Units, metricKm: boolean): string {
  if (units === "imperial") {
    const feet = roundHalfAway(metres * FEET_PER_METRE);
    if (feet < 1000) return `${feet}ft`;
    const miles = metres / METRES_PER_MILE;
    // Only an odd multiple of 0.25 is an exact tie at one decimal; toFixed
    // would take the larger tenth where the export takes the even one.
    const quarters = Math.abs(miles) * 4;
    if (Number.isInteger(quarters) && quarters % 4 === 1) return `${miles < 0 ? "-" : ""}${Math.floor(quarters / 4)}.2mi`;
    return `${miles.toFixed(1)}mi`;
  }
  if (metricKm) {
    const rounded = roundHalfAway(metres / 50) * 50;
    if (rounded >= 1000) return `${String(Number((rounded / 1000).toFixed(2)))}km`;
  }
  return `${roundHalfAway(metres)}m`;
}

export function formatDuration(seconds: number): string {
  const minutes = Math.max(1, roundHalfAway(seconds / 60));
  if (minutes < 60) return `${minutes} min`;
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, "0")}`;
}
