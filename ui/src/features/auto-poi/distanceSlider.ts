// The "Distance from the drone" slider: metres in steps of 100 m, or miles in
// steps of 0.1 mi. The setting is kept in metres on the 100 m grid either way,
// and every mile step lands on its own grid value and reads back as itself.
import { formatDistance, type Units } from "../../domain/formats";

export const METRES_PER_MILE = 1609.344;

export interface SliderScale {
  min: number;
  max: number;
  step: number;
}

export function maxDistanceScale(units: Units): SliderScale {
  return units === "imperial" ? { min: 0.3, max: 2.2, step: 0.1 } : { min: 500, max: 3500, step: 100 };
}

const round1 = (x: number) => Math.round(x * 10) / 10;

/** The slider's position for a stored distance. */
export function sliderValueOf(metres: number, units: Units): number {
  return units === "imperial" ? round1(metres / METRES_PER_MILE) : metres;
}

/** The stored distance for a slider position: on the 100 m grid, 500..3500 m. */
export function metresOfSlider(value: number, units: Units): number {
  const m = units === "imperial" ? value * METRES_PER_MILE : value;
  return Math.min(3500, Math.max(500, Math.round(m / 100) * 100));
}

/** "up to 2.3km", "up to 1.4mi". */
export function maxDistanceText(metres: number, units: Units): string {
  return `up to ${formatDistance(units === "imperial" ? sliderValueOf(metres, units) * METRES_PER_MILE : metres, units)}`;
}
