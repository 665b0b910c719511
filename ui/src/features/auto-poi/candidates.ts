// Auto POI candidates from a nearby search's answer, and the score that ranks
// found places within their category.
import { categoryForTypes, LIFESTYLE_EXCLUSION_KEYWORDS } from "../../domain/categories";
import { matchesAnyKeyword, passesParkTest } from "./keywords";

/** A place of a nearby search's answer (`pois`). */
export interface NearbyPlace {
  id: string;
  name: string;
  address: string;
  lat: number;
  lon: number;
  categoryId?: string;
  types?: string[];
  distance_meters?: number;
  rating?: number;
  userRatingCount?: number;
  relevance?: number;
  popularityRank?: number;
}

/** 0: a place of the photo's profile; 1: one of the user's starred places. */
export type StarredRank = 0 | 1;

export interface AutoPoiCandidate {
  id: string;
  /** Empty when the answer has none. */
  name: string;
  address: string | null;
  lat: number;
  lon: number;
  categoryId: string | null;
  rating: number | null;
  userRatingCount: number | null;
  relevance: number | null;
  popularityRank: number | null;
  types?: string[];
  /** Absent for found places. */
  starred?: StarredRank;
  /** A starred place's own name and provider id, carried over when it becomes a project place. */
  customName?: string;
  placeId?: string;
  /** After projection: the position in the photo, whether it shows, and metres from the drone camera. */
  u?: number;
  v?: number;
  visible?: boolean;
  distanceM?: number;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === "string" ? v : null);

function idOf(v: unknown): string | null {
  if (typeof v === "string") return v === "" ? null : v;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  return null;
}

function typesOf(v: unknown): string[] | undefined {
  return Array.isArray(v) ? v.filter((t): t is string => typeof t === "string") : undefined;
}

/** Types that make a place listed as a park a lifestyle place instead. */
export const LIFESTYLE_SWITCH_TYPES: readonly string[] = ["gym", "fitness_center", "golf_course", "dog_park", "cafe", "restaurant"];

/**
 * Whether a "parks" place counts as lifestyle: it has types, is no park by the
 * park test, lifestyle is asked for, a type is one of the lifestyle ones, it
 * lies within the lifestyle reach and its name is no fast-food chain's.
 */
export function parkIsLifestyle(
  p: { name: string; types?: readonly string[]; distanceMeters: number | null },
  requested: readonly string[],
  lifestyleReachM: number,
): boolean {
  const types = p.types ?? [];
  return (
    types.length > 0 &&
    !passesParkTest(p.name, types) &&
    requested.includes("lifestyle") &&
    types.some((t) => LIFESTYLE_SWITCH_TYPES.includes(t)) &&
    p.distanceMeters !== null &&
    p.distanceMeters <= lifestyleReachM &&
    !matchesAnyKeyword(p.name, LIFESTYLE_EXCLUSION_KEYWORDS)
  );
}

/**
 * The candidates of an answer: entries that are objects with an id seen for
 * the first time and a finite position, in a requested category.
 */
export function autoPoiCandidates(pois: readonly unknown[], requested: readonly string[], lifestyleReachM: number): AutoPoiCandidate[] {
  const seen = new Set<string>();
  const out: AutoPoiCandidate[] = [];
  for (const e of pois) {
    if (!isObject(e)) continue;
    const id = idOf(e.id);
    if (id === null || seen.has(id)) continue;
    seen.add(id);
    const lat = finite(e.lat), lon = finite(e.lon);
    if (lat === null || lon === null) continue;
    const name = text(e.name) ?? "";
    const types = typesOf(e.types);
    let categoryId: string = text(e.categoryId) || categoryForTypes(types);
    if (categoryId === "parks" && parkIsLifestyle({ name, types, distanceMeters: finite(e.distance_meters) }, requested, lifestyleReachM))
      categoryId = "lifestyle";
    if (!requested.includes(categoryId)) continue;
    const c: AutoPoiCandidate = {
      id,
      name,
      address: text(e.address),
      lat,
      lon,
      categoryId,
      rating: finite(e.rating),
      userRatingCount: finite(e.userRatingCount),
      relevance: finite(e.relevance),
      popularityRank: finite(e.popularityRank),
    };
    if (types) c.types = types;
    out.push(c);
  }
  return out;
}

const RATING_WHEN_MISSING = 3.5;
const RANK_SPAN = 20;

/**
 * How strongly a found place deserves a pin: the provider's relevance; else,
 * with neither rating nor count, its popularity rank; else the log of its
 * review count times its rating.
 */
export function autoPoiScore(c: Pick<AutoPoiCandidate, "relevance" | "rating" | "userRatingCount" | "popularityRank">): number {
  const relevance = finite(c.relevance);
  if (relevance !== null) return relevance;
  const rank = finite(c.popularityRank);
  if (c.rating == null && c.userRatingCount == null && rank !== null) {
    const r = Math.min(RANK_SPAN, Math.max(0, rank));
    return Math.log(1 + 1000) * RATING_WHEN_MISSING * (1 - r / RANK_SPAN);
  }
  const count = finite(c.userRatingCount) ?? 0;
  return Math.log(1 + Math.max(0, count)) * (finite(c.rating) ?? RATING_WHEN_MISSING);
}
