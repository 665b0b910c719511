// The crop rectangle's rules, free of React and stores: where crop mode
// starts, how every change is kept inside the photo (or inside the crop the
// photo already carries), what Apply stores, and the frame's move, rotate and
// resize gestures. All values are photo pixels and degrees.
import type { SourceCropLike } from "../../domain/exif";
import type { PhotoCrop } from "../../domain/photoEdit";

export type { SourceCropLike };

export interface Size {
  width: number;
  height: number;
}

/** Corners may pass the edge by this much. */
export const EDGE_TOLERANCE_PX = 0.5;
export const SHRINK_STEPS = 22;
export const SHRINK_MIN = 0.05;
export const RESIZE_STEPS = 20;
export const MIN_SIDE_PX = 200;
export const MAX_ANGLE_DEG = 45;
/** Apply counts a rectangle as the source crop or the whole photo within these. */
export const SAME_PX = 2;
export const SAME_DEG = 0.01;

export interface Aspect {
  id: string;
  label: string;
  /** Width / height; null for free, "original" for the photo's own. */
  ratio: number | null | "original";
}

export const ASPECTS: readonly Aspect[] = [
  { id: "free", label: "Free", ratio: null },
  { id: "original", label: "Original", ratio: "original" },
  { id: "1:1", label: "1:1", ratio: 1 },
  { id: "4:3", label: "4:3", ratio: 4 / 3 },
  { id: "3:2", label: "3:2", ratio: 3 / 2 },
  { id: "16:9", label: "16:9", ratio: 16 / 9 },
  { id: "4:5", label: "4:5", ratio: 4 / 5 },
  { id: "9:16", label: "9:16", ratio: 9 / 16 },
];

/** The aspect's width / height, or null for free ("Original" is 4/3 when the photo's size is unknown). */
export function aspectRatio(id: string, photo: Size | null): number | null {
  const a = ASPECTS.find((x) => x.id === id);
  if (!a || a.ratio === null) return null;
  if (a.ratio === "original") return photo && photo.width > 0 && photo.height > 0 ? photo.width / photo.height : 4 / 3;
  return a.ratio;
}

const finite = (n: number) => Number.isFinite(n);
const rad = (deg: number) => (deg * Math.PI) / 180;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function usableSourceCrop(c: SourceCropLike | null | undefined): SourceCropLike | null {
  return c && [c.cx, c.cy, c.w, c.h, c.angle_deg].every(finite) && c.w > 0 && c.h > 0 ? c : null;
}

const fromSource = (s: SourceCropLike): PhotoCrop => ({ cx: s.cx, cy: s.cy, w: s.w, h: s.h, angleDeg: s.angle_deg });

export function wholePhoto(photo: Size): PhotoCrop {
  return { cx: photo.width / 2, cy: photo.height / 2, w: photo.width, h: photo.height, angleDeg: 0 };
}

/** Crop mode starts from the photo's crop, else the source crop, else the whole photo. */
export function startRect(crop: PhotoCrop | null | undefined, source: SourceCropLike | null, photo: Size): PhotoCrop {
  if (crop && [crop.cx, crop.cy, crop.w, crop.h, crop.angleDeg].every(finite) && crop.w > 0 && crop.h > 0) return { ...crop };
  const s = usableSourceCrop(source);
  return s ? fromSource(s) : wholePhoto(photo);
}

/** Where "Reset" goes: the whole photo (the recorded source crop, for an earlier export). */
export function resetRect(source: SourceCropLike | null, photo: Size): PhotoCrop {
  const s = usableSourceCrop(source);
  return s ? fromSource(s) : wholePhoto(photo);
}

export function corners(r: PhotoCrop): { x: number; y: number }[] {
  const a = rad(r.angleDeg);
  const c = Math.cos(a), s = Math.sin(a);
  return [
    [-1, -1],
    [1, -1],
    [1, 1],
    [-1, 1],
  ].map(([u, v]) => {
    const du = (u! * r.w) / 2, dv = (v! * r.h) / 2;
    return { x: r.cx + c * du - s * dv, y: r.cy + s * du + c * dv };
  });
}

/** The photo, or the source crop inside it, that a crop must stay in. */
export interface Bounds {
  photo: Size;
  source: SourceCropLike | null;
}

/** Every corner within the bounds, give or take `EDGE_TOLERANCE_PX`. */
export function inside(r: PhotoCrop, b: Bounds): boolean {
  const t = EDGE_TOLERANCE_PX;
  const s = usableSourceCrop(b.source);
  if (!s) return corners(r).every((p) => p.x >= -t && p.y >= -t && p.x <= b.photo.width + t && p.y <= b.photo.height + t);
  const a = rad(s.angle_deg);
  const c = Math.cos(a), sn = Math.sin(a);
  return corners(r).every((p) => {
    const dx = p.x - s.cx, dy = p.y - s.cy;
    const u = c * dx + sn * dy, v = -sn * dx + c * dy;
    return Math.abs(u) <= s.w / 2 + t && Math.abs(v) <= s.h / 2 + t;
  });
}

const scaled = (r: PhotoCrop, f: number): PhotoCrop => ({ ...r, w: r.w * f, h: r.h * f });

/**
 * The rectangle kept inside the bounds: unchanged when it is; else shifted
 * back when its rotated extent fits the photo (never against a source crop);
 * else shrunk about its centre by the largest factor in [0.05, 1] that fits,
 * found by bisection.
 */
export function contain(r: PhotoCrop, b: Bounds): PhotoCrop {
  if (inside(r, b)) return r;
  let cur = r;
  if (!usableSourceCrop(b.source)) {
    const a = rad(r.angleDeg);
    const ex = (Math.abs(r.w * Math.cos(a)) + Math.abs(r.h * Math.sin(a))) / 2;
    const ey = (Math.abs(r.w * Math.sin(a)) + Math.abs(r.h * Math.cos(a))) / 2;
    if (2 * ex <= b.photo.width && 2 * ey <= b.photo.height) {
      cur = { ...r, cx: clamp(r.cx, ex, b.photo.width - ex), cy: clamp(r.cy, ey, b.photo.height - ey) };
      if (inside(cur, b)) return cur;
    }
  }
  return scaled(cur, shrinkFactor(cur, b));
}

/** The largest factor in [0.05, 1] whose scaled rectangle fits (22 bisection steps). */
export function shrinkFactor(r: PhotoCrop, b: Bounds): number {
  let lo = SHRINK_MIN, hi = 1;
  for (let i = 0; i < SHRINK_STEPS; i++) {
    const mid = (lo + hi) / 2;
    if (inside(scaled(r, mid), b)) lo = mid;
    else hi = mid;
  }
  return lo;
}

/** What Apply stores: the rectangle, or null (the crop removed) for the source crop or the whole photo unrotated. */
export function appliedCrop(r: PhotoCrop, photo: Size, source: SourceCropLike | null): PhotoCrop | null {
  const s = usableSourceCrop(source);
  if (
    s &&
    Math.abs(r.cx - s.cx) <= SAME_PX &&
    Math.abs(r.cy - s.cy) <= SAME_PX &&
    Math.abs(r.w - s.w) <= SAME_PX &&
    Math.abs(r.h - s.h) <= SAME_PX &&
    Math.abs(r.angleDeg - s.angle_deg) <= SAME_DEG
  )
    return null;
  if (r.angleDeg === 0 && Math.abs(r.w - photo.width) <= SAME_PX && Math.abs(r.h - photo.height) <= SAME_PX) return null;
  return { cx: r.cx, cy: r.cy, w: r.w, h: r.h, angleDeg: r.angleDeg };
}

/** An aspect chosen: the height follows the width (h = w / ratio), then kept inside. */
export function withAspect(r: PhotoCrop, ratio: number | null, b: Bounds): PhotoCrop {
  if (ratio === null || !(ratio > 0)) return r;
  return contain({ ...r, h: r.w / ratio }, b);
}

export function clampAngle(deg: number): number {
  return clamp(finite(deg) ? deg : 0, -MAX_ANGLE_DEG, MAX_ANGLE_DEG);
}

/** The Straighten slider shows the negated angle; the crop's angle is the negated slider value. */
export function withStraighten(r: PhotoCrop, slider: number, b: Bounds): PhotoCrop {
  return contain({ ...r, angleDeg: clampAngle(-slider) }, b);
}

/** The negated angle with one decimal and "°", as the Straighten slider shows it. */
export function straightenText(angleDeg: number): string {
  const r = Math.round(-angleDeg * 10) / 10;
  return `${(r === 0 ? 0 : r).toFixed(1)}°`;
}

export function moved(start: PhotoCrop, dx: number, dy: number, b: Bounds): PhotoCrop {
  return contain({ ...start, cx: start.cx + dx, cy: start.cy + dy }, b);
}

/** A corner handle turned: the angle follows the pointer around the centre, from where the press began. */
export function rotated(start: PhotoCrop, from: { x: number; y: number }, to: { x: number; y: number }, b: Bounds): PhotoCrop {
  const a0 = Math.atan2(from.y - start.cy, from.x - start.cx);
  const a1 = Math.atan2(to.y - start.cy, to.x - start.cx);
  let d = ((a1 - a0) * 180) / Math.PI;
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return contain({ ...start, angleDeg: clampAngle(start.angleDeg + d) }, b);
}

export type Handle = "n" | "s" | "e" | "w" | "ne" | "nw" | "se" | "sw";

export const HANDLES: readonly Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

/** Each handle's sides: −1 the left/top side moves, 1 the right/bottom side, 0 neither. */
export function handleSides(h: Handle): { u: -1 | 0 | 1; v: -1 | 0 | 1 } {
  return { u: h.includes("w") ? -1 : h.includes("e") ? 1 : 0, v: h.includes("n") ? -1 : h.includes("s") ? 1 : 0 };
}

/**
 * The rectangle with a handle dragged by (dx, dy) photo pixels, unconstrained:
 * the opposite side (or corner) stays, each side keeps at least 200 px (or the
 * photo's side when smaller), and with an aspect the other side follows.
 */
export function resizedRaw(start: PhotoCrop, h: Handle, dx: number, dy: number, ratio: number | null, photo: Size): PhotoCrop {
  const a = rad(start.angleDeg);
  const c = Math.cos(a), s = Math.sin(a);
  // The movement along the frame's own axes.
  const du = c * dx + s * dy, dv = -s * dx + c * dy;
  const sides = handleSides(h);
  const minW = Math.min(MIN_SIDE_PX, photo.width), minH = Math.min(MIN_SIDE_PX, photo.height);
  let w = sides.u === 0 ? start.w : Math.max(minW, start.w + sides.u * du);
  let hh = sides.v === 0 ? start.h : Math.max(minH, start.h + sides.v * dv);
  if (ratio !== null && ratio > 0) {
    const byWidth = sides.u !== 0 && (sides.v === 0 || Math.abs(w - start.w) / start.w >= Math.abs(hh - start.h) / start.h);
    if (byWidth) hh = w / ratio;
    else w = hh * ratio;
    if (w < minW) (w = minW), (hh = w / ratio);
    if (hh < minH) (hh = minH), (w = hh * ratio);
  }
  // The fixed side's middle stays where it was; an edge handle with an aspect grows about the centre line.
  const ou = sides.u === 0 ? 0 : (sides.u * (w - start.w)) / 2;
  const ov = sides.v === 0 ? 0 : (sides.v * (hh - start.h)) / 2;
  return { cx: start.cx + c * ou - s * ov, cy: start.cy + s * ou + c * ov, w, h: hh, angleDeg: start.angleDeg };
}

/** A resize that would leave the bounds is scaled back: the largest part of the movement that fits (20 bisection steps). */
export function resized(start: PhotoCrop, h: Handle, dx: number, dy: number, ratio: number | null, b: Bounds): PhotoCrop {
  const full = resizedRaw(start, h, dx, dy, ratio, b.photo);
  if (inside(full, b)) return full;
  let lo = 0, hi = 1;
  for (let i = 0; i < RESIZE_STEPS; i++) {
    const mid = (lo + hi) / 2;
    if (inside(resizedRaw(start, h, dx * mid, dy * mid, ratio, b.photo), b)) lo = mid;
    else hi = mid;
  }
  return lo === 0 ? start : resizedRaw(start, h, dx * lo, dy * lo, ratio, b.photo);
}
