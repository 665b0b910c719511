// Named answers of the fake web API's nearby search, shared by the Vitest
// suites and the end-to-end tests (POST them to the fakes' control server as
// the scenario of "POST /places/nearby").
import type { LoopbackService, Scenario } from "./loopback";

export const NEARBY_ROUTE = "POST /places/nearby";

export interface FakeNearbyPlace {
  id?: unknown;
  name?: unknown;
  address?: string;
  lat?: unknown;
  lon?: unknown;
  categoryId?: string;
  types?: string[];
  distance_meters?: number;
  rating?: number;
  userRatingCount?: number;
  relevance?: number;
  popularityRank?: number;
}

const CATEGORY_CYCLE = ["schools", "parks", "transport", "shopping", "landmarks", "lifestyle", "hospitals"];
const NAMES = ["Émile", "école", "Zebra", "apple", "Ångström", "Bay", "oak", "Öresund", "delta", "Chalet"];

/**
 * `n` places around (-33.86, 151.2): every fifth without a relevance (so it
 * sorts last), names with accents and mixed case, one category after another.
 */
export function manyNearbyPlaces(n = 150): FakeNearbyPlace[] {
  return Array.from({ length: n }, (_, i) => {
    const p: FakeNearbyPlace = {
      id: `many-${String(i).padStart(3, "0")}`,
      name: `${NAMES[i % NAMES.length]} ${i}`,
      address: `${i + 1} Sample St`,
      lat: -33.86 + (i % 15) * 0.001,
      lon: 151.2 + Math.floor(i / 15) * 0.001,
      categoryId: CATEGORY_CYCLE[i % CATEGORY_CYCLE.length]!,
      distance_meters: 100 + ((i * 37) % 3000),
      rating: 3 + (i % 20) / 10,
      userRatingCount: (i * 13) % 500,
    };
    if (i % 5 !== 0) p.relevance = 1 - i / n;
    return p;
  });
}

export type NearbyScenarioName =
  | "empty"
  | "many results"
  | "slow"
  | "error"
  | "error without body"
  | "malformed: not JSON"
  | "malformed: pois not a list"
  | "malformed: bad entries"
  | "short reach";

/** The refusal sentence of the "error" scenario. */
export const FAKE_REFUSAL = "The places service is busy right now. Try again in a minute.";

/** Past Auto POI's 20 s and POI Search's 60 s. */
export const SLOW_NEARBY_MS = 65_000;

export function nearbyScenario(name: NearbyScenarioName): Scenario {
  switch (name) {
    case "empty":
      return { body: { pois: [] } };
    case "many results":
      return { body: { pois: manyNearbyPlaces(150) } };
    case "slow":
      return { delayMs: SLOW_NEARBY_MS, body: { pois: manyNearbyPlaces(3) } };
    case "error":
      return { status: 500, body: { code: "places_unavailable", error: FAKE_REFUSAL } };
    case "error without body":
      return { status: 503, raw: "" };
    case "malformed: not JSON":
      return { status: 200, raw: "<html>Bad gateway</html>" };
    case "malformed: pois not a list":
      return { body: { pois: { id: "x" } } };
    case "malformed: bad entries":
      return {
        body: {
          pois: [
            { name: "No id", lat: -33.86, lon: 151.2, categoryId: "parks" },
            { id: "no-position", name: "No position", categoryId: "parks" },
            { id: "text-position", name: "Text position", lat: "-33.86", lon: 151.2, categoryId: "parks" },
            { id: "nameless", lat: -33.861, lon: 151.201, categoryId: "parks", relevance: 0.5 },
            { id: "good", name: "Good Park", lat: -33.862, lon: 151.202, categoryId: "parks", relevance: 0.9 },
          ],
        },
      };
    case "short reach":
      return { body: { pois: [], categoryReachM: { parks: 1000, schools: 1500 } } };
  }
}

/** The refusal a request without a token gets in the "signed out" setting. */
export const SIGNED_OUT_REFUSAL = "Sign in to search for places near your photos.";

/** What the nearby route answers when no scenario overrides it. */
export interface NearbyTable {
  pois: FakeNearbyPlace[];
  categoryReachM?: Record<string, number>;
  /** The local session: a request without Authorization gets 401 with a code and a sentence. */
  refuseWithoutToken: boolean;
}

/** Makes the fake API's nearby route answer from `table` (changed in place by the test). */
export function useNearbyTable(api: LoopbackService, table: NearbyTable): NearbyTable {
  api.route("POST", "/places/nearby", (r) => {
    if (table.refuseWithoutToken && !r.headers.authorization)
      return { status: 401, body: { code: "unauthenticated", error: SIGNED_OUT_REFUSAL } };
    return { status: 200, body: table.categoryReachM ? { pois: table.pois, categoryReachM: table.categoryReachM } : { pois: table.pois } };
  });
  return table;
}

/**
 * The control the end-to-end fakes offer for the nearby search:
 * {pois?, categoryReachM?, refuseWithoutToken?, scenario?: a name or null}.
 * The first call puts the table in place of the route's default answer.
 */
export function nearbyControl(api: LoopbackService) {
  let table: NearbyTable | null = null;
  return (body: Record<string, unknown>): NearbyTable => {
    table ??= useNearbyTable(api, { pois: [], refuseWithoutToken: false });
    if (Array.isArray(body.pois)) table.pois = body.pois as FakeNearbyPlace[];
    if (body.categoryReachM === null) delete table.categoryReachM;
    else if (typeof body.categoryReachM === "object") table.categoryReachM = body.categoryReachM as Record<string, number>;
    if (typeof body.refuseWithoutToken === "boolean") table.refuseWithoutToken = body.refuseWithoutToken;
    if (body.scenario === null) api.set(NEARBY_ROUTE, null);
    else if (typeof body.scenario === "string") api.set(NEARBY_ROUTE, nearbyScenario(body.scenario as NearbyScenarioName));
    return table;
  };
}
