// Where POI Search looks, and how its "Add ({n})" / "Add all" split the
// places: those the project already has are added one by one by hand, the
// others together in one bulk add; a second bulk add waits for none.
import type { NearbyResult } from "./results";

type LatLon = { lat: number; lon: number };

/**
 * The search centre: the photographed address or shoot point (flight-data
 * mode only), else the anchor, else the drone when the photo is calibrated;
 * null when there is none.
 */
export function discoverCentre(p: {
  flightData: boolean;
  origin: LatLon | null;
  anchor: LatLon | null;
  drone: LatLon | null;
  calibrated: boolean;
}): LatLon | null {
  if (p.flightData && p.origin) return p.origin;
  if (p.anchor) return p.anchor;
  if (p.calibrated && p.drone) return p.drone;
  return null;
}

/** The results an "Add" button adds: the ticked ones, or for "Add all" every one not yet added. */
export function resultsToAdd(
  results: readonly NearbyResult[],
  which: { ticked: ReadonlySet<string> } | "all",
  added: (r: NearbyResult) => boolean,
): NearbyResult[] {
  return which === "all" ? results.filter((r) => !added(r)) : results.filter((r) => which.ticked.has(r.placeId));
}

/** The places the project already has (by provider id), to add by hand, and the rest for one bulk add. */
export function splitForAdding<P extends { id: string; placeId?: string }>(
  results: readonly NearbyResult[],
  places: readonly P[],
): { existing: { result: NearbyResult; place: P }[]; fresh: NearbyResult[] } {
  const byProvider = new Map<string, P>();
  for (const p of places) if (p.placeId && !byProvider.has(p.placeId)) byProvider.set(p.placeId, p);
  const existing: { result: NearbyResult; place: P }[] = [];
  const fresh: NearbyResult[] = [];
  for (const r of results) {
    const place = byProvider.get(r.placeId);
    if (place) existing.push({ result: r, place });
    else fresh.push(r);
  }
  return { existing, fresh };
}

/** One bulk add at a time: a second one asked for while one runs is ignored. */
export function createBulkGuard() {
  let running = false;
  return {
    get running() {
      return running;
    },
    async run(task: () => Promise<void>): Promise<boolean> {
      if (running) return false;
      running = true;
      try {
        await task();
      } finally {
        running = false;
      }
      return true;
    },
  };
}
