// Where a photo's distances are measured from. A folder has at most one
// origin, written into every photo's document unless the photo has its own;
// the point a distance starts from follows from that origin, the house pin
// and the drone's own position.
import { flatDistance, type LatLon } from "../camera";
import { isUsablePoint } from "../../domain/address";
import type { Anchor, ShootOrigin } from "../../domain/photoEdit";
import { isValidPosition } from "../positioning";

export type { ShootOrigin } from "../../domain/photoEdit";
export type AddressOrigin = Extract<ShootOrigin, { kind: "address" }>;
export type CameraOrigin = Extract<ShootOrigin, { kind: "camera" }>;

/** The origin without the photo mark: what the folder holds and what compares. */
export function withoutScope(o: ShootOrigin): ShootOrigin {
  const { scope: _scope, ...rest } = o;
  return rest as ShootOrigin;
}

/** The photo's own origin, else the folder's. */
export function effectiveOrigin(
  own: ShootOrigin | null | undefined,
  folder: ShootOrigin | null | undefined,
): ShootOrigin | null {
  return own ?? folder ?? null;
}

/**
 * The point a photo's distances start from: "address", "camera" and "anchor"
 * are points (flat distance to a place); "drone" means the projection's own
 * distance from the camera.
 */
export type DistanceOrigin =
  | { from: "address" | "camera" | "anchor"; lat: number; lon: number }
  | { from: "drone"; lat: number; lon: number; chosen: boolean };

export interface DistanceOriginInput {
  /** The photo's own origin and the folder's; only flight-data mode has them. */
  own?: ShootOrigin | null;
  folder?: ShootOrigin | null;
  anchor?: Pick<Anchor, "lat" | "lon"> | null;
  /** The drone's position from the photo's metadata. */
  drone: LatLon | null;
  flightData: boolean;
}

export function distanceOrigin(i: DistanceOriginInput): DistanceOrigin | null {
  const origin = i.flightData ? effectiveOrigin(i.own, i.folder) : null;
  const drone = i.drone && isValidPosition(i.drone.lat, i.drone.lon) ? i.drone : null;
  if (origin) {
    switch (origin.kind) {
      case "address":
        // An address without a usable point falls through to the house pin, like no origin.
        if (isUsablePoint(origin)) return { from: "address", lat: origin.lat, lon: origin.lon };
        break;
      case "camera":
        return isUsablePoint(origin) ? { from: "camera", lat: origin.lat, lon: origin.lon } : null;
      case "drone":
        return drone ? { from: "drone", lat: drone.lat, lon: drone.lon, chosen: true } : null;
    }
  }
  if (isUsablePoint(i.anchor)) return { from: "anchor", lat: i.anchor.lat, lon: i.anchor.lon };
  if (i.flightData || !drone) return null;
  return { from: "drone", lat: drone.lat, lon: drone.lon, chosen: false };
}

/** A label's distance in metres: flat from a point, the projection's from the drone, none without an origin. */
export function distanceFrom(origin: DistanceOrigin | null, place: LatLon, projected: number): number | null {
  if (!origin) return null;
  if (origin.from === "drone") return projected;
  return flatDistance(origin.lat, origin.lon, place.lat, place.lon);
}

/** Where travel times start: the origin's point, or the drone when the user chose to measure from it. */
export function travelOrigin(origin: DistanceOrigin | null): LatLon | null {
  if (!origin) return null;
  if (origin.from === "drone" && !origin.chosen) return null;
  return { lat: origin.lat, lon: origin.lon };
}
