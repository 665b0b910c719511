// The nearby search both place tabs use: POST "/places/nearby" around a
// centre, and its answer checked: places, per-category reach, or why it failed.
import type { ApiClient } from "../../api/client";
import { nearby } from "../../api/places";
import { inTableOrder } from "../../domain/categories";

export type NearbyKind = "discover" | "auto_poi";

/** POI Search waits a minute, so a hung request cannot hold the tab in "Searching..."; Auto POI 20 s. */
export const NEARBY_TIMEOUT_MS: Readonly<Record<NearbyKind, number>> = { discover: 60_000, auto_poi: 20_000 };

export type NearbyAnswer =
  | { ok: true; pois: unknown[]; reach?: Record<string, number> }
  | { ok: false; network: boolean; status: number | null; refusal: string | null };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

/** The server's sentence in a failure answer: `error` (else `message`) beside a `code`. */
export function refusalOf(body: unknown): string | null {
  if (!isObject(body) || body.code === undefined || body.code === null) return null;
  for (const k of ["error", "message"]) {
    const t = body[k];
    if (typeof t === "string" && t.trim() !== "") return t;
  }
  return null;
}

/** Reach per category from `categoryReachM`: finite values above 0 only; undefined when none. */
export function reachOf(v: unknown): Record<string, number> | undefined {
  if (!isObject(v)) return undefined;
  const out: Record<string, number> = {};
  let any = false;
  for (const [k, m] of Object.entries(v)) {
    if (typeof m === "number" && Number.isFinite(m) && m > 0) {
      Object.defineProperty(out, k, { value: m, enumerable: true, writable: true, configurable: true });
      any = true;
    }
  }
  return any ? out : undefined;
}

/** POI Search's body: the selected categories in table order. */
export function discoverBody(selected: readonly string[]): { categories: string[] } {
  return { categories: inTableOrder(selected) };
}

/** Auto POI's body: its categories (already in request order), the light mode and the reach per category. */
export function autoPoiBody(categories: readonly string[], reachM: Readonly<Record<string, number>>) {
  return { categories: [...categories], mode: "light" as const, reachM: { ...reachM } };
}

export async function nearbySearch(
  api: ApiClient,
  kind: NearbyKind,
  centre: { lat: number; lon: number },
  body: Record<string, unknown>,
  timeoutMs: number = NEARBY_TIMEOUT_MS[kind],
): Promise<NearbyAnswer> {
  const r = await nearby(api, centre, body, timeoutMs);
  if (!r.ok) return { ok: false, network: r.network, status: r.status, refusal: r.network ? null : refusalOf(r.body) };
  const value = r.value as Record<string, unknown>;
  // An answer's `pois` that is there but no list is a broken answer, never "nothing found".
  if (value.pois !== undefined && !Array.isArray(value.pois)) return { ok: false, network: false, status: 200, refusal: null };
  const answer: NearbyAnswer = { ok: true, pois: (value.pois as unknown[] | undefined) ?? [] };
  const reach = reachOf(value.categoryReachM);
  if (reach) answer.reach = reach;
  return answer;
}
