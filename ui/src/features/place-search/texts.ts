// POI Search's words: headings, buttons, hints and the lines built from a
// result or an added place.

export const NEARBY_HEADING = "Nearby places";
export const CALIBRATED_ANCHOR_LINE = "Search places around the calibrated anchor";
export const CALIBRATE_FIRST = "Calibrate first to search nearby places →";
export const ADDRESS_PLACEHOLDER = "Add POI by address...";
export const ADDRESS_NEEDS_POSE = "Calibrate anchor first";
export const SEARCH_NEEDS_ACCOUNT = "Nearby place search needs a signed-in account.";
export const SORT_HINT = "Order of the results below (relevance, distance or name); nothing else changes";
export const ADDED_MARK = "Added";
export const ADD_ONE = "+ Add";
export const ADD_ALL = "Add all";

export const resultsHeading = (n: number) => `Results (${n})`;
export const addTicked = (n: number) => `Add (${n})`;

/** A rating as the row shows it: one decimal and a star. */
export function ratingText(rating: number): string {
  return `${rating.toFixed(1)} ★`;
}

/** The rating's hint: "4.3 stars · 120 reviews". */
export function ratingHint(rating: number, count: number | null): string {
  return `${rating.toFixed(1)} stars · ${count ?? 0} reviews`;
}

/** The address box's outcome line. */
export function addressOutcome(name: string, outcome: "already" | "added" | "added-not-in-frame"): string {
  if (outcome === "already") return `${name} is already on this photo.`;
  if (outcome === "added") return `Added ${name}.`;
  return `Added ${name}. Not in this frame: see POIs in image.`;
}
