// The matching service: which addresses the token may go to, the one POST to
// "{base}/match" with its time-out, and the answer read defensively.
import type { ImagePlace } from "../camera";
import { applyHomography, type Mat3 } from "./homography";
import type { GroundBox } from "./footprint";
import { details, errorText, failed, type AlignFailure } from "./result";

export const DEFAULT_PROVIDER = "qld";
export const MATCH_TIMEOUT_MS = 60_000;

export function matchUrl(base: string): string {
  return `${base.endsWith("/") ? base.slice(0, -1) : base}/match`;
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/**
 * The token travels only over https; test builds may also talk plain http
 * to a service on this machine.
 */
export function mayReceiveToken(url: string, testBuild: boolean): boolean {
  let u: URL;
  try {
    u = new URL(url);
  } catch {
    return false;
  }
  if (u.protocol === "https:") return true;
  return testBuild && u.protocol === "http:" && LOOPBACK_HOSTS.has(u.hostname);
}

export interface MatchPair {
  x: number;
  y: number;
  lat: number;
  lon: number;
}

export interface MatchAnswer {
  ok: boolean;
  pairs: MatchPair[];
  matches: number;
  inliers: number;
  confidence: number;
  reason: string | null;
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const numberOr0 = (v: unknown) => (finite(v) ? v : 0);

/** The answer's fields; anything unreadable counts as absent, and a pair without four numbers is left out. */
export function readMatchAnswer(body: unknown): MatchAnswer {
  const b = typeof body === "object" && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
  const pairs = Array.isArray(b.pairs)
    ? b.pairs.filter(
        (p): p is MatchPair =>
          typeof p === "object" && p !== null && finite(p.x) && finite(p.y) && finite(p.lat) && finite(p.lon),
      )
    : [];
  return {
    ok: b.ok === true,
    pairs: pairs.map(({ x, y, lat, lon }) => ({ x, y, lat, lon })),
    matches: numberOr0(b.matches),
    inliers: numberOr0(b.inliers),
    confidence: numberOr0(b.confidence),
    reason: typeof b.reason === "string" && b.reason !== "" ? b.reason : null,
  };
}

/** The pairs' canvas points taken into the photo; only those inside the frame. */
export function pairsInFrame(pairs: readonly MatchPair[], h: Mat3, width: number, height: number): ImagePlace[] {
  const out: ImagePlace[] = [];
  for (const p of pairs) {
    const q = applyHomography(h, p.x, p.y);
    if (!q || !(q.u >= 0 && q.u <= width && q.v >= 0 && q.v <= height)) continue;
    out.push({ u: q.u, v: q.v, lat: p.lat, lon: p.lon });
  }
  return out;
}

export interface MatchRequest {
  image_b64: string;
  bbox: GroundBox;
  provider: string;
}

export interface MatchPorts {
  fetch: typeof fetch;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
}

/**
 * One POST; the answer or the failure it amounts to. A request that has not
 * answered (body included) within 60 s is given up.
 */
export async function postMatch(
  ports: MatchPorts,
  base: string,
  token: string | null,
  body: MatchRequest,
): Promise<MatchAnswer | AlignFailure> {
  const abort = new AbortController();
  let timedOut = false;
  const timer = ports.setTimeout(() => {
    timedOut = true;
    abort.abort();
  }, MATCH_TIMEOUT_MS);
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (token) headers.Authorization = `Bearer ${token}`;
  try {
    const r = await ports.fetch(matchUrl(base), {
      method: "POST",
      headers,
      body: JSON.stringify(body),
      signal: abort.signal,
    });
    if (!r.ok) return failed("service-unreachable", details.httpStatus(r.status));
    const answer = readMatchAnswer(await r.json());
    return answer;
  } catch (e) {
    return failed("service-unreachable", timedOut ? details.timedOut : errorText(e));
  } finally {
    ports.clearTimeout(timer);
  }
}
