// Bringing a profile's places into the folder's list: which places a profile
// brings, what "Replace" and "Add" do to the list, which places a photo
// switches on, and the photo states afterwards. Pure; the flow runs it.
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { ProjectPlace } from "../../state/project";
import type { Favorite } from "../../state/favorites";
import { withoutPois } from "../sidecars";
import type { ProfilePlace } from "./checks";
import { placeKey } from "./places";

export type MergeChoice = "replace" | "add" | "keep";

/** A place the profile brings, with its key. */
export interface IncomingPlace extends ProfilePlace {
  key: string;
  addedAt: number;
}

/**
 * The profile's starred places found here, then its own places not among
 * them; `missing` counts starred keys this computer does not have.
 */
export function profilePlacesOf(
  favoriteKeys: readonly string[] | undefined,
  pois: readonly ProfilePlace[] | undefined,
  favorites: readonly Favorite[],
): { places: IncomingPlace[]; missing: number } {
  const byKey = new Map(favorites.map((f) => [f.key, f]));
  const out: IncomingPlace[] = [];
  const seen = new Set<string>();
  let missing = 0;
  for (const key of favoriteKeys ?? []) {
    if (seen.has(key)) continue;
    const f = byKey.get(key);
    if (!f) {
      missing++;
      continue;
    }
    seen.add(key);
    const p: IncomingPlace = { key, name: f.name, lat: f.lat, lon: f.lon, address: f.address, addedAt: 0 };
    if (f.customName !== undefined) p.customName = f.customName;
    if (f.placeId !== undefined) p.placeId = f.placeId;
    if (f.categoryId !== undefined) p.categoryId = f.categoryId;
    out.push(p);
  }
  for (const poi of pois ?? []) {
    const key = placeKey(poi);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({ ...poi, key, addedAt: 0 });
  }
  return { places: out, missing };
}

export interface MergePlan {
  places: ProjectPlace[];
  removed: string[];
  /** Earlier profile places the new one also has, with their new texts. */
  kept: Map<string, ProjectPlace>;
  added: string[];
}

/** A new place id: "poi-", the time, "-" and 4 base-36 characters. */
export function newPlaceId(now: number, random: () => number): string {
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(random() * 36).toString(36);
  return `poi-${now}-${tail}`;
}

function withTexts(p: ProjectPlace, from: IncomingPlace): ProjectPlace {
  const next: ProjectPlace = { ...p, name: from.name, address: from.address };
  for (const k of ["customName", "categoryId"] as const) {
    if (from[k] === undefined) delete next[k];
    else next[k] = from[k];
  }
  return next;
}

/** "Replace" drops the earlier profile's places the new one lacks; both add what the folder lacks. */
export function planMerge(
  folder: readonly ProjectPlace[],
  incoming: readonly IncomingPlace[],
  choice: "replace" | "add",
  now: number,
  random: () => number,
): MergePlan {
  const wanted = new Map(incoming.map((p) => [p.key, p]));
  const removed: string[] = [];
  const kept = new Map<string, ProjectPlace>();
  const places: ProjectPlace[] = [];
  for (const p of folder) {
    if (choice === "replace" && p.fromProfile) {
      const from = wanted.get(placeKey(p));
      if (!from) {
        removed.push(p.id);
        continue;
      }
      const next = withTexts(p, from);
      kept.set(p.id, next);
      places.push(next);
      continue;
    }
    places.push(p);
  }
  const have = new Set(folder.map(placeKey));
  const added: string[] = [];
  for (const p of incoming) {
    if (have.has(p.key)) continue;
    have.add(p.key);
    const id = newPlaceId(now, random);
    const place: ProjectPlace = { id, name: p.name, lat: p.lat, lon: p.lon, address: p.address, fromProfile: true };
    if (p.customName !== undefined) place.customName = p.customName;
    if (p.placeId !== undefined) place.placeId = p.placeId;
    if (p.categoryId !== undefined) place.categoryId = p.categoryId;
    places.push(place);
    added.push(id);
  }
  return { places, removed, kept, added };
}

/** Places of `candidates` the projection shows within their category's reach. */
export function switchedOn(
  projected: readonly ProjectedPoi[],
  candidates: ReadonlySet<string>,
  places: ReadonlyMap<string, ProjectPlace>,
  reach: (categoryId: string | undefined) => number,
): string[] {
  return projected
    .filter((p) => candidates.has(p.id) && p.visible && p.distance <= reach(places.get(p.id)?.categoryId))
    .map((p) => p.id);
}

/**
 * One photo after the merge: removed places gone, newly switched-on ones
 * enabled, and the new projection when there is one (flight-data mode keeps
 * earlier entries of places outside the new list).
 */
export function mergedPhotoState(
  s: PhotoEditState,
  removed: ReadonlySet<string>,
  on: readonly string[],
  projection: readonly ProjectedPoi[] | undefined,
  listIds: ReadonlySet<string>,
  flightData: boolean,
): PhotoEditState {
  let next = withoutPois(s, removed);
  if (on.length > 0) {
    const enabled = new Set(next.enabledPoiIds ?? []);
    const add = on.filter((id) => !enabled.has(id));
    if (add.length > 0) next = { ...next, enabledPoiIds: [...(next.enabledPoiIds ?? []), ...add] };
  }
  if (projection) {
    const earlier = flightData ? (next.projectedPois ?? []).filter((p) => !listIds.has(p.id)) : [];
    next = { ...next, projectedPois: [...projection, ...earlier] };
  }
  return next;
}
