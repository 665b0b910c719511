// The starred places the save dialog offers: which are near this shoot
// (visible in the photo and within their starred reach), and which are
// ticked when the dialog opens.
import { formatDistance, type Units } from "../../domain/formats";
import type { Favorite } from "../../state/favorites";
import type { StarredRow } from "./session";

/** Starred places count within 2500 m of the shoot; landmarks within their own search radius. */
export const STARRED_REACH_M = 2500;
export const LANDMARK_REACH_M = 35000;

export function starredReachOf(categoryId: string | undefined): number {
  return categoryId === "landmarks" ? LANDMARK_REACH_M : STARRED_REACH_M;
}

export function starredNote(units: Units): string {
  return `Starred places count within ${formatDistance(STARRED_REACH_M, units)} (landmarks: their own range).`;
}

/** One row per starred place; `distances` holds those the photo shows, by place key. */
export function starredRows(favorites: readonly Favorite[], distances: ReadonlyMap<string, number>, units: Units): StarredRow[] {
  return favorites.map((f) => {
    const d = distances.get(f.key);
    return {
      key: f.key,
      name: f.customName || f.name,
      distanceText: d === undefined ? null : formatDistance(d, units),
      near: d !== undefined && d <= starredReachOf(f.categoryId),
    };
  });
}

/** Ticked at opening: the near ones, those the profile being updated names, those switched on in a photo. */
export function initialTicks(rows: readonly StarredRow[], stored: readonly string[] | undefined, enabled: ReadonlySet<string>) {
  const keep = new Set(stored ?? []);
  const ticked = new Set(rows.filter((r) => r.near || keep.has(r.key) || enabled.has(r.key)).map((r) => r.key));
  // A ticked place out of range would be hidden: then every place shows.
  return { ticked, showAll: rows.some((r) => !r.near && ticked.has(r.key)) };
}
