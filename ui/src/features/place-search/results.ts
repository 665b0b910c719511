// POI Search's results: the answer's places once each, in a selected
// category, ordered by relevance; the "Sort by" orders; the "added" mark.
import { categoryForTypes } from "../../domain/categories";
import { matchesPlace } from "../places";

export interface NearbyResult {
  placeId: string;
  name: string;
  address: string;
  lat: number;
  lon: number;
  categoryId: string;
  distanceMeters: number | null;
  rating: number | null;
  userRatingCount: number | null;
  relevance: number | null;
}

const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

const MISSING_RELEVANCE = -1;
const MISSING_DISTANCE_M = 99999;

/** The answer order: relevance (highest first, missing as −1), then distance (missing as 99999 m). */
export function compareByRelevance(a: NearbyResult, b: NearbyResult): number {
  return (
    (b.relevance ?? MISSING_RELEVANCE) - (a.relevance ?? MISSING_RELEVANCE) ||
    (a.distanceMeters ?? MISSING_DISTANCE_M) - (b.distanceMeters ?? MISSING_DISTANCE_M)
  );
}

/** The places of an answer as results: one per id, with a position, in a selected category, in answer order. */
export function discoverResults(pois: readonly unknown[], selected: readonly string[]): NearbyResult[] {
  const seen = new Set<string>();
  const out: NearbyResult[] = [];
  for (const e of pois) {
    if (!isObject(e)) continue;
    const id = typeof e.id === "string" ? e.id : typeof e.id === "number" && Number.isFinite(e.id) ? String(e.id) : "";
    if (id === "" || seen.has(id)) continue;
    seen.add(id);
    const lat = finite(e.lat), lon = finite(e.lon);
    if (lat === null || lon === null) continue;
    const types = Array.isArray(e.types) ? e.types : undefined;
    const categoryId = (typeof e.categoryId === "string" && e.categoryId) || categoryForTypes(types);
    if (!selected.includes(categoryId)) continue;
    out.push({
      placeId: id,
      name: typeof e.name === "string" ? e.name : "",
      address: typeof e.address === "string" ? e.address : "",
      lat,
      lon,
      categoryId,
      distanceMeters: finite(e.distance_meters),
      rating: finite(e.rating),
      userRatingCount: finite(e.userRatingCount),
      relevance: finite(e.relevance),
    });
  }
  return out.sort(compareByRelevance);
}

export type ResultSort = "relevance" | "distance" | "name";
export const RESULT_SORTS: readonly { value: ResultSort; label: string }[] = [
  { value: "relevance", label: "Relevance" },
  { value: "distance", label: "Distance" },
  { value: "name", label: "Name" },
];

/**
 * Names in the user's locale order, ignoring case and accents. Under a POSIX
 * locale (LANG=C) the default collation puts every capital before every small
 * letter, so names then follow the common English order instead.
 */
function nameCollator(): Intl.Collator {
  const c = new Intl.Collator(undefined, { sensitivity: "base" });
  return /posix/i.test(c.resolvedOptions().locale) ? new Intl.Collator("en", { sensitivity: "base" }) : c;
}
const nameOrder = nameCollator();

/** The list as shown: the answer order, nearest first (missing last), or by name ignoring case and accents. */
export function sortResults(results: readonly NearbyResult[], by: ResultSort): NearbyResult[] {
  const list = [...results];
  if (by === "distance") {
    return list.sort((a, b) => (a.distanceMeters ?? Infinity) - (b.distanceMeters ?? Infinity) || 0);
  }
  if (by === "name") return list.sort((a, b) => nameOrder.compare(a.name, b.name));
  return list;
}

/** Whether a result is already a place enabled on the photo: the same provider id, else about the same position. */
export function isAdded(
  r: Pick<NearbyResult, "placeId" | "lat" | "lon">,
  enabled: readonly { placeId?: string; lat: number; lon: number }[],
): boolean {
  return enabled.some((p) => matchesPlace(p, r));
}
