// The optional settings a stored or imported profile may carry, each checked
// on its own: a key that fails is named and left out, an absent key is
// simply not there. Nothing here throws on outside data.
import { isRecord } from "../../domain/settings";

const CONTROL = /[\u0000-\u001f\u007f]/;

/** No control characters and no half of a surrogate pair without its other half. */
function cleanText(s: string): boolean {
  if (CONTROL.test(s)) return false;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const n = s.charCodeAt(i + 1);
      if (!(n >= 0xdc00 && n <= 0xdfff)) return false;
      i++;
    } else if (c >= 0xdc00 && c <= 0xdfff) return false;
  }
  return true;
}

const chars = (s: string) => Array.from(s).length;

/** A clean text of `min`..`max` characters. */
function textOf(v: unknown, min: number, max: number): v is string {
  return typeof v === "string" && cleanText(v) && chars(v) >= min && chars(v) <= max;
}

/** A name, colour or id: 1 to 200 clean characters. */
export const isShortText = (v: unknown): v is string => textOf(v, 1, 200);

const inRange = (v: unknown, lo: number, hi: number): v is number =>
  typeof v === "number" && Number.isFinite(v) && v >= lo && v <= hi;
const above0 = (v: unknown, hi: number): v is number => inRange(v, 0, hi) && v > 0;
const bool = (v: unknown): v is boolean => typeof v === "boolean";
const oneOf = <T extends string>(v: unknown, values: readonly T[]): v is T => values.includes(v as T);

export interface ProfileTextStyle {
  fontSize: number;
  fontId: string;
  fontName?: string;
  color: string;
  showBackground: boolean;
  bgColor: string;
  bgOpacity: number;
}

export interface ProfileBoundaryStyle {
  stroke: { color: string; width: number };
  fill: { color: string; opacity: number };
  outside: { color: string; opacity: number; effectBlur: boolean; effectBw: boolean; blurAmount: number };
}

export interface ProfileDistance {
  distanceMeasure: "straight" | "route";
  distanceDisplay: "distance" | "driveTime" | "walkTime";
  metricKm: boolean;
}

/** A place as a profile keeps it. */
export interface ProfilePlace {
  name: string;
  customName?: string;
  lat: number;
  lon: number;
  address: string;
  placeId?: string;
  categoryId?: string;
}

export interface ProfileAutoPoi {
  preset: string;
  selectedOnly: boolean;
  count: number;
  maxDistanceM: number;
}

export interface ProfileShadow {
  mode: "none" | "drop" | "glow";
  color: string;
  blur: number;
  opacity: number;
  distance: number;
}

export const MAX_PROFILE_PLACES = 50;

function textStyle(v: unknown): ProfileTextStyle | null {
  if (!isRecord(v)) return null;
  const ok =
    above0(v.fontSize, 1000) &&
    isShortText(v.fontId) &&
    (v.fontName === undefined || textOf(v.fontName, 0, 200)) &&
    isShortText(v.color) &&
    isShortText(v.bgColor) &&
    bool(v.showBackground) &&
    inRange(v.bgOpacity, 0, 1);
  return ok ? (v as unknown as ProfileTextStyle) : null;
}

function boundaryStyle(v: unknown): ProfileBoundaryStyle | null {
  if (!isRecord(v) || !isRecord(v.stroke) || !isRecord(v.fill) || !isRecord(v.outside)) return null;
  const { stroke, fill, outside } = v;
  const ok =
    isShortText(stroke.color) &&
    inRange(stroke.width, 0, 1000) &&
    isShortText(fill.color) &&
    inRange(fill.opacity, 0, 1) &&
    isShortText(outside.color) &&
    inRange(outside.opacity, 0, 1) &&
    bool(outside.effectBlur) &&
    bool(outside.effectBw) &&
    inRange(outside.blurAmount, 0, 10000);
  return ok ? (v as unknown as ProfileBoundaryStyle) : null;
}

function distance(v: unknown): ProfileDistance | null {
  if (!isRecord(v)) return null;
  const ok =
    oneOf(v.distanceMeasure, ["straight", "route"] as const) &&
    oneOf(v.distanceDisplay, ["distance", "driveTime", "walkTime"] as const) &&
    bool(v.metricKm);
  return ok ? (v as unknown as ProfileDistance) : null;
}

function categoryList(v: unknown): string[] | null {
  if (!Array.isArray(v) || v.length > 50 || !v.every(isShortText)) return null;
  return [...new Set(v as string[])];
}

function autoPoi(v: unknown): ProfileAutoPoi | null {
  if (!isRecord(v)) return null;
  const ok =
    isShortText(v.preset) &&
    bool(v.selectedOnly) &&
    inRange(v.count, 1, 50) &&
    Number.isInteger(v.count) &&
    above0(v.maxDistanceM, 100000);
  return ok ? (v as unknown as ProfileAutoPoi) : null;
}

/** One place of a profile, or null when any field fails. */
export function checkPlace(v: unknown): ProfilePlace | null {
  if (!isRecord(v)) return null;
  const ok =
    isShortText(v.name) &&
    inRange(v.lat, -90, 90) &&
    inRange(v.lon, -180, 180) &&
    textOf(v.address, 0, 500) &&
    (v.customName === undefined || isShortText(v.customName)) &&
    (v.placeId === undefined || textOf(v.placeId, 1, 300)) &&
    (v.categoryId === undefined || isShortText(v.categoryId));
  return ok ? (v as unknown as ProfilePlace) : null;
}

function places(v: unknown): ProfilePlace[] | null {
  if (!Array.isArray(v) || v.length > MAX_PROFILE_PLACES) return null;
  const out: ProfilePlace[] = [];
  for (const p of v) {
    const ok = checkPlace(p);
    // One bad place makes the whole list unusable: a partial set would be a different look.
    if (!ok) return null;
    out.push(ok);
  }
  return out;
}

function shadow(v: unknown): ProfileShadow | null {
  if (!isRecord(v)) return null;
  const ok =
    oneOf(v.mode, ["none", "drop", "glow"] as const) &&
    isShortText(v.color) &&
    inRange(v.blur, 0, 1000) &&
    inRange(v.opacity, 0, 1) &&
    inRange(v.distance, 0, 1000);
  return ok ? (v as unknown as ProfileShadow) : null;
}

export interface ProfileOptions {
  boundaryTextStyle?: ProfileTextStyle;
  boundaryStyle?: ProfileBoundaryStyle;
  distance?: ProfileDistance;
  searchCategories?: string[];
  autoPoiCategories?: string[];
  autoPoi?: ProfileAutoPoi;
  pois?: ProfilePlace[];
  exportPresetId?: string;
  shadow?: ProfileShadow;
}

const CHECKS: { [K in keyof ProfileOptions]-?: (v: unknown) => ProfileOptions[K] | null } = {
  boundaryTextStyle: textStyle,
  boundaryStyle,
  distance,
  searchCategories: categoryList,
  autoPoiCategories: categoryList,
  autoPoi,
  pois: places,
  exportPresetId: (v) => (isShortText(v) ? v : null),
  shadow,
};

export const OPTIONAL_KEYS = Object.keys(CHECKS) as (keyof ProfileOptions)[];

/** The usable optional settings of a profile, and the keys present but unusable. */
export function readProfileOptions(p: Record<string, unknown>): { options: ProfileOptions; invalid: (keyof ProfileOptions)[] } {
  const options: ProfileOptions = {};
  const invalid: (keyof ProfileOptions)[] = [];
  for (const key of OPTIONAL_KEYS) {
    if (p[key] === undefined) continue;
    const value = CHECKS[key](p[key]);
    if (value === null) invalid.push(key);
    else (options as Record<string, unknown>)[key] = value;
  }
  return { options, invalid };
}
