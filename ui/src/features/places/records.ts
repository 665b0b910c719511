// The project's places and what a photo holds of them: keys, matching, the
// "adjusted" and "in reach" questions, starred reach, and the distance text
// a label shows (straight line, route metres or travel time).
import { originKey, type TravelTime } from "../../api/travelTimes";
import { categoryReach } from "../../domain/categories";
import { formatDistance, formatDuration, formatLabelDistance, type Units } from "../../domain/formats";
import type { PhotoEditState, Point, ProjectedPoi } from "../../domain/photoEdit";
import type { ProjectPlace } from "../../state/project";
import type { TravelData, TravelMode } from "../../state/travelTimes";

export type { ProjectPlace };

/** A place as the operations receive it (a search row, a starred place, a click). */
export interface PlaceInput {
  name: string;
  customName?: string;
  lat: number;
  lon: number;
  address?: string;
  placeId?: string;
  categoryId?: string;
}

/** Places without a category reach this far. */
export const DEFAULT_REACH_M = 10_000;
/** How far a starred place may lie and still count as in frame (landmarks: their own range). */
export const STARRED_REACH_M = 2_500;
/** Two positions closer than this on both axes are the same place. */
export const SAME_SPOT_DEG = 0.0001;

/** Starred places and the removed set are keyed by this. */
export function placeKey(p: { placeId?: string | null; lat: number; lon: number }): string {
  if (p.placeId) return p.placeId;
  return `ll:${p.lat.toFixed(5)},${p.lon.toFixed(5)}`;
}

/** A project place with a provider id matches by id alone; one without, by position. */
export function matchesPlace(project: { placeId?: string | null; lat: number; lon: number }, place: { placeId?: string | null; lat: number; lon: number }): boolean {
  if (project.placeId) return project.placeId === place.placeId;
  return Math.abs(project.lat - place.lat) < SAME_SPOT_DEG && Math.abs(project.lon - place.lon) < SAME_SPOT_DEG;
}

/** The id of a place added by hand or in bulk: time and 4 random base-36 characters. */
export function newPlaceId(nowMs: number, random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(random() * 36).toString(36);
  return `poi-${nowMs}-${tail}`;
}

/** The id Auto POI gives the place it creates from a candidate. */
export function autoPlaceId(candidateId: string): string {
  return `poi-place-${candidateId}`;
}

const sameOffset = (a: Point | undefined, b: Point | undefined) =>
  a === b || (!!a && !!b && a.x === b.x && a.y === b.y);

/** Moved by hand on this photo: its label off its automatic place, or its dot moved. */
export function isAdjusted(state: PhotoEditState | undefined, id: string): boolean {
  if (!state) return false;
  if (state.poiBaseOffsets && Object.hasOwn(state.poiBaseOffsets, id)) return true;
  return !sameOffset(state.poiOffsets?.[id], state.autoLabelOffsets?.[id]);
}

/** Whether the place has offsets that "Reset position" would drop. */
export function hasOffsets(state: PhotoEditState | undefined, id: string): boolean {
  return !!state && [state.poiOffsets, state.poiBaseOffsets].some((m) => !!m && Object.hasOwn(m, id));
}

export type SearchRadius = Readonly<Record<string, unknown>>;

/** How far a place of this category counts as near enough to show. */
export function reachOf(categoryId: string | undefined, searchRadius: SearchRadius): number {
  return categoryId ? categoryReach(categoryId, searchRadius[categoryId]) : DEFAULT_REACH_M;
}

export function inReach(poi: ProjectedPoi | undefined, categoryId: string | undefined, searchRadius: SearchRadius): boolean {
  return !!poi && poi.distance <= reachOf(categoryId, searchRadius);
}

/** How far a starred place may lie from the shot to be offered. */
export function starredReach(categoryId: string | undefined, searchRadius: SearchRadius): number {
  return categoryId === "landmarks" ? categoryReach("landmarks", searchRadius.landmarks) : STARRED_REACH_M;
}

export function starredReachNote(units: Units): string {
  return `Starred places count within ${formatDistance(STARRED_REACH_M, units)} (landmarks: their own range).`;
}

// ---- travel data and the label's distance text ------------------------------------------------

export type { TravelData, TravelMode };

/** The distance settings a label reads: the account's, or the photo profile's. */
export interface DistancePrefs {
  units: Units;
  metricKm: boolean;
  distanceMeasure: "straight" | "route";
  distanceDisplay: "distance" | "driveTime" | "walkTime";
}

export function travelModeOf(p: Pick<DistancePrefs, "distanceMeasure" | "distanceDisplay">): TravelMode | null {
  if (p.distanceDisplay === "driveTime") return "drive";
  if (p.distanceDisplay === "walkTime") return "walk";
  return p.distanceMeasure === "route" ? "drive" : null;
}

export function wantsTravelText(p: Pick<DistancePrefs, "distanceDisplay">): boolean {
  return p.distanceDisplay === "driveTime" || p.distanceDisplay === "walkTime";
}

export function travelEntry(
  travel: TravelData | null,
  mode: TravelMode | null,
  origin: { lat: number; lon: number } | null,
  placeId: string,
): TravelTime | undefined {
  if (!travel || !mode || !origin || travel.mode !== mode) return undefined;
  return travel.times.get(`${originKey(origin)}|${placeId}`);
}

/**
 * A label's distance text: the travel time when one is wanted and known, the
 * route metres for driving routes, else the straight distance from the
 * distance origin (none without one).
 */
export function labelDistanceText(
  placeId: string,
  straight: number | null,
  origin: { lat: number; lon: number } | null,
  travel: TravelData | null,
  prefs: DistancePrefs,
): string | null {
  const mode = travelModeOf(prefs);
  const entry = travelEntry(travel, mode, origin, placeId);
  if (entry && wantsTravelText(prefs)) return `${formatDuration(entry.seconds)} ${mode}`;
  if (entry && prefs.distanceMeasure === "route" && mode === "drive")
    return formatLabelDistance(entry.meters, prefs.units, prefs.metricKm);
  return straight === null ? null : formatLabelDistance(straight, prefs.units, prefs.metricKm);
}

/** A folder's profile distance settings as stored (anything else is ignored). */
export interface ProfileDistance {
  distanceMeasure: "straight" | "route";
  distanceDisplay: "distance" | "driveTime" | "walkTime";
  metricKm: boolean;
}

function isProfileDistance(v: unknown): v is ProfileDistance {
  const d = v as Partial<ProfileDistance> | null;
  return (
    typeof d === "object" && d !== null &&
    (d.distanceMeasure === "straight" || d.distanceMeasure === "route") &&
    (d.distanceDisplay === "distance" || d.distanceDisplay === "driveTime" || d.distanceDisplay === "walkTime") &&
    typeof d.metricKm === "boolean"
  );
}

/** The account's distance settings, replaced by the folder profile's where it has them; units stay the account's. */
export function distancePrefsOf<P extends DistancePrefs>(account: P, profile: unknown): P {
  if (!isProfileDistance(profile)) return account;
  return { ...account, distanceMeasure: profile.distanceMeasure, distanceDisplay: profile.distanceDisplay, metricKm: profile.metricKm };
}
