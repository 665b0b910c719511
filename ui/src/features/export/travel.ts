// Travel times for an export: the photos grouped by the origin their times
// are measured from, one request after another. A group that cannot be
// answered falls back to straight-line distances; once the connection is
// gone, later groups are not asked at all.
import { originKey, type TravelPlace, type TravelTime, type TravelTimesResult } from "../../api/travelTimes";

export interface TravelPhoto {
  /** The point its travel times are measured from; null: none. */
  origin: { lat: number; lon: number } | null;
  /** Its visible, enabled places. */
  places: readonly TravelPlace[];
}

export interface TravelInput {
  mode: string;
  /** The times already known for this mode, by "{origin key}|{place id}". */
  known: ReadonlyMap<string, TravelTime>;
  photos: readonly TravelPhoto[];
  offline(): boolean;
  fetch(origin: { lat: number; lon: number }, places: readonly TravelPlace[], mode: string): Promise<TravelTimesResult>;
  log(line: string, e: unknown): void;
}

export interface TravelOutcome {
  times: Map<string, TravelTime>;
  /** Keys answered "no route" (the label shows its distance). */
  noRoute: Set<string>;
  /** Indexes of photos whose group failed. */
  failed: Set<number>;
}

export const TRAVEL_FAILED_LOG = "export travel times failed (falling back to distance):";

/** A failure that means later requests would fail the same way. */
export function connectionLost(e: unknown): boolean {
  if (e instanceof TypeError) return true; // fetch's network error
  const name = (e as { name?: unknown })?.name;
  const message = (e as { message?: unknown })?.message;
  return name === "AbortError" || name === "TimeoutError" || message === "offline";
}

export async function exportTravelTimes(input: TravelInput): Promise<TravelOutcome> {
  const times = new Map(input.known);
  const noRoute = new Set<string>();
  const failed = new Set<number>();
  const groups = new Map<string, { origin: { lat: number; lon: number }; photos: number[] }>();
  input.photos.forEach((p, i) => {
    if (!p.origin) return;
    const k = originKey(p.origin);
    const g = groups.get(k);
    if (g) g.photos.push(i);
    else groups.set(k, { origin: p.origin, photos: [i] });
  });

  let gone = input.offline();
  for (const [k, g] of groups) {
    const wanted = new Map<string, TravelPlace>();
    for (const i of g.photos)
      for (const place of input.photos[i]!.places) if (!times.has(`${k}|${place.id}`)) wanted.set(place.id, place);
    if (wanted.size === 0) continue;
    if (gone) {
      g.photos.forEach((i) => failed.add(i));
      continue;
    }
    try {
      const r = await input.fetch(g.origin, [...wanted.values()], input.mode);
      for (const [key, t] of r.times) times.set(key, t);
      r.noRoute.forEach((key) => noRoute.add(key));
      if (r.unanswered.length > 0) {
        input.log(TRAVEL_FAILED_LOG, new Error(`${r.unanswered.length} place(s) unanswered`));
        g.photos.forEach((i) => failed.add(i));
      }
    } catch (e) {
      input.log(TRAVEL_FAILED_LOG, e);
      g.photos.forEach((i) => failed.add(i));
      if (connectionLost(e)) gone = true;
    }
  }
  return { times, noRoute, failed };
}

/**
 * Photos whose labels fall back to straight-line distances: in a failed group
 * with a place that still has no time. Only when labels show distances and
 * are not icons.
 */
export function straightLineCount(
  photos: readonly TravelPhoto[],
  outcome: TravelOutcome,
  labels: { showDistance: boolean; mode: string },
): number {
  if (!labels.showDistance || labels.mode === "icon") return 0;
  let n = 0;
  outcome.failed.forEach((i) => {
    const p = photos[i];
    if (!p?.origin) return;
    const k = originKey(p.origin);
    if (p.places.some((pl) => !outcome.times.has(`${k}|${pl.id}`) && !outcome.noRoute.has(`${k}|${pl.id}`))) n++;
  });
  return n;
}
