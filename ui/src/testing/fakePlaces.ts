// The fake web API's places: a small table the place search answers from,
// and travel times worked out from the destinations' positions. A place at
// one of NO_ROUTE_POINTS has no route; one at SILENT_POINTS is left out of
// the answer (a partial answer). Ids beginning "noroute" or "silent" act the
// same way, for tests that choose the ids.
import type { LoggedRequest } from "./routes";

export interface FakePlace {
  place_id: string;
  name: string;
  address: string;
  lat: number;
  lon: number;
  types: string[];
}

/** A provider id as long as the real ones can be ("E…", 50+ characters). */
export const LONG_PLACE_ID = `E${"ChZDaGlJSjN3X2pxS0x4bGlJUlRKYk1vR1p4Z1E".repeat(2)}`;

export const PLACE_TABLE: readonly FakePlace[] = [
  { place_id: "ChIJ-harbour-pool", name: "Harbour Pool", address: "2 Quay Rd, Port Vale", lat: -33.8012, lon: 151.2031, types: ["point_of_interest"] },
  { place_id: "ChIJ-vale-school", name: "Vale Primary School", address: "40 School Ln, Port Vale", lat: -33.7985, lon: 151.1979, types: ["school", "primary_school"] },
  { place_id: "ChIJ-market", name: "Vale Market", address: "9 Market St, Port Vale", lat: -33.8047, lon: 151.1998, types: ["supermarket"] },
  { place_id: LONG_PLACE_ID, name: "Lighthouse Point", address: "Lighthouse Rd, Port Vale", lat: -33.7921, lon: 151.2102, types: ["tourist_attraction"] },
];

export const NO_ROUTE_POINTS: readonly [number, number][] = [[-33.7700, 151.2500]];
export const SILENT_POINTS: readonly [number, number][] = [[-33.7800, 151.2600]];

const near = (pts: readonly [number, number][], lat: number, lon: number) =>
  pts.some(([a, b]) => Math.abs(a - lat) < 1e-6 && Math.abs(b - lon) < 1e-6);

/** Table matches for the typed text, or null to leave the answer to the generic suggestions. */
export function autocompleteFromTable(r: LoggedRequest) {
  const q = (r.query.input ?? "").trim().toLowerCase();
  const hits = q.length < 2 ? [] : PLACE_TABLE.filter((p) => `${p.name} ${p.address}`.toLowerCase().includes(q));
  if (hits.length === 0) return null;
  return {
    status: 200,
    body: {
      predictions: hits.map((p) => ({
        place_id: p.place_id,
        main_text: p.name,
        secondary_text: p.address,
        description: `${p.name}, ${p.address}`,
      })),
    },
  };
}

export function detailsFromTable(r: LoggedRequest) {
  const p = PLACE_TABLE.find((q) => q.place_id === r.query.place_id);
  if (!p) return null;
  return { status: 200, body: { lat: p.lat, lon: p.lon, name: p.name, address: p.address, types: p.types } };
}

/** Answered places get 60 s and 500 m, one more of each per answered place before them. */
export function travelTimes(r: LoggedRequest) {
  const body = r.body as { destinations?: { id: string; lat: number; lon: number }[] };
  const dests = body?.destinations ?? [];
  const noRoute = (d: { id: string; lat: number; lon: number }) => d.id.startsWith("noroute") || near(NO_ROUTE_POINTS, d.lat, d.lon);
  const silent = (d: { id: string; lat: number; lon: number }) => d.id.startsWith("silent") || near(SILENT_POINTS, d.lat, d.lon);
  return {
    status: 200,
    body: {
      times: dests.filter((d) => !noRoute(d) && !silent(d)).map((d, i) => ({ id: d.id, seconds: 60 + i, meters: 500 + i })),
      noRoute: dests.filter(noRoute).map((d) => d.id),
    },
  };
}
