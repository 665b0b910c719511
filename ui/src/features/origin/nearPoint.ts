// The point a folder's address is looked for near: the middle of the photos'
// positions, leaving out the few taken far from the rest.
import { haversineKm, type LatLon } from "../camera";
import { isValidPosition } from "../positioning";
import { medianPoint } from "./median";

const OUTLIER_KM = 50;

export function nearPoint(positions: ReadonlyArray<LatLon | null | undefined>): LatLon | null {
  const valid = positions.filter((p): p is LatLon => !!p && isValidPosition(p.lat, p.lon));
  if (valid.length === 0) return null;
  const centre = medianPoint(valid);
  const close = valid.filter((p) => haversineKm(centre.lat, centre.lon, p.lat, p.lon) <= OUTLIER_KM);
  return medianPoint(close.length * 2 > valid.length ? close : valid);
}
