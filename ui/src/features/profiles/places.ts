// Place keys and the places a profile brings along: the folder's places in
// use that are not starred, each cut to what a profile keeps.
import type { PhotoEditState } from "../../domain/photoEdit";
import { checkPlace, MAX_PROFILE_PLACES, type ProfilePlace } from "./checks";

interface Keyed {
  placeId?: unknown;
  lat: number;
  lon: number;
}

/** The provider's id, else "ll:" and the position in 5 decimals. */
export function placeKey(p: Keyed): string {
  if (typeof p.placeId === "string" && p.placeId !== "") return p.placeId;
  return `ll:${p.lat.toFixed(5)},${p.lon.toFixed(5)}`;
}

/** The fields a profile keeps of a place (no id, no marks). */
export function reducePlace(p: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { name: p.name, lat: p.lat, lon: p.lon, address: p.address };
  for (const k of ["customName", "placeId", "categoryId"] as const) if (p[k] !== undefined && p[k] !== null) out[k] = p[k];
  return out;
}

export interface CapturedPlaces {
  /** At most 50, in the folder's order. */
  pois: ProfilePlace[];
  /** Places that would qualify, before the cut at 50. */
  total: number;
  /** Places in use that fail the place check. */
  cannotKeep: number;
}

/**
 * The folder's places switched on in at least one photo and not starred,
 * one per place key.
 */
export function capturePlaces(
  places: readonly (Keyed & Record<string, unknown> & { id: string })[],
  edits: Readonly<Record<string, PhotoEditState>>,
  starredKeys: ReadonlySet<string>,
): CapturedPlaces {
  const used = new Set<string>();
  for (const s of Object.values(edits)) for (const id of s.enabledPoiIds ?? []) used.add(id);
  const seen = new Set<string>();
  const good: ProfilePlace[] = [];
  let cannotKeep = 0;
  for (const p of places) {
    if (!used.has(p.id)) continue;
    const key = placeKey(p);
    if (starredKeys.has(key) || seen.has(key)) continue;
    seen.add(key);
    const kept = checkPlace(reducePlace(p));
    if (kept) good.push(kept);
    else cannotKeep++;
  }
  return { pois: good.slice(0, MAX_PROFILE_PLACES), total: good.length, cannotKeep };
}
