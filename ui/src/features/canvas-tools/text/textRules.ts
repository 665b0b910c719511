// The text tool's rules without the page: new free texts and their style,
// what typing may put into a text, the hit box and the rotation handle's
// angle, where a boundary text stands, and the edits that add, change and
// delete texts.
import type { BlockMarker, BlockText, FreeText, PhotoEditState, Point } from "../../../domain/photoEdit";
import type { StickyTextStyle } from "../../../domain/settings";

/** The style part of a text: what a new text copies and what the sticky style keeps. */
export interface TextStyle {
  fontSize: number;
  fontId: string;
  fontName?: string;
  color: string;
  showBackground: boolean;
  bgColor: string;
  bgOpacity: number;
}

export const TEXT_STYLE_DEFAULTS: Readonly<TextStyle> = Object.freeze({
  fontSize: 16,
  fontId: "bundled:inter",
  color: "#FFFFFF",
  showBackground: false,
  bgColor: "#000000",
  bgOpacity: 0.6,
});

export const NEW_TEXT_CONTENT = "New text";
export const TEXT_SIZE_RANGE = { min: 10, max: 72 } as const;
export const TEXT_ROTATION_RANGE = { min: -180, max: 180 } as const;

/** "ft-" + the time and a random number below 1048576, both in base 36. */
export function freeTextId(nowMs: number, random: () => number): string {
  return `ft-${nowMs.toString(36)}-${Math.floor(random() * 1048576).toString(36)}`;
}

/** The style of a text, with anything unusable at its default. */
export function styleOf(t: Partial<TextStyle> | null | undefined): TextStyle {
  const d = TEXT_STYLE_DEFAULTS;
  const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);
  const str = (v: unknown, fallback: string) => (typeof v === "string" && v !== "" ? v : fallback);
  const out: TextStyle = {
    fontSize: num(t?.fontSize, d.fontSize),
    fontId: str(t?.fontId, d.fontId),
    color: str(t?.color, d.color),
    showBackground: typeof t?.showBackground === "boolean" ? t.showBackground : d.showBackground,
    bgColor: str(t?.bgColor, d.bgColor),
    bgOpacity: num(t?.bgOpacity, d.bgOpacity),
  };
  if (typeof t?.fontName === "string" && t.fontName !== "") out.fontName = t.fontName;
  return out;
}

/** A new text's style: the selected text's, else the last style used, else the defaults. */
export function newTextStyle(selected: Partial<TextStyle> | null, sticky: StickyTextStyle | null): TextStyle {
  return styleOf(selected ?? sticky);
}

export function newFreeText(at: Point, style: TextStyle, id: string): FreeText {
  return { id, x: at.x, y: at.y, content: NEW_TEXT_CONTENT, ...style, rotation: 0 };
}

/** Typed text without control characters and without halves of surrogate pairs. */
export function cleanTypedText(raw: string): string {
  let out = "";
  for (let i = 0; i < raw.length; i++) {
    const c = raw.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const next = raw.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += raw[i]! + raw[i + 1]!;
        i++;
      }
      continue;
    }
    if (c >= 0xdc00 && c <= 0xdfff) continue;
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) continue;
    out += raw[i]!;
  }
  return out;
}

/** The grab area of a text drawn at `size` screen pixels: (width, height), centred on the text. */
export function textHitBox(content: string, size: number): { width: number; height: number } {
  const chars = [...content].length;
  return { width: Math.max(chars * size * 0.64, size), height: 1.4 * size };
}

/** How far above the text's box the rotation handle stands (screen pixels). */
export const handleGap = (size: number) => Math.max(20, size);

/** Half away from zero. */
const round = (v: number) => Math.sign(v) * Math.round(Math.abs(v));

/** An angle brought into −180..180. */
export function wrapDegrees(a: number): number {
  const w = ((((a + 180) % 360) + 360) % 360) - 180;
  return w === -180 && a > 0 ? 180 : w;
}

/**
 * The rotation the handle gives: the angle from the text's centre to the
 * pointer plus 90° (straight above the centre is 0), in whole degrees.
 * `cropAngle` turns a screen angle into the photo's when a crop is shown.
 */
export function rotationFromHandle(centre: Point, pointer: Point, cropAngle = 0): number {
  const deg = (Math.atan2(pointer.y - centre.y, pointer.x - centre.x) * 180) / Math.PI;
  return wrapDegrees(round(wrapDegrees(deg + 90 + cropAngle)));
}

/** The mean of the boundary's points (a boundary text's offsets are from it). */
export function boundaryCentre(marker: Pick<BlockMarker, "points">): Point {
  const n = marker.points.length;
  return {
    x: marker.points.reduce((a, p) => a + p.x, 0) / n,
    y: marker.points.reduce((a, p) => a + p.y, 0) / n,
  };
}

/** A boundary text that moved more than half a pixel away from the centroid can be reset. */
export function movedFromCentre(t: Pick<BlockText, "offsetX" | "offsetY">): boolean {
  return Math.hypot(t.offsetX || 0, t.offsetY || 0) > 0.5;
}

// ---- which text -------------------------------------------------------------------

export type TextRef = { kind: "free"; id: string } | { kind: "boundary"; index: number };

export const sameRef = (a: TextRef | null, b: TextRef | null) =>
  !!a && !!b && (a.kind === "free" ? b.kind === "free" && a.id === b.id : b.kind === "boundary" && a.index === b.index);

export function textOf(s: PhotoEditState, ref: TextRef | null): FreeText | BlockText | null {
  if (!ref) return null;
  if (ref.kind === "free") return s.freeTexts?.find((t) => t.id === ref.id) ?? null;
  return s.blockMarker?.texts?.[ref.index] ?? null;
}

/** Changes one text; a text that is gone leaves the state as it is. */
export function patchText(s: PhotoEditState, ref: TextRef, patch: Partial<FreeText & BlockText>): PhotoEditState {
  if (ref.kind === "free") {
    const list = s.freeTexts ?? [];
    if (!list.some((t) => t.id === ref.id)) return s;
    return { ...s, freeTexts: list.map((t) => (t.id === ref.id ? { ...t, ...patch, id: t.id } : t)) };
  }
  const m = s.blockMarker;
  if (!m?.texts?.[ref.index]) return s;
  return { ...s, blockMarker: { ...m, texts: m.texts.map((t, i) => (i === ref.index ? { ...t, ...patch } : t)) } };
}

/**
 * Deletes one text. The last free text of a photo whose boundary has no
 * points takes the empty boundary record that carried it along.
 */
export function deleteText(s: PhotoEditState, ref: TextRef): PhotoEditState {
  if (ref.kind === "boundary") {
    const m = s.blockMarker;
    if (!m?.texts?.[ref.index]) return s;
    return { ...s, blockMarker: { ...m, texts: m.texts.filter((_, i) => i !== ref.index) } };
  }
  const list = s.freeTexts ?? [];
  if (!list.some((t) => t.id === ref.id)) return s;
  const freeTexts = list.filter((t) => t.id !== ref.id);
  const out: PhotoEditState = { ...s, freeTexts };
  if (freeTexts.length === 0 && s.blockMarker && (s.blockMarker.points?.length ?? 0) === 0) out.blockMarker = null;
  return out;
}

/** The selection after a delete: gone when it was the deleted text, one up when a boundary text before it went. */
export function refAfterDelete(selected: TextRef | null, deleted: TextRef): TextRef | null {
  if (!selected || sameRef(selected, deleted)) return null;
  if (selected.kind === "boundary" && deleted.kind === "boundary" && deleted.index < selected.index)
    return { kind: "boundary", index: selected.index - 1 };
  return selected;
}
