// Keyword matching on place names, and the name tests a found school or park
// must pass before it may be pinned. Matching ignores accents and case, treats
// curly apostrophes and dash-like characters as their plain forms, and only
// matches whole words.

/** Accents removed, lower case, curly apostrophes as "'" and dash-like characters as "-". */
export function foldText(text: string): string {
  return text
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .toLowerCase()
    .replace(/[\u2018\u2019\u201A\u201B\u2032\u02BC\uFF07]/g, "'")
    .replace(/[\u2010-\u2015\u2212\u2E3A\u2E3B\uFE58\uFE63\uFF0D]/g, "-");
}

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const compiled = new Map<string, RegExp>();

/**
 * The pattern of one keyword: its words joined by any run of spaces or
 * hyphens, at the start or after a character that is no letter or digit; a
 * trailing "*" takes any continuation, otherwise "s" or "es" may follow and
 * then no letter or digit.
 */
function patternOf(keyword: string): RegExp {
  let re = compiled.get(keyword);
  if (re) return re;
  const open = keyword.endsWith("*");
  const words = foldText(open ? keyword.slice(0, -1) : keyword)
    .split(/[\s-]+/)
    .filter((w) => w !== "");
  const body = words.map(escape).join("[\\s-]+");
  const tail = open ? "" : "(?:s|es)?(?![\\p{L}\\p{N}])";
  re = new RegExp(`(?:^|[^\\p{L}\\p{N}])${body}${tail}`, "u");
  compiled.set(keyword, re);
  return re;
}

export function matchesKeyword(text: string, keyword: string): boolean {
  if (keyword.replace(/[\s*-]/g, "") === "") return false;
  return patternOf(keyword).test(foldText(text));
}

export function matchesAnyKeyword(text: string, keywords: readonly string[]): boolean {
  const folded = foldText(text);
  return keywords.some((k) => k.replace(/[\s*-]/g, "") !== "" && patternOf(k).test(folded));
}

export const SCHOOL_WORDS: readonly string[] = [
  "school", "college", "grammar", "university", "tafe", "primary", "high", "campus",
];

/** Words of a park's name; plurals come with the optional "s". */
export const PARK_WORDS: readonly string[] = [
  "park*", "reserve", "playground", "garden", "oval", "field", "domain", "common", "ground", "sportsground", "showground",
];
/** A word ending in "park" ("Centrepark", "Skatepark"). */
const WORD_ENDING_IN_PARK = /(?:^|[^\p{L}\p{N}])\p{L}+park(?![\p{L}\p{N}])/u;

export function hasParkWord(name: string): boolean {
  return matchesAnyKeyword(name, PARK_WORDS) || WORD_ENDING_IN_PARK.test(foldText(name));
}

export function isSchoolName(name: string): boolean {
  return matchesAnyKeyword(name, SCHOOL_WORDS);
}

const PARK_TYPES = ["park", "playground", "stadium"];

/**
 * Whether a "parks" place is a park: its types say so; with other types it
 * is, unless it is a sports complex without a park word in its name; without
 * types its name decides.
 */
export function passesParkTest(name: string, types: readonly string[] | null | undefined): boolean {
  if (types && types.length > 0) {
    if (types.some((t) => PARK_TYPES.includes(t))) return true;
    return !types.includes("sports_complex") || hasParkWord(name);
  }
  return hasParkWord(name);
}

/** The name tests of a found place: schools need a school word, parks the park test, others pass. */
export function passesNameTests(c: { name: string; categoryId: string | null; types?: readonly string[] }): boolean {
  if (c.categoryId === "schools") return isSchoolName(c.name);
  if (c.categoryId === "parks") return passesParkTest(c.name, c.types);
  return true;
}
