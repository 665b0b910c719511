// The interface's per-machine settings in web storage: every "velmorant_" key,
// its default and how its text is read. Reads never throw (a missing key, an
// unreadable value or a storage that throws gives the default); writes that
// fail change nothing but the stored value.

/** The part of web storage the settings need; tests hand in their own. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const KEYS = {
  apiBase: "velmorant_api_base",
  autoPoiCategories: "velmorant_auto_poi_categories",
  autoPoiCount: "velmorant_auto_poi_count",
  autoPoiMaxDistance: "velmorant_auto_poi_max_distance_m",
  autoPoiSelectedOnly: "velmorant_auto_poi_selected_only",
  boundaryGrid: "velmorant_boundary_grid",
  correctAllPois: "velmorant_correct_all_pois",
  customPresets: "velmorant_custom_presets",
  defaultLogoId: "velmorant_default_logo_id",
  discoverCategories: "velmorant_discover_categories",
  exifFirst: "velmorant_exif_first",
  exportPresets: "velmorant_export_presets",
  favorites: "velmorant_favorites",
  georefEnabled: "velmorant_georef_enabled",
  georefUrl: "velmorant_georef_url",
  importMode: "velmorant_import_mode",
  lastFolder: "velmorant_last_folder",
  lastFolderReopening: "velmorant_last_folder_reopening",
  /**
   * A local session's account preferences (no account, so the web API cannot
   * keep them): the same JSON record the web API keeps ({units,
   * distanceMeasure, distanceDisplay, metricKm, searchRadius, …}); default {}
   * (every preference at its default); an unreadable value reads as {}.
   * Written by Settings at each change; read at start.
   */
  localPreferences: "velmorant_local_preferences",
  panelSide: "velmorant_panel_side",
  pendingResults: "velmorant_pending_results",
  projectionModel: "velmorant_projection_model",
  reopenLastFolder: "velmorant_reopen_last_folder",
  sensorScale: "velmorant_sensor_scale",
  stickyTextStyle: "velmorant_sticky_text_style",
  tourDone: "velmorant_tour_done",
  walkthroughDone: "velmorant_walkthrough_done",
  whatsNewSeen: "velmorant_whatsnew_seen",
} as const;

/** Local storage of the web view, or null where even asking for it throws. */
export function browserStorage(): KeyValueStorage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/** A parser answers the value, or undefined when the text is unusable. */
export type Parser<T> = (raw: string) => T | undefined;

export function readSetting<T>(storage: KeyValueStorage | null, key: string, parse: Parser<T>, fallback: T): T {
  try {
    const raw = storage?.getItem(key);
    if (raw === null || raw === undefined) return fallback;
    const v = parse(raw);
    return v === undefined ? fallback : v;
  } catch {
    return fallback;
  }
}

/** Writes a value (null removes the key); answers whether the storage took it. */
export function writeSetting(storage: KeyValueStorage | null, key: string, value: string | null): boolean {
  if (!storage) return false;
  try {
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

// ---- parse rules -------------------------------------------------------------

const text: Parser<string> = (raw) => raw;
/** On only for this exact text. */
const onlyIf = (on: string): Parser<boolean> => (raw) => raw === on;
/** On unless the text is exactly "off". */
const unlessOff: Parser<boolean> = (raw) => raw !== "off";

export function parseJson(raw: string): unknown {
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}

/** A whole number written in decimal; "6.5", "6e0", " 6" and "" are not. */
function wholeNumber(raw: string): number | undefined {
  return /^-?\d+$/.test(raw) ? Number(raw) : undefined;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const parseAutoPoiCount: Parser<number> = (raw) => {
  const n = wholeNumber(raw);
  return n === undefined ? undefined : clamp(n, 3, 8);
};

export const parseAutoPoiMaxDistance: Parser<number> = (raw) => {
  if (raw.trim() === "") return undefined;
  const n = Number(raw);
  if (!Number.isFinite(n)) return undefined;
  return clamp(Math.round(n / 100) * 100, 500, 3500);
};

export const parseSensorScale: Parser<number> = (raw) => {
  if (raw.trim() === "") return undefined;
  const n = Number(raw);
  return n > 0.8 && n < 1.25 ? n : undefined;
};

export type ImportMode = "all" | "select";
export type PanelSide = "left" | "right";
export type ProjectionModel = "v1" | "v2";

export interface StickyTextStyle {
  fontSize: number;
  fontId: string;
  fontName?: string;
  color?: string;
  showBackground?: boolean;
  bgColor?: string;
  bgOpacity?: number;
}

export const parseStickyTextStyle: Parser<StickyTextStyle> = (raw) => {
  const v = parseJson(raw);
  if (!isRecord(v) || typeof v.fontId !== "string" || typeof v.fontSize !== "number" || !Number.isFinite(v.fontSize))
    return undefined;
  return v as unknown as StickyTextStyle;
};

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// ---- categories --------------------------------------------------------------

/** POI Search's categories in the order they are offered. */
export const DISCOVER_CATEGORIES = ["schools", "parks", "transport", "shopping", "hospitals", "landmarks", "lifestyle"];
/** Auto POI's categories in the order they are offered. */
export const AUTO_POI_CATEGORIES = ["schools", "parks", "transport", "shopping", "landmarks", "lifestyle"];
export const DEFAULT_DISCOVER_CATEGORIES = ["schools", "parks", "transport", "shopping", "landmarks"];
/** The Family preset. */
export const DEFAULT_AUTO_POI_CATEGORIES = ["schools", "parks", "shopping"];

/**
 * A stored category list: an empty list means none; known ids are taken in
 * the order of the offer; a list of unknown ids only, or unreadable text, is
 * the default.
 */
export function parseCategoryList(raw: string, offered: readonly string[], fallback: readonly string[]): string[] {
  const v = parseJson(raw);
  if (!Array.isArray(v)) return [...fallback];
  if (v.length === 0) return [];
  const known = offered.filter((id) => v.includes(id));
  return known.length > 0 ? known : [...fallback];
}

/**
 * The text to store for a selection: the known ids in the offer's order, then
 * the ids of the stored list this version does not know, so a newer version's
 * categories survive.
 */
export function categoryListText(selected: readonly string[], offered: readonly string[], storedRaw: string | null): string {
  const out = offered.filter((id) => selected.includes(id));
  const stored = storedRaw === null ? undefined : parseJson(storedRaw);
  if (Array.isArray(stored))
    for (const id of stored) if (typeof id === "string" && !offered.includes(id) && !out.includes(id)) out.push(id);
  return JSON.stringify(out);
}

// ---- the register ------------------------------------------------------------

/** Reads of every key with its rule and default. */
export function settingsReader(storage: KeyValueStorage | null) {
  const read = <T>(key: string, parse: Parser<T>, fallback: T) => readSetting(storage, key, parse, fallback);
  const nonEmpty: Parser<string> = (raw) => (raw === "" ? undefined : raw);
  return {
    apiBase: () => read<string | null>(KEYS.apiBase, nonEmpty, null),
    autoPoiCategories: () =>
      read(KEYS.autoPoiCategories, (r) => parseCategoryList(r, AUTO_POI_CATEGORIES, DEFAULT_AUTO_POI_CATEGORIES), [
        ...DEFAULT_AUTO_POI_CATEGORIES,
      ]),
    autoPoiCount: () => read(KEYS.autoPoiCount, parseAutoPoiCount, 6),
    autoPoiMaxDistance: () => read(KEYS.autoPoiMaxDistance, parseAutoPoiMaxDistance, 3500),
    autoPoiSelectedOnly: () => read(KEYS.autoPoiSelectedOnly, onlyIf("1"), false),
    boundaryGrid: () => read(KEYS.boundaryGrid, onlyIf("on"), false),
    correctAllPois: () => read(KEYS.correctAllPois, unlessOff, true),
    defaultLogoId: () => read<string | null>(KEYS.defaultLogoId, nonEmpty, null),
    discoverCategories: () =>
      read(KEYS.discoverCategories, (r) => parseCategoryList(r, DISCOVER_CATEGORIES, DEFAULT_DISCOVER_CATEGORIES), [
        ...DEFAULT_DISCOVER_CATEGORIES,
      ]),
    exifFirst: () => read(KEYS.exifFirst, unlessOff, true),
    /** "on" always may run, "off" never, null leaves it to the web API's flag. */
    georefEnabled: () =>
      read<boolean | null>(KEYS.georefEnabled, (r) => (r === "on" ? true : r === "off" ? false : undefined), null),
    georefUrl: () => read<string | null>(KEYS.georefUrl, nonEmpty, null),
    importMode: () => read<ImportMode>(KEYS.importMode, (r) => (r === "select" ? "select" : "all"), "all"),
    panelSide: () => read<PanelSide>(KEYS.panelSide, (r) => (r === "left" ? "left" : "right"), "right"),
    projectionModel: () => read<ProjectionModel>(KEYS.projectionModel, (r) => (r === "v1" ? "v1" : "v2"), "v2"),
    reopenLastFolder: () => read(KEYS.reopenLastFolder, unlessOff, true),
    sensorScale: () => read(KEYS.sensorScale, parseSensorScale, 1),
    stickyTextStyle: () => read<StickyTextStyle | null>(KEYS.stickyTextStyle, parseStickyTextStyle, null),
    /** The walkthrough counts as done when either key (the older one too) is present. */
    walkthroughDone: () =>
      read(KEYS.walkthroughDone, () => true, false) || read(KEYS.tourDone, () => true, false),
    whatsNewSeen: () => read<string | null>(KEYS.whatsNewSeen, text, null),
  };
}

// ---- stored lists ------------------------------------------------------------

export interface StoredList<T> {
  items: T[];
  /** The damaged text, kept aside under `${key}_damaged` so it can be recovered. */
  damaged: boolean;
}

/**
 * Profiles, presets and starred places: a JSON list whose entries pass
 * `accept`. A value that does not parse or is not a list starts empty, and its
 * text is kept aside rather than lost at the next write.
 */
export function readStoredList<T>(
  storage: KeyValueStorage | null,
  key: string,
  accept: (v: unknown) => v is T,
  max = Infinity,
): StoredList<T> {
  let raw: string | null = null;
  try {
    raw = storage?.getItem(key) ?? null;
  } catch {
    return { items: [], damaged: false };
  }
  if (raw === null) return { items: [], damaged: false };
  const v = parseJson(raw);
  if (!Array.isArray(v)) {
    writeSetting(storage, key + "_damaged", raw);
    return { items: [], damaged: true };
  }
  return { items: v.filter(accept).slice(0, max), damaged: false };
}

// ---- last folder -------------------------------------------------------------

export interface LastFolder {
  path: string;
  partial: boolean;
  /** The previous start-up reopening of this folder never finished. */
  unfinished: boolean;
}

/** Remembers an opened folder; the onboarding sample is never remembered. */
export function rememberLastFolder(storage: KeyValueStorage | null, path: string, partial: boolean, sample: boolean) {
  if (sample) return;
  writeSetting(storage, KEYS.lastFolder, JSON.stringify(partial ? { path, partial: true } : { path }));
}

export function readLastFolder(storage: KeyValueStorage | null): LastFolder | null {
  const v = readSetting<unknown>(storage, KEYS.lastFolder, parseJson, null);
  if (!isRecord(v) || typeof v.path !== "string" || v.path === "") return null;
  const reopening = readSetting<string | null>(storage, KEYS.lastFolderReopening, text, null);
  return { path: v.path, partial: v.partial === true, unfinished: reopening === v.path };
}

export function markReopening(storage: KeyValueStorage | null, path: string) {
  writeSetting(storage, KEYS.lastFolderReopening, path);
}

export function clearReopening(storage: KeyValueStorage | null) {
  writeSetting(storage, KEYS.lastFolderReopening, null);
}
