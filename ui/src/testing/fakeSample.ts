// The fake web API around the walkthrough's sample photo: the address search
// finds "Riverstage" at the sample's landmark, and a nearby search centred
// near it answers the places drawn in the sample's scene. Anywhere else these
// answer nothing and the generic answers of loopback.ts apply.
import type { LoggedRequest, RouteAnswer } from "./routes";
import { SAMPLE_SCENE } from "./sampleScene";

export const SAMPLE_LANDMARK = SAMPLE_SCENE.landmark;
export const RIVERSTAGE_PLACE_ID = "sample-riverstage";

/** A nearby search centred this close to the landmark is a search around the sample. */
export const SAMPLE_REACH_M = 3000;

const slug = (name: string) =>
  name
    .normalize("NFD")
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-|-$/g, "")
    .toLowerCase();

const flatMetres = (lat1: number, lon1: number, lat2: number, lon2: number) => {
  const k = 111320;
  const dy = (lat2 - lat1) * k;
  const dx = (lon2 - lon1) * k * Math.cos((lat1 * Math.PI) / 180);
  return Math.hypot(dx, dy);
};

/** "Riverstage" for a query it starts with (three letters at least) or a query that names it. */
export function sampleAutocomplete(r: LoggedRequest): RouteAnswer | null {
  const q = (r.query.input ?? "").trim().toLowerCase();
  const name = SAMPLE_LANDMARK.name.toLowerCase();
  if (!((q.length >= 3 && name.startsWith(q)) || q.includes(name))) return null;
  const address = SAMPLE_SCENE.places[0].address;
  return {
    status: 200,
    body: {
      predictions: [
        {
          place_id: RIVERSTAGE_PLACE_ID,
          main_text: SAMPLE_LANDMARK.name,
          secondary_text: address,
          description: `${SAMPLE_LANDMARK.name}, ${address}`,
        },
      ],
    },
  };
}

export function sampleDetails(r: LoggedRequest): RouteAnswer | null {
  if (r.query.place_id !== RIVERSTAGE_PLACE_ID) return null;
  const p = SAMPLE_SCENE.places[0];
  return {
    status: 200,
    body: { lat: SAMPLE_LANDMARK.lat, lon: SAMPLE_LANDMARK.lon, name: p.name, address: p.address, types: [...p.types] },
  };
}

/**
 * The scene's places (the landmark aside) for a search centred within
 * SAMPLE_REACH_M of the landmark, in the categories asked for (all when the
 * request names none), nearest first.
 */
export function sampleNearby(r: LoggedRequest): RouteAnswer | null {
  const body = r.body as { lat?: unknown; lon?: unknown; categories?: unknown } | undefined;
  const lat = body?.lat, lon = body?.lon;
  if (typeof lat !== "number" || typeof lon !== "number") return null;
  if (flatMetres(lat, lon, SAMPLE_LANDMARK.lat, SAMPLE_LANDMARK.lon) > SAMPLE_REACH_M) return null;
  const asked = Array.isArray(body?.categories) ? (body.categories as unknown[]) : null;
  const pois = SAMPLE_SCENE.places
    .filter((p) => p.name !== SAMPLE_LANDMARK.name && (asked === null || asked.includes(p.categoryId)))
    .map((p) => ({ p, distance: Math.round(flatMetres(lat, lon, p.lat, p.lon)) }))
    .sort((a, b) => a.distance - b.distance)
    .map(({ p, distance }, i) => ({
      id: `sample-${slug(p.name)}`,
      name: p.name,
      address: p.address,
      lat: p.lat,
      lon: p.lon,
      categoryId: p.categoryId,
      types: [...p.types],
      distance_meters: distance,
      rating: 4.1 + (i % 8) / 10,
      userRatingCount: 40 + 37 * i,
      relevance: 1 - i / 20,
    }));
  return { status: 200, body: { pois } };
}
