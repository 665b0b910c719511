// Address texts: a unit number at the start of an address is upper-cased
// ("12a/34 Main St" → "12A/34 Main St", "unit 3b, 5 High St" → "unit 3B, …").

const ID = "[a-z]{0,2}\\d{1,4}[a-z]?";
const SLASH_UNIT = new RegExp(`^(${ID})(?=/\\d)`, "i");
const WORD_UNIT = new RegExp(
  `^((?:unit|apt|apartment|flat|villa|townhouse|penthouse|shop|suite)\\s+)(${ID})(?=\\s*[,/]|\\s+\\d)`,
  "i",
);

export function upperCaseUnit(text: string): string {
  if (SLASH_UNIT.test(text)) return text.replace(SLASH_UNIT, (m) => m.toUpperCase());
  return text.replace(WORD_UNIT, (_m, word: string, id: string) => word + id.toUpperCase());
}

/** A point a distance or a search can start from: finite, and not both 0. */
export function isUsablePoint(p: { lat: number; lon: number } | null | undefined): p is { lat: number; lon: number } {
  return !!p && Number.isFinite(p.lat) && Number.isFinite(p.lon) && !(p.lat === 0 && p.lon === 0);
}
