// Saving the current look as a profile: what the save dialog can write, the
// values it reads from the open folder and the interface, and the record it
// builds over a stored profile when updating.
import type { BlockMarker } from "../../domain/photoEdit";
import { labelFontId } from "../../domain/styles";
import type { ProfileBoundaryStyle, ProfileDistance, ProfilePlace, ProfileTextStyle } from "./checks";
import { MAX_PROFILES, type Profile } from "./profileRecord";

export type SaveItem = "font" | "logo" | "textStyle" | "boundaryStyle" | "distance" | "exportPreset" | "pois" | "starredPois";
export const SAVE_ITEMS: readonly SaveItem[] = [
  "font", "logo", "textStyle", "boundaryStyle", "distance", "exportPreset", "pois", "starredPois",
];
export type SaveSelection = Record<SaveItem, boolean>;

/** Everything is ticked when the dialog opens. */
export function fullSelection(): SaveSelection {
  return Object.fromEntries(SAVE_ITEMS.map((k) => [k, true])) as SaveSelection;
}

/** What is current when saving; null where there is nothing to save. */
export interface CurrentLook {
  labelStyle: Record<string, unknown>;
  anchorStyle: Record<string, unknown>;
  logoId: string | null;
  textStyle: ProfileTextStyle | null;
  boundaryStyle: ProfileBoundaryStyle | null;
  distance: ProfileDistance;
  exportPresetId: string | null;
  pois: ProfilePlace[];
}

// ---- boundary style ------------------------------------------------------------

type LooseBoundary = Pick<BlockMarker, "stroke" | "fill" | "outside">;

export const DEFAULT_BOUNDARY: ProfileBoundaryStyle = {
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4, effectBlur: false, effectBw: false, blurAmount: 24 },
};

/** The style cut to the fields a profile keeps; switches from an older single effect, blur 24 when missing. */
export function reduceBoundaryStyle(b: LooseBoundary): ProfileBoundaryStyle {
  const o = b.outside;
  const effect = (o as { effect?: unknown }).effect;
  return {
    stroke: { color: b.stroke.color, width: b.stroke.width },
    fill: { color: b.fill.color, opacity: b.fill.opacity },
    outside: {
      color: o.color,
      opacity: o.opacity,
      effectBlur: typeof o.effectBlur === "boolean" ? o.effectBlur : effect === "blur",
      effectBw: typeof o.effectBw === "boolean" ? o.effectBw : effect === "bw",
      blurAmount: typeof o.blurAmount === "number" ? o.blurAmount : 24,
    },
  };
}

function sameColour(a: string, b: string) {
  return a.toLowerCase() === b.toLowerCase();
}

function isDefaultBoundary(b: ProfileBoundaryStyle): boolean {
  const d = DEFAULT_BOUNDARY;
  return (
    sameColour(b.stroke.color, d.stroke.color) && b.stroke.width === d.stroke.width &&
    sameColour(b.fill.color, d.fill.color) && b.fill.opacity === d.fill.opacity &&
    sameColour(b.outside.color, d.outside.color) && b.outside.opacity === d.outside.opacity &&
    b.outside.effectBlur === d.outside.effectBlur && b.outside.effectBw === d.outside.effectBw &&
    b.outside.blurAmount === d.outside.blurAmount
  );
}

/**
 * The boundary style worth saving: the folder's next-boundary style over the
 * interface's, else the shown photo's drawn boundary, else the interface's
 * when someone changed it.
 */
export function currentBoundaryStyle(
  folderNext: LooseBoundary | null,
  shown: (LooseBoundary & { points: readonly unknown[] }) | null | undefined,
  current: LooseBoundary,
): ProfileBoundaryStyle | null {
  if (folderNext) {
    return reduceBoundaryStyle({
      stroke: { ...current.stroke, ...folderNext.stroke },
      fill: { ...current.fill, ...folderNext.fill },
      outside: { ...current.outside, ...folderNext.outside },
    });
  }
  if (shown && shown.points.length > 0) return reduceBoundaryStyle(shown);
  const mine = reduceBoundaryStyle(current);
  return isDefaultBoundary(mine) ? null : mine;
}

// ---- distance ----------------------------------------------------------------

/** The folder's profile distance when it has one, else the account's. */
export function effectiveDistance(folder: ProfileDistance | null | undefined, account: ProfileDistance): ProfileDistance {
  const d = folder ?? account;
  return { distanceMeasure: d.distanceMeasure, distanceDisplay: d.distanceDisplay, metricKm: d.metricKm };
}

// ---- building the record -----------------------------------------------------------

const copy = <T>(v: T): T => structuredClone(v);

export interface SaveRequest {
  name: string;
  selection: SaveSelection;
  current: CurrentLook;
  /** Place keys of the starred places ticked in the dialog. */
  starred: readonly string[];
  now: number;
  /** The stored profile when updating. */
  stored?: Profile;
}

/** The profile a save writes: unselected items, and selected ones with nothing current, keep their stored values. */
export function buildProfile(r: SaveRequest): Profile {
  const { selection: sel, current: c } = r;
  const p: Profile = {
    ...(r.stored ? copy(r.stored) : {}),
    id: r.stored?.id ?? `custom-${r.now}`,
    name: r.name.trim(),
    isBuiltIn: false,
    style: copy(c.labelStyle),
    anchorStyle: copy(c.anchorStyle),
    updatedAt: r.now,
  };
  if (sel.font) p.fontId = labelFontId(c.labelStyle);
  if (sel.logo && c.logoId !== null) p.logoId = c.logoId;
  if (sel.textStyle && c.textStyle) p.boundaryTextStyle = copy(c.textStyle) as unknown as Record<string, unknown>;
  if (sel.boundaryStyle && c.boundaryStyle) p.boundaryStyle = reduceBoundaryStyle(c.boundaryStyle) as unknown as Record<string, unknown>;
  if (sel.distance) p.distance = copy(c.distance) as unknown as Record<string, unknown>;
  if (sel.exportPreset && c.exportPresetId !== null) p.exportPresetId = c.exportPresetId;
  if (sel.pois && c.pois.length > 0) p.pois = copy(c.pois) as unknown as Record<string, unknown>[];
  if (sel.starredPois) {
    // An update records the ticks even when none is ticked; a new profile only names some.
    if (r.stored || r.starred.length > 0) p.favoritePoiIds = [...r.starred];
  }
  return p;
}

export type SaveOutcome = { ok: true; list: Profile[]; profile: Profile } | { ok: false };

/** A new profile joins the list unless it is full (then nothing happens). */
export function addProfile(list: readonly Profile[], r: Omit<SaveRequest, "stored">): SaveOutcome {
  if (list.length >= MAX_PROFILES) return { ok: false };
  const profile = buildProfile(r);
  return { ok: true, list: [...list, profile], profile };
}

/** The stored profile of that id rebuilt; nothing happens when it is gone. */
export function replaceProfile(list: readonly Profile[], id: string, r: Omit<SaveRequest, "stored">): SaveOutcome {
  const stored = list.find((p) => p.id === id);
  if (!stored) return { ok: false };
  const profile = buildProfile({ ...r, stored });
  return { ok: true, list: list.map((p) => (p.id === id ? profile : p)), profile };
}
