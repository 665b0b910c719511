// Learning signals about the places users keep or drop, the export count, and
// the image-edit request.
import { apiFetch } from "./client";
import type { TokenCause } from "./session";

export type SignalKind = "add" | "remove" | "hide" | "star" | "unstar";

const ALLOWED_VIA: Record<SignalKind, readonly string[]> = {
  add: ["manual", "bulk", "auto"],
  remove: ["manual", "bulk", "auto", "undo"],
  hide: ["undo"],
  star: [],
  unstar: [],
};

export interface SignalPlace {
  placeId?: unknown;
  place_id?: unknown;
  name?: unknown;
  types?: unknown;
  categoryId?: unknown;
  lat?: unknown;
  lon?: unknown;
}

export interface LearningSignal {
  signal: SignalKind;
  via: string | null;
  placeId: string;
  name: string;
  types: string[];
  categoryId: string | null;
  lat: number;
  lon: number;
  cell: string;
  source: "desktop";
}

/** The body to send, or null when the signal must not go out. */
export function buildLearningSignal(signal: SignalKind, place: SignalPlace, via: string | null): LearningSignal | null {
  const rawId = typeof place.placeId === "string" ? place.placeId : typeof place.place_id === "string" ? place.place_id : "";
  const placeId = rawId.trim();
  const name = typeof place.name === "string" ? place.name.trim() : "";
  const { lat, lon } = place;
  if (!placeId || !name || typeof lat !== "number" || typeof lon !== "number" || !Number.isFinite(lat) || !Number.isFinite(lon))
    return null;
  let v: string | null = null;
  if (signal === "add" || signal === "remove") {
    if (via === null || !ALLOWED_VIA[signal].includes(via)) return null;
    v = via;
  } else if (signal === "hide") {
    v = via !== null && ALLOWED_VIA.hide.includes(via) ? via : null;
  }
  const types = Array.isArray(place.types) ? place.types.filter((t): t is string => typeof t === "string").slice(0, 10) : [];
  return {
    signal,
    via: v,
    placeId,
    name,
    types,
    categoryId: typeof place.categoryId === "string" ? place.categoryId : null,
    lat,
    lon,
    cell: `${lat.toFixed(2)}|${lon.toFixed(2)}`,
    source: "desktop",
  };
}

export interface SignalPorts {
  base: string;
  fetch: typeof fetch;
  token(): Promise<string | null>;
  isSampleFolder(): boolean;
  timeout?: (ms: number) => AbortSignal;
}

/** Sent in the background; the answer and every failure are ignored. */
export async function sendLearningSignal(
  ports: SignalPorts,
  signal: SignalKind,
  place: SignalPlace,
  via: string | null,
): Promise<void> {
  if (ports.isSampleFolder()) return;
  const body = buildLearningSignal(signal, place, via);
  if (!body) return;
  try {
    const token = await ports.token();
    await apiFetch(
      ports.base,
      ports.fetch,
      "/learning/signal",
      { method: "POST", token, body, timeoutMs: 10_000 },
      ports.timeout,
    );
  } catch {
    // ignored
  }
}

/** Counts an export; answers whether it was the account's first (false on any failure). */
export async function trackExport(
  ports: { base: string; fetch: typeof fetch; token(): Promise<TokenCause>; timeout?: (ms: number) => AbortSignal },
): Promise<boolean> {
  try {
    const t = await ports.token();
    if (t.token === null) return false;
    const r = await apiFetch(
      ports.base,
      ports.fetch,
      "/exports/track",
      { method: "POST", token: t.token, timeoutMs: 10_000 },
      ports.timeout,
    );
    if (!r.ok) return false;
    const b = (await r.json()) as { firstExport?: unknown };
    return b?.firstExport === true;
  } catch {
    return false;
  }
}

/** The image-edit request; its answer is read by the edit workflow. */
export async function generateEdit(
  ports: { base: string; fetch: typeof fetch; token(): Promise<string | null> },
  action: string,
  imageB64: string,
): Promise<Response> {
  const token = await ports.token();
  if (!token) throw new Error("not signed in");
  return apiFetch(ports.base, ports.fetch, "/edit/generate", {
    method: "POST",
    token,
    body: { action, image_b64: imageB64 },
  });
}
