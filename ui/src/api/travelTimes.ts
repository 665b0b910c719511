// Travel times from one origin to many places, asked in batches of 25.
import { isUsablePoint } from "../domain/address";
import type { TokenCause } from "./session";
import { apiFetch } from "./client";

export const TRAVEL_BATCH = 25;
export const TRAVEL_TIMEOUT_MS = 20_000;

export interface TravelPlace {
  id: string;
  lat: number;
  lon: number;
}

export interface TravelTime {
  seconds: number;
  meters: number;
}

export interface TravelTimesResult {
  times: Map<string, TravelTime>;
  noRoute: string[];
  unanswered: string[];
}

export function originKey(o: { lat: number; lon: number }): string {
  return `${o.lat.toFixed(3)},${o.lon.toFixed(3)}`;
}

export interface TravelPorts {
  base: string;
  fetch: typeof fetch;
  token(): Promise<TokenCause>;
  timeout?: (ms: number) => AbortSignal;
}

export async function fetchTravelTimes(
  ports: TravelPorts,
  origin: { lat: number; lon: number },
  places: readonly TravelPlace[],
  mode: string,
): Promise<TravelTimesResult> {
  const result: TravelTimesResult = { times: new Map(), noRoute: [], unanswered: [] };
  if (places.length === 0 || !isUsablePoint(origin)) return result;
  const t = await ports.token();
  if (t.token === null) throw new Error(t.cause === "network" ? "offline" : "not signed in");
  const ok = originKey(origin);
  for (let i = 0; i < places.length; i += TRAVEL_BATCH) {
    const batch = places.slice(i, i + TRAVEL_BATCH);
    const r = await apiFetch(
      ports.base,
      ports.fetch,
      "/places/travel-time",
      {
        method: "POST",
        token: t.token,
        timeoutMs: TRAVEL_TIMEOUT_MS,
        body: {
          origin: { lat: origin.lat, lon: origin.lon },
          mode,
          destinations: batch.map((p) => ({ id: p.id, lat: p.lat, lon: p.lon })),
        },
      },
      ports.timeout,
    );
    if (!r.ok) throw new Error(`travel-time ${r.status}`);
    const body = (await r.json().catch(() => null)) as { times?: unknown; noRoute?: unknown } | null;
    if (typeof body !== "object" || body === null || !Array.isArray(body.times))
      throw new Error("malformed travel-time answer");
    const answered = new Set<string>();
    for (const e of body.times as Record<string, unknown>[]) {
      if (typeof e?.id !== "string" || typeof e.seconds !== "number" || typeof e.meters !== "number") continue;
      answered.add(e.id);
      result.times.set(`${ok}|${e.id}`, { seconds: e.seconds, meters: e.meters });
    }
    const noRoute = Array.isArray(body.noRoute) ? (body.noRoute as unknown[]) : null;
    for (const p of batch) {
      if (answered.has(p.id)) continue;
      if (noRoute === null || noRoute.includes(p.id)) result.noRoute.push(`${ok}|${p.id}`);
      else result.unanswered.push(`${ok}|${p.id}`);
    }
  }
  return result;
}
