// Where a shoot was looking: the photos taken straight down mark the ground
// below them; otherwise the view lines of the oblique photos are crossed by
// least squares in a flat east-north frame around the shoot's centre.
import { flatDistance, METRES_PER_DEGREE, toRad, wrapAngle, type LatLon } from "../camera";
import { isValidPosition } from "../positioning";
import { medianPoint } from "./median";
import type { Shot } from "./shot";

export type ShootEstimate =
  | { kind: "one"; lat: number; lon: number; from: "top"; topShots: number }
  | { kind: "one"; lat: number; lon: number; from: "crossing"; maxMissM: number; shotsUsed: number; shotsTotal: number }
  | { kind: "spread"; spreadM: number }
  | { kind: "none"; reason: "no-shots" | "no-crossing" };

export const SPREAD_LIMIT_M = 1000;
const TOP_DOWN_PITCH = -80;
const MIN_DOWN_DEG = 2;
const GROUND_CAP_M = 400;
const MIN_ANGLE_DEG = 15;
const MIN_DET = 1e-9;
const ALONG_MIN_M = 30;
const ALONG_MAX_M = 800;
const MISS_MAX_M = 100;
const MIN_SHOTS = 3;

const finite = (v: number) => Number.isFinite(v);

function metresToDegrees(from: LatLon, east: number, north: number): LatLon {
  return {
    lat: from.lat + north / METRES_PER_DEGREE,
    lon: wrapAngle(from.lon + east / (METRES_PER_DEGREE * Math.cos(toRad(from.lat)))),
  };
}

/** Where one shot's view meets the ground, at most 400 m out; 400 m along the heading when it looks too flat. */
export function groundPoint(s: Shot): LatLon {
  const yaw = toRad(s.yawDeg);
  const pitch = toRad(s.pitchDeg);
  let range = GROUND_CAP_M;
  if (s.altitude > 0 && s.pitchDeg <= -MIN_DOWN_DEG) {
    // Horizontal run of the view line down to the ground.
    const hit = (s.altitude / -Math.sin(pitch)) * Math.cos(pitch);
    range = Math.min(hit, GROUND_CAP_M);
  }
  return metresToDegrees(s, Math.sin(yaw) * range, Math.cos(yaw) * range);
}

interface Line {
  e: number;
  n: number;
  de: number;
  dn: number;
}

type Crossing = { ok: true; e: number; n: number; along: number[]; miss: number[] } | { ok: false };

/** The acute angle between two lines' directions, in degrees. */
function lineAngle(a: Line, b: Line): number {
  const c = Math.min(1, Math.abs(a.de * b.de + a.dn * b.dn));
  return (Math.acos(c) * 180) / Math.PI;
}

function widestAngle(lines: readonly Line[]): number {
  let best = 0;
  for (let i = 0; i < lines.length; i++)
    for (let j = i + 1; j < lines.length; j++) best = Math.max(best, lineAngle(lines[i]!, lines[j]!));
  return best;
}

/** The point nearest every line (least squares), with each line's along and miss. */
function cross(lines: readonly Line[]): Crossing {
  if (widestAngle(lines) < MIN_ANGLE_DEG) return { ok: false };
  let a = 0, b = 0, d = 0, x = 0, y = 0;
  for (const l of lines) {
    // I - d dᵀ = [[1 - de², -de dn], [-de dn, 1 - dn²]]
    const m00 = 1 - l.de * l.de;
    const m01 = -l.de * l.dn;
    const m11 = 1 - l.dn * l.dn;
    a += m00;
    b += m01;
    d += m11;
    x += m00 * l.e + m01 * l.n;
    y += m01 * l.e + m11 * l.n;
  }
  const det = a * d - b * b;
  if (!(Math.abs(det) > MIN_DET)) return { ok: false };
  const e = (d * x - b * y) / det;
  const n = (a * y - b * x) / det;
  const along = lines.map((l) => (e - l.e) * l.de + (n - l.n) * l.dn);
  const miss = lines.map((l) => Math.abs((e - l.e) * l.dn - (n - l.n) * l.de));
  return { ok: true, e, n, along, miss };
}

const alongOk = (v: number) => v >= ALONG_MIN_M && v <= ALONG_MAX_M;

/** The shot dropped next: the first whose along is out of range, else the first with the largest miss. */
function worst(c: Extract<Crossing, { ok: true }>): number {
  const out = c.along.findIndex((v) => !alongOk(v));
  if (out >= 0) return out;
  let at = 0;
  for (let i = 1; i < c.miss.length; i++) if (c.miss[i]! > c.miss[at]!) at = i;
  return at;
}

export function estimateShootOrigin(all: readonly Shot[], spreadLimitM = SPREAD_LIMIT_M): ShootEstimate {
  const shots = all.filter((s) => isValidPosition(s.lat, s.lon) && finite(s.yawDeg) && finite(s.pitchDeg));
  if (shots.length === 0) return { kind: "none", reason: "no-shots" };

  const centre = medianPoint(shots);
  const spreadM = Math.max(...shots.map((s) => flatDistance(centre.lat, centre.lon, s.lat, s.lon)));
  if (spreadM > spreadLimitM) return { kind: "spread", spreadM };

  const top = shots.filter((s) => s.pitchDeg <= TOP_DOWN_PITCH);
  if (top.length > 0) {
    const p = medianPoint(top.map(groundPoint));
    return { kind: "one", lat: p.lat, lon: p.lon, from: "top", topShots: top.length };
  }

  const kx = METRES_PER_DEGREE * Math.cos(toRad(centre.lat));
  let lines: Line[] = shots.map((s) => ({
    e: wrapAngle(s.lon - centre.lon) * kx,
    n: (s.lat - centre.lat) * METRES_PER_DEGREE,
    de: Math.sin(toRad(s.yawDeg)),
    dn: Math.cos(toRad(s.yawDeg)),
  }));
  while (lines.length >= MIN_SHOTS) {
    const c = cross(lines);
    if (!c.ok) break;
    if (c.along.every(alongOk) && c.miss.every((m) => m <= MISS_MAX_M)) {
      const p = metresToDegrees(centre, c.e, c.n);
      return {
        kind: "one",
        lat: p.lat,
        lon: p.lon,
        from: "crossing",
        maxMissM: Math.max(...c.miss),
        shotsUsed: lines.length,
        shotsTotal: shots.length,
      };
    }
    const drop = worst(c);
    lines = lines.filter((_, i) => i !== drop);
  }
  return { kind: "none", reason: "no-crossing" };
}
