// The Profile tab's and the save dialog's texts and orderings.
import type { ProfileBoundaryStyle, ProfileDistance } from "./checks";
import { MAX_PROFILE_PLACES } from "./checks";
import { MAX_PROFILES, type Profile } from "./profileRecord";

export const EMPTY_CUSTOM = "No custom presets yet.";
export const EMPTY_CUSTOM_HINT = 'Style your labels and click "Save preset".';
export const SAVE_PRESET = "Save preset";
export const MAX_REACHED = "Max profiles reached";
export const SAVE_TOOLTIP = "Save current style as preset";
export const MAX_TOOLTIP = `Maximum ${MAX_PROFILES} profiles`;
export const APPLY_TOOLTIP = "Apply profile";
export const UPDATE_TOOLTIP = "Update with current settings";
export const UPDATE_TEXT =
  "Overwrite this profile with current settings? Selected items replace what's stored, except those marked (kept); unchecked items are kept.";
export const EXPORT_TOOLTIP = "Export this profile (with its logo, font & POIs) to a .zip";
export const NO_FAVORITES = "No favorites yet — star POIs to reuse them.";
export const NONE_NEARBY = "No favorites near this shoot.";
export const SHOW_ALL = "+ Show all favorites";
export const SHOW_NEARBY = "− Show nearby only";
export const REPLACE_NOTE =
  "Places both profiles have keep their positions and are switched on again in every photo that shows them within their category's search radius.";

/** The custom list shows a search field above this many profiles. */
export const SEARCH_ABOVE = 6;

export const customLabel = (n: number) => (n > 0 ? `Custom (${n})` : "Custom");
export const searchPlaceholder = (n: number) => `Search ${n} profiles...`;
export const noMatchText = (search: string) => `No profiles match "${search.trim()}".`;
export const deleteTooltip = (name: string) => `${name} (right-click to delete)`;
export const deleteQuestion = (name: string) => `Are you sure you want to delete "${name}"?`;

export function mergeQuestion(count: number): string {
  return `This folder already has ${count} POI${count === 1 ? "" : "s"}. Replace the ones another profile added with this profile's, add this profile's on top, or keep only the current ones? POIs you added yourself are kept either way.`;
}

/** Letters compared without regard to case or accents. */
export function foldName(s: string): string {
  return s.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

export function sortProfiles(list: readonly Profile[]): Profile[] {
  return [...list].sort((a, b) => {
    const x = foldName(a.name);
    const y = foldName(b.name);
    return x < y ? -1 : x > y ? 1 : 0;
  });
}

/** Names that contain the trimmed search text, in any case. */
export function filterProfiles(list: readonly Profile[], search: string): Profile[] {
  const q = search.trim().toLowerCase();
  return q === "" ? [...list] : list.filter((p) => p.name.toLowerCase().includes(q));
}

// ---- "WHAT TO SAVE" values ----------------------------------------------------------

const plural = (n: number) => `${n} POI${n === 1 ? "" : "s"}`;

/** The current value, else the stored one marked "(kept)", else "None". */
export function keptValue(current: string | null, stored: string | null): string {
  if (current !== null) return current;
  return stored !== null ? `${stored} (kept)` : "None";
}

export function boundaryValue(b: ProfileBoundaryStyle): string {
  return `${b.stroke.color}, ${b.stroke.width}px`;
}

export function distanceValue(d: ProfileDistance): string {
  const measure = d.distanceMeasure === "straight" ? "Straight line" : "Route distance";
  const display = d.distanceDisplay === "driveTime" ? "Drive time" : d.distanceDisplay === "walkTime" ? "Walk time" : "Distance";
  return `${measure}, ${display}`;
}

export function poisValue(now: { count: number; total: number; cannotKeep: number }, storedCount: number | null): string {
  let text: string;
  if (now.count > 0) text = now.total > MAX_PROFILE_PLACES ? `${MAX_PROFILE_PLACES} of ${now.total} POIs` : plural(now.count);
  else text = storedCount ? `${plural(storedCount)} (kept)` : "None";
  return now.cannotKeep > 0 ? `${text} (${now.cannotKeep} cannot be kept)` : text;
}

/** The font row: its name, the saved name marked as missing here, or that it is missing. */
export function fontValue(listedName: string | null, savedName: string | undefined): string {
  if (listedName !== null) return listedName;
  return savedName ? `${savedName} (not on this computer)` : "Not on this computer";
}
