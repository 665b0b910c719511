// What a photo's state or document text holds: content worth a sidecar, a text to compare, data from a newer version.
import type { PhotoEditState } from "../../../domain/photoEdit";
import { TONE_KEYS } from "../../../domain/photoEdit";
import { canonicalText, copyRecord, isRecord, keysOf, parseJson, put, removeKey, writeJson } from "../document";

export const stripBom = (t: string) => (t.charCodeAt(0) === 0xfeff ? t.slice(1) : t);
export const isEmptyText = (t: string | null | undefined) => t === null || t === undefined || stripBom(t) === "";

/** A document's `updatedAt` one millisecond later; a value that is not a date stays as it is. */
export function oneMsLater(updatedAt: string): string {
  const t = Date.parse(updatedAt);
  return Number.isFinite(t) && /^\d{4}-\d\d-\d\dT/.test(updatedAt) ? new Date(t + 1).toISOString() : updatedAt;
}

/** Does the state hold anything worth a sidecar. */
export function hasContent(s: PhotoEditState | undefined, flightData: boolean): boolean {
  if (!s) return false;
  const adj = s.adjustments;
  return (
    !!s.anchor ||
    !!s.origin ||
    (s.anchorLabelOffset !== undefined && s.anchorLabelOffset !== null) ||
    (!!s.calibration && s.calibrationSource !== "exif") ||
    (flightData ? (s.enabledPoiIds?.length ?? 0) > 0 : (s.projectedPois?.length ?? 0) > 0) ||
    !!s.blockMarker ||
    (s.freeTexts?.length ?? 0) > 0 ||
    !!s.editedBase ||
    (s.rating !== undefined && s.rating !== null) ||
    s.anchorHidden === true ||
    keysOf(s.editVersions ?? {}).length > 0 ||
    !!s.crop ||
    (!!adj && TONE_KEYS.some((k) => adj[k] !== 0))
  );
}

/**
 * The canonical text with a calibration taken from the flight data left out:
 * that calibration comes back by itself from the photo's metadata, so its
 * arrival after a restore is no change of the user's.
 */
export function comparableText(text: string): string {
  const c = canonicalText(text);
  const json = parseJson(c);
  if (!json.ok || !isRecord(json.value) || !isRecord(json.value.edit)) return c;
  const edit = json.value.edit;
  if (edit.calibrationSource !== "exif") return c;
  const root = copyRecord(json.value);
  const e = copyRecord(edit);
  put(e, "calibration", null);
  removeKey(e, "calibrationSource");
  root.edit = e;
  return writeJson(root, { indent: "", sortKeys: true }) ?? c;
}

/** A closed boundary carrying curve controls from a newer version (drawn and exported straight here). */
export function hasCurvedSides(s: PhotoEditState): boolean {
  const b = s.blockMarker;
  if (!b || !b.closed || b.points.length < 3) return false;
  return b.points.some((p) => isRecord(p.bend) && typeof p.bend.u === "number" && typeof p.bend.v === "number");
}
