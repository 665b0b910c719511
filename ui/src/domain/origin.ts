// Comparing shoot origins: the folder origin is settled from the photos'
// documents by counting equal origins, and a photo whose own origin equals the
// folder's no longer needs its own.
import type { ShootOrigin } from "./photoEdit";

/**
 * Equal kinds and: both "drone"; for "camera" the same lat and lon; for
 * "address" the same lat, lon and placeId (a missing placeId counts as empty).
 * Names, scope and other keys do not matter. Two missing origins are equal.
 */
export function sameOrigin(a: ShootOrigin | null | undefined, b: ShootOrigin | null | undefined): boolean {
  if (!a || !b) return !a && !b;
  if (a.kind !== b.kind) return false;
  switch (a.kind) {
    case "drone":
      return true;
    case "camera":
      return b.kind === "camera" && a.lat === b.lat && a.lon === b.lon;
    case "address":
      return b.kind === "address" && a.lat === b.lat && a.lon === b.lon && (a.placeId ?? "") === (b.placeId ?? "");
    default:
      return false;
  }
}
