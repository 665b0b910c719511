// A loopback stand-in for the georeferencing service's "/match". It reads
// the warped view's size from its JPEG and answers pairs on a grid over that
// canvas: each canvas point's ground position from the request's box, turned
// about the camera by an injected yaw error, as a photo taken with that much
// heading error would show it. Scenarios (500, {ok: false}, malformed) go
// through the service's own `set`.
import { LoopbackService } from "./loopback";

const METRES_PER_DEGREE = 111320;
const RAD = Math.PI / 180;

export interface GeorefFakeState {
  /** Degrees the true heading lies clockwise of the photo's gimbal heading. */
  yawErrorDeg: number;
  /** The camera of each request in turn; the last one repeats. */
  cameras: { lat: number; lon: number }[];
  /** Grid columns and rows over the canvas. */
  grid: number;
  /** Answer only this many pairs (null: all). */
  maxPairs: number | null;
  /** Requests answered since the cameras were set (which camera the next one takes). */
  served: number;
}

export const defaultGeorefFake = (): GeorefFakeState => ({ yawErrorDeg: 0, cameras: [], grid: 12, maxPairs: null, served: 0 });

/** Width and height from a JPEG's first start-of-frame segment. */
export function jpegSize(bytes: Uint8Array): { width: number; height: number } | null {
  if (bytes[0] !== 0xff || bytes[1] !== 0xd8) return null;
  let i = 2;
  while (i + 9 < bytes.length) {
    if (bytes[i] !== 0xff) return null;
    const marker = bytes[i + 1]!;
    if (marker === 0xff) {
      i++;
      continue;
    }
    const length = (bytes[i + 2]! << 8) | bytes[i + 3]!;
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) return { height: (bytes[i + 5]! << 8) | bytes[i + 6]!, width: (bytes[i + 7]! << 8) | bytes[i + 8]! };
    i += 2 + length;
  }
  return null;
}

/** A point turned clockwise (as a compass heading) about the camera, in the flat local frame. */
export function turnAbout(camera: { lat: number; lon: number }, lat: number, lon: number, deg: number) {
  const k = METRES_PER_DEGREE * Math.cos(camera.lat * RAD);
  const e = (lon - camera.lon) * k;
  const n = (lat - camera.lat) * METRES_PER_DEGREE;
  const c = Math.cos(deg * RAD);
  const s = Math.sin(deg * RAD);
  return { lat: camera.lat + (-e * s + n * c) / METRES_PER_DEGREE, lon: camera.lon + (e * c + n * s) / k };
}

export interface MatchPairOut {
  x: number;
  y: number;
  lat: number;
  lon: number;
}

/** Pairs at the centres of a grid's cells over the canvas. */
export function gridPairs(
  size: { width: number; height: number },
  bbox: readonly number[],
  camera: { lat: number; lon: number },
  state: Pick<GeorefFakeState, "yawErrorDeg" | "grid">,
): MatchPairOut[] {
  const [west, south, east, north] = bbox as [number, number, number, number];
  const pairs: MatchPairOut[] = [];
  for (let r = 0; r < state.grid; r++) {
    for (let c = 0; c < state.grid; c++) {
      const x = ((c + 0.5) / state.grid) * size.width;
      const y = ((r + 0.5) / state.grid) * size.height;
      const lon = west + (x * (east - west)) / size.width;
      const lat = north - (y * (north - south)) / size.height;
      pairs.push({ x, y, ...turnAbout(camera, lat, lon, state.yawErrorDeg) });
    }
  }
  return pairs;
}

/** The answer the fake gives to one "/match" body, or a 400 body when the request is unusable. */
export function matchAnswer(body: unknown, camera: { lat: number; lon: number } | undefined, state: GeorefFakeState) {
  const b = (typeof body === "object" && body !== null ? body : {}) as { image_b64?: unknown; bbox?: unknown };
  const size = typeof b.image_b64 === "string" ? jpegSize(Buffer.from(b.image_b64, "base64")) : null;
  const bbox = Array.isArray(b.bbox) && b.bbox.length === 4 && b.bbox.every((v) => typeof v === "number") ? b.bbox : null;
  if (!size || !bbox || !camera) return { status: 400, body: { ok: false, reason: "bad request" } };
  let pairs = gridPairs(size, bbox as number[], camera, state);
  if (state.maxPairs !== null) pairs = pairs.slice(0, state.maxPairs);
  return { status: 200, body: { ok: true, pairs, matches: pairs.length + 20, inliers: pairs.length, confidence: 0.9 } };
}

export function fakeGeorefService(state: GeorefFakeState = defaultGeorefFake()): LoopbackService {
  return new LoopbackService().route("POST", "/match", (r) => {
    const camera = state.cameras[Math.min(state.served++, state.cameras.length - 1)];
    return matchAnswer(r.body, camera, state);
  });
}
