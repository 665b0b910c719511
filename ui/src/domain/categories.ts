// Place categories in matching order, and how far each category reaches at
// each tier (the account preference `searchRadius` picks a tier per category).

export type CategoryId =
  | "schools" | "shopping" | "parks" | "lifestyle" | "hospitals" | "transport" | "roads" | "landmarks";

export interface PlaceCategory {
  id: CategoryId;
  label: string;
  icon: string;
  color: string;
  types: readonly string[];
  searchRadiusM: number;
  enabled: boolean;
}

export const PLACE_CATEGORIES: readonly PlaceCategory[] = [
  { id: "schools", label: "Schools", icon: "🏫", color: "#3b82f6",
    types: ["school", "primary_school", "secondary_school", "university"], searchRadiusM: 5500, enabled: true },
  { id: "shopping", label: "Shopping", icon: "🛒", color: "#f59e0b",
    types: ["shopping_mall", "supermarket", "grocery_or_supermarket", "department_store"], searchRadiusM: 5500, enabled: true },
  { id: "parks", label: "Parks", icon: "🌳", color: "#22c55e",
    types: ["park", "playground", "sports_complex"], searchRadiusM: 5000, enabled: true },
  { id: "lifestyle", label: "Lifestyle", icon: "☕", color: "#ec4899",
    types: ["cafe", "restaurant", "gym", "golf_course", "dog_park"], searchRadiusM: 1500, enabled: true },
  { id: "hospitals", label: "Hospitals", icon: "🏥", color: "#ef4444", types: ["hospital"], searchRadiusM: 10000, enabled: true },
  { id: "transport", label: "Transport", icon: "🚉", color: "#0ea5e9",
    types: ["train_station", "subway_station", "ferry_terminal", "airport"], searchRadiusM: 8000, enabled: true },
  { id: "roads", label: "Roads", icon: "🛣️", color: "#6b7280", types: ["route"], searchRadiusM: 2500, enabled: false },
  { id: "landmarks", label: "Landmarks", icon: "🏛️", color: "#8b5cf6",
    types: ["tourist_attraction", "stadium", "airport", "beach", "national_park", "marina", "natural_feature", "point_of_interest"],
    searchRadiusM: 35000, enabled: true },
];

export const LIFESTYLE_DESCRIPTION = "Cafes and restaurants, gyms, golf courses and dog parks";
/** Names that keep a sports ground from counting as a lifestyle place (fast food, takeaway). */
export const LIFESTYLE_EXCLUSION_KEYWORDS: readonly string[] = [
  "mcdonald", "kfc", "hungry jack", "domino", "subway", "red rooster", "oporto", "guzman", "takeaway", "drive thru",
  "drive-thru",
];

/** The table order: how a nearby search lists the categories it asks for. */
export const CATEGORY_ORDER: readonly CategoryId[] = PLACE_CATEGORIES.map((c) => c.id);

/**
 * The category of a place from its provider types: the first allowed,
 * enabled category of the table that lists one of them, else "landmarks".
 */
export function categoryForTypes(types: readonly unknown[] | null | undefined, allowed?: readonly string[]): CategoryId {
  const list = Array.isArray(types) ? types : [];
  for (const c of PLACE_CATEGORIES) {
    if (!c.enabled || (allowed && !allowed.includes(c.id))) continue;
    if (c.types.some((t) => list.includes(t))) return c.id;
  }
  return "landmarks";
}

/** The ids among `selected` that the table knows, in the table's order. */
export function inTableOrder(selected: readonly string[]): CategoryId[] {
  return CATEGORY_ORDER.filter((id) => selected.includes(id));
}

/** The order Auto POI asks for its categories in. */
export const AUTO_POI_REQUEST_ORDER: readonly CategoryId[] = ["schools", "shopping", "parks", "lifestyle", "transport", "landmarks"];

export type AutoPoiPreset = "Family" | "Lifestyle" | "Commute";
export const AUTO_POI_PRESETS: Readonly<Record<AutoPoiPreset, readonly CategoryId[]>> = {
  Family: ["schools", "parks", "shopping"],
  Lifestyle: ["lifestyle", "parks", "landmarks"],
  Commute: ["transport"],
};

/** The preset a selection is exactly (order aside), or null for a custom one. */
export function presetOf(selected: readonly string[]): AutoPoiPreset | null {
  const set = new Set(selected);
  for (const name of Object.keys(AUTO_POI_PRESETS) as AutoPoiPreset[]) {
    const ids = AUTO_POI_PRESETS[name];
    if (ids.length === set.size && ids.every((id) => set.has(id))) return name;
  }
  return null;
}

/** What Auto POI asks for: the selection in request order, or the Family preset when the selection is off. */
export function autoPoiRequestCategories(selectedOnly: boolean, selected: readonly string[]): CategoryId[] {
  const wanted = selectedOnly ? selected : AUTO_POI_PRESETS.Family;
  return AUTO_POI_REQUEST_ORDER.filter((id) => wanted.includes(id));
}

export type ReachTier = "near" | "medium" | "wide";
export const REACH_TIERS: readonly ReachTier[] = ["near", "medium", "wide"];

export const CATEGORY_REACH: Readonly<Partial<Record<CategoryId, { near: number; medium: number; wide: number; defaultTier: ReachTier }>>> = {
  schools: { near: 3000, medium: 5500, wide: 8000, defaultTier: "medium" },
  shopping: { near: 3000, medium: 5500, wide: 8000, defaultTier: "medium" },
  parks: { near: 2500, medium: 5000, wide: 8000, defaultTier: "near" },
  lifestyle: { near: 1500, medium: 2000, wide: 3000, defaultTier: "near" },
  hospitals: { near: 5000, medium: 10000, wide: 15000, defaultTier: "near" },
  transport: { near: 1000, medium: 3000, wide: 6000, defaultTier: "near" },
  roads: { near: 1500, medium: 2500, wide: 4000, defaultTier: "medium" },
  landmarks: { near: 15000, medium: 35000, wide: 49000, defaultTier: "medium" },
};

/** The Settings rows, in this order. */
export const SETTINGS_REACH_ORDER: readonly CategoryId[] = [
  "schools", "shopping", "parks", "lifestyle", "hospitals", "transport", "landmarks",
];

export function category(id: string): PlaceCategory | undefined {
  return PLACE_CATEGORIES.find((c) => c.id === id);
}

/** A tier other than near, medium or wide means the category's default tier. */
export function tierOf(id: string, chosen: unknown): ReachTier {
  const row = CATEGORY_REACH[id as CategoryId];
  if (chosen === "near" || chosen === "medium" || chosen === "wide") return chosen;
  return row?.defaultTier ?? "medium";
}

/** Metres a category reaches at a tier; without a row, its search radius, else 2500. */
export function categoryReach(id: string, tier: unknown): number {
  const row = CATEGORY_REACH[id as CategoryId];
  if (!row) return category(id)?.searchRadiusM ?? 2500;
  return row[tierOf(id, tier)];
}

/** A category's reach with the tier the account's `searchRadius` preference picks for it. */
export function accountCategoryReach(id: string, searchRadius: Readonly<Record<string, unknown>> | null | undefined): number {
  const tiers = searchRadius && typeof searchRadius === "object" ? searchRadius : {};
  return categoryReach(id, Object.prototype.hasOwnProperty.call(tiers, id) ? tiers[id] : undefined);
}
