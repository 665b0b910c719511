// Angles and distances shared by the interface's geometry. The conversion
// factors and the order of operations follow the native geometry so that both
// sides put a point on the same pixel.

export const RAD_PER_DEG = 0.017453292519943295;
export const DEG_PER_RAD = 57.29577951308232;
/** The flat local frame's metres per degree of latitude. */
export const METRES_PER_DEGREE = 111320;
const EARTH_RADIUS_KM = 6371;

export const toRad = (deg: number): number => deg * RAD_PER_DEG;
export const toDeg = (rad: number): number => rad * DEG_PER_RAD;

/** Into [-180, 180); `%` keeps the dividend's sign, hence the double remainder. */
export function wrapAngle(a: number): number {
  return ((((a % 360) + 540) % 360) - 180);
}

/** Great-circle distance in kilometres. */
export function haversineKm(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const dLat = toRad(lat2 - lat1);
  const dLon = toRad(lon2 - lon1);
  const a =
    Math.sin(dLat / 2) ** 2 + Math.cos(toRad(lat1)) * Math.cos(toRad(lat2)) * Math.sin(dLon / 2) ** 2;
  return 2 * EARTH_RADIUS_KM * Math.atan2(Math.sqrt(a), Math.sqrt(1 - a));
}

/** Metres per degree of latitude and of longitude at a latitude (ellipsoidal series). */
export function degreeLengths(latDeg: number): { lat: number; lon: number } {
  const phi = toRad(latDeg);
  return {
    lat: 111132.92 - 559.82 * Math.cos(2 * phi) + 1.175 * Math.cos(4 * phi),
    lon: 111412.84 * Math.cos(phi) - 93.5 * Math.cos(3 * phi),
  };
}

/** Horizontal metres with the degree lengths at lat1; longitudes are not wrapped. */
export function flatDistance(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const m = degreeLengths(lat1);
  const dn = (lat2 - lat1) * m.lat;
  const de = (lon2 - lon1) * m.lon;
  return Math.sqrt(dn * dn + de * de);
}

/** Initial great-circle bearing in [0, 360). */
export function initialBearing(lat1: number, lon1: number, lat2: number, lon2: number): number {
  const p1 = toRad(lat1);
  const p2 = toRad(lat2);
  const dl = toRad(lon2 - lon1);
  const b = Math.atan2(
    Math.sin(dl) * Math.cos(p2),
    Math.cos(p1) * Math.sin(p2) - Math.sin(p1) * Math.cos(p2) * Math.cos(dl),
  );
  return (toDeg(b) + 360) % 360;
}

export interface Enu {
  east: number;
  north: number;
  up: number;
}

/**
 * East, north and up metres of a point from an origin in the flat local frame
 * (longitude difference wrapped, the origin's latitude for the longitude scale).
 */
export function localOffset(
  origin: { lat: number; lon: number; altitude: number },
  lat: number,
  lon: number,
  altitude = 0,
): Enu {
  return {
    east: wrapAngle(lon - origin.lon) * Math.cos(toRad(origin.lat)) * METRES_PER_DEGREE,
    north: (lat - origin.lat) * METRES_PER_DEGREE,
    up: altitude - origin.altitude,
  };
}
