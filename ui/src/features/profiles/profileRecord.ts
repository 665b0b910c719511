// The stored profile record and the two rules other features rely on before
// the Profile tab exists: whether two profiles are the same look (the
// fingerprint), and whether applying one sets the font.

export interface Profile {
  id: string;
  name: string;
  isBuiltIn?: boolean;
  style: Record<string, unknown>;
  anchorStyle?: Record<string, unknown>;
  updatedAt?: number;
  fontId?: string;
  logoId?: string | null;
  boundaryTextStyle?: Record<string, unknown>;
  boundaryStyle?: Record<string, unknown>;
  distance?: Record<string, unknown>;
  exportPresetId?: string;
  pois?: Record<string, unknown>[];
  favoritePoiIds?: string[];
  searchCategories?: string[];
  autoPoiCategories?: string[];
  autoPoi?: Record<string, unknown>;
  shadow?: Record<string, unknown>;
  [k: string]: unknown;
}

/** What a stored list entry must have to be used as a profile at all. */
export function isStoredProfile(v: unknown): v is Profile {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return false;
  const p = v as Record<string, unknown>;
  return typeof p.id === "string" && typeof p.name === "string" && typeof p.style === "object" && p.style !== null && !Array.isArray(p.style);
}

/** Applying sets the font when the profile has one, is built in, or predates saving it optionally. */
export function carriesFont(p: Pick<Profile, "fontId" | "isBuiltIn" | "updatedAt">): boolean {
  return typeof p.fontId === "string" || p.isBuiltIn === true || p.updatedAt === undefined;
}

/** The label style without the key older bundle readers need. */
export function withoutShowPin<S extends Record<string, unknown>>(style: S): S {
  if (!("showPin" in style)) return style;
  const { showPin: _drop, ...rest } = style;
  return rest as S;
}

function canonical(v: unknown): unknown {
  if (Array.isArray(v)) return v.map((x) => (x === undefined ? null : canonical(x)));
  if (typeof v === "object" && v !== null) {
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(v).sort()) {
      const x = (v as Record<string, unknown>)[k];
      if (x !== undefined) out[k] = canonical(x);
    }
    return out;
  }
  return v;
}

const sortedSet = (v: unknown) =>
  Array.isArray(v) ? [...new Set(v.filter((x): x is string => typeof x === "string"))].sort() : v;

/**
 * The look a profile gives, as text: two profiles with the same fingerprint
 * are the same whatever their names and ids. Keys are sorted at every depth
 * and absent values left out, so key order and stored-versus-missing
 * optional keys do not tell profiles apart.
 */
export function profileFingerprint(p: Profile): string {
  return JSON.stringify(
    canonical({
      style: p.style && typeof p.style === "object" ? withoutShowPin(p.style) : p.style,
      anchorStyle: p.anchorStyle,
      fontId: p.fontId,
      logoId: p.logoId,
      favoritePoiIds: p.favoritePoiIds,
      boundaryTextStyle: p.boundaryTextStyle,
      boundaryStyle: p.boundaryStyle,
      distance: p.distance,
      searchCategories: sortedSet(p.searchCategories),
      autoPoiCategories: sortedSet(p.autoPoiCategories),
      autoPoi: p.autoPoi,
      pois: p.pois,
      exportPresetId: p.exportPresetId,
      shadow: p.shadow,
    }),
  );
}

/** The most own profiles kept. */
export const MAX_PROFILES = 100;
