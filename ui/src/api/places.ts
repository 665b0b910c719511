// Place search, place details, the folder address and nearby places.
import { upperCaseUnit } from "../domain/address";
import type { ApiClient } from "./client";
import { withQuery } from "./client";

async function send(api: ApiClient, path: string, init: { method?: string; body?: unknown; timeoutMs?: number }) {
  const headers = { ...(await api.headers()), "Content-Type": "application/json" };
  const req: RequestInit = { method: init.method ?? "GET", headers };
  if (init.body !== undefined) req.body = JSON.stringify(init.body);
  if (init.timeoutMs !== undefined) req.signal = api.timeout(init.timeoutMs);
  return api.fetch(api.base + path, req);
}

const hasToken = (h: Record<string, string>) => "Authorization" in h;

export interface Suggestion {
  placeId: string;
  mainText: string;
  secondaryText: string;
  fullText: string;
  distanceMeters?: number;
}

const str = (v: unknown) => (typeof v === "string" ? v : undefined);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export function suggestionsOf(body: unknown): Suggestion[] {
  const preds = (body as { predictions?: unknown } | null)?.predictions;
  if (!Array.isArray(preds)) throw new Error("malformed autocomplete answer");
  const out = preds.map((p: Record<string, unknown>): Suggestion => {
    const description = str(p?.description);
    const main = str(p?.main_text) ?? description?.split(",")[0] ?? "";
    const s: Suggestion = {
      placeId: str(p?.place_id) ?? "",
      mainText: upperCaseUnit(main),
      secondaryText: str(p?.secondary_text) ?? "",
      fullText: description ?? "",
    };
    const d = num(p?.distance_meters) ?? num(p?.distanceMeters);
    if (d !== undefined) s.distanceMeters = d;
    return s;
  });
  // With a distance first, nearest first; the rest keep their order.
  const withD = out.filter((s) => s.distanceMeters !== undefined).sort((a, b) => a.distanceMeters! - b.distanceMeters!);
  return [...withD, ...out.filter((s) => s.distanceMeters === undefined)];
}

export async function autocomplete(
  api: ApiClient,
  input: string,
  bias: { lat: number; lon: number } | null,
  log: (...a: unknown[]) => void = console.error,
): Promise<Suggestion[]> {
  if (input.length < 3) return [];
  try {
    const headers = await api.headers();
    if (!hasToken(headers)) return [];
    const q = bias ? { input, lat: bias.lat, lon: bias.lon } : { input };
    const r = await api.fetch(api.base + withQuery("/places/autocomplete", q), {
      headers: { ...headers, "Content-Type": "application/json" },
    });
    if (!r.ok) throw new Error(`autocomplete ${r.status}`);
    return suggestionsOf(await r.json());
  } catch (e) {
    log("Places autocomplete error:", e);
    return [];
  }
}

export interface PlaceDetails {
  placeId: string;
  lat: number;
  lon: number;
  name: string;
  address: string;
}

export async function placeDetails(
  api: ApiClient,
  placeId: string,
  log: (...a: unknown[]) => void = console.error,
): Promise<PlaceDetails | null> {
  try {
    const r = await send(api, withQuery("/places/details", { place_id: placeId }), {});
    if (!r.ok) throw new Error(`details ${r.status}`);
    const b = (await r.json()) as Record<string, unknown>;
    const lat = num(b?.lat);
    const lon = num(b?.lon);
    if (!lat || !lon) return null;
    return { placeId, lat, lon, name: str(b.name) ?? "", address: str(b.address) ?? "" };
  } catch (e) {
    log("Place details error:", e);
    return null;
  }
}

/**
 * A request's outcome. `network` is true when the request threw; `aborted`
 * then tells a request stopped by its time-out or an abort from one the
 * network refused.
 */
export type ApiOutcome<T> =
  | { ok: true; value: T }
  | { ok: false; network: boolean; status: number | null; body?: unknown; aborted?: boolean };

const wasStopped = (e: unknown) =>
  typeof e === "object" && e !== null && ["TimeoutError", "AbortError"].includes((e as { name?: unknown }).name as string);

async function outcome(run: () => Promise<Response>): Promise<ApiOutcome<unknown>> {
  let r: Response;
  try {
    r = await run();
  } catch (e) {
    return wasStopped(e) ? { ok: false, network: true, status: null, aborted: true } : { ok: false, network: true, status: null };
  }
  let body: unknown;
  try {
    body = await r.json();
  } catch (e) {
    if (r.ok && wasStopped(e)) return { ok: false, network: true, status: null, aborted: true };
    body = undefined;
  }
  if (!r.ok) return { ok: false, network: false, status: r.status, body };
  if (typeof body !== "object" || body === null || Array.isArray(body))
    return { ok: false, network: false, status: r.status };
  return { ok: true, value: body };
}

/** The folder's address from its name (the request and answer belong to the origin flow). */
export async function resolveFolderAddress(api: ApiClient, request: unknown): Promise<ApiOutcome<unknown>> {
  const headers = await api.headers();
  if (!hasToken(headers)) return { ok: false, network: false, status: null };
  return outcome(() =>
    api.fetch(api.base + "/places/resolve-address", {
      method: "POST",
      headers: { ...headers, "Content-Type": "application/json" },
      body: JSON.stringify(request),
      signal: api.timeout(8000),
    }),
  );
}

/** Nearby places around a centre; Auto POI passes its 20 s time-out, POI Search none. */
export function nearby(
  api: ApiClient,
  centre: { lat: number; lon: number },
  body: Record<string, unknown>,
  timeoutMs?: number,
): Promise<ApiOutcome<unknown>> {
  return outcome(() =>
    send(api, "/places/nearby", {
      method: "POST",
      body: { lat: centre.lat, lon: centre.lon, ...body },
      ...(timeoutMs === undefined ? {} : { timeoutMs }),
    }),
  );
}
