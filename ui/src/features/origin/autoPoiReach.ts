// The centre the Auto POI search looks around and how far it looks: from the
// photographed address or the shoot's point when there is one, else from the
// drone; far enough to cover every drone position of the folder and 3.5 km
// more, in steps of 500 m, never beyond 5.5 km.
import { haversineKm, type LatLon } from "../camera";
import { categoryReach } from "../../domain/categories";
import { isUsablePoint } from "../../domain/address";
import type { ShootOrigin } from "../../domain/photoEdit";

/** The centre and what it is ("the address", "the shoot's point" or "the drone" in the Auto POI notes). */
export type AutoPoiCentre = LatLon & { from: "address" | "shoot" | "drone" };

const DEFAULT_REACH_M = 3500;
const BEYOND_M = 3500;
const STEP_M = 500;
const MAX_REACH_M = 5500;

/** Null when Auto POI cannot run: no origin point and no drone position. */
export function autoPoiCentre(origin: ShootOrigin | null | undefined, drone: LatLon | null): AutoPoiCentre | null {
  if (origin?.kind === "address" && isUsablePoint(origin)) return { lat: origin.lat, lon: origin.lon, from: "address" };
  if (origin?.kind === "camera" && isUsablePoint(origin)) return { lat: origin.lat, lon: origin.lon, from: "shoot" };
  return drone ? { lat: drone.lat, lon: drone.lon, from: "drone" } : null;
}

const metres = (a: LatLon, b: LatLon) => haversineKm(a.lat, a.lon, b.lat, b.lon) * 1000;

/** The centre's distance from this photo's drone (0 when the centre is the drone). */
export function droneDistanceM(centre: AutoPoiCentre, drone: LatLon | null): number {
  return centre.from === "drone" || !drone ? 0 : metres(centre, drone);
}

/** The search reach: beyond the farthest drone of the folder, in 500 m steps, capped at 5500 m. */
export function searchReachM(centre: AutoPoiCentre, drone: LatLon | null, folderDrones: readonly LatLon[]): number {
  let far = droneDistanceM(centre, drone);
  for (const d of folderDrones) far = Math.max(far, metres(centre, d));
  if (!(far > 0)) return DEFAULT_REACH_M;
  return Math.min(MAX_REACH_M, Math.ceil((far + BEYOND_M) / STEP_M) * STEP_M);
}

/** A category's reach: parks take the whole search reach, others their tier's reach within it. */
export function categoryReachM(categoryId: string, tier: unknown, searchReach: number): number {
  if (categoryId === "parks") return searchReach;
  return Math.min(categoryReach(categoryId, tier), searchReach);
}
