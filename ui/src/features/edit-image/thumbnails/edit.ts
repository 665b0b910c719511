// What an edited thumbnail is drawn from: the photo's picture, its size, the
// earlier export's crop, and the edits that change how it looks (crop, tone,
// AI-edited base, boundary). Its signature tells a current thumbnail from a
// stale one.
import { editedBaseAssetUrl, type AssetUrl } from "../../../domain/assets";
import { placementCrop, type ExifData, type SourceCrop } from "../../../domain/exif";
import { toneIsActive, type BlockMarker, type PhotoCrop, type PhotoEditState, type ToneAdjustments } from "../../../domain/photoEdit";
import { boundaryClosed, outsideEffects, overlaySpace } from "../../preview";

export interface ThumbBoundary {
  points: { x: number; y: number; smooth?: boolean }[];
  stroke: { color: string; width: number };
  fill: { color: string; opacity: number };
  outside: { color: string; opacity: number; blur: boolean; bw: boolean; blurAmount: number };
}

export interface ThumbEdit {
  path: string;
  /** The picture: a data URL, or a URL that is fetched. */
  src: string;
  /** Names the picture in caches ("{path}#preview" for a data URL). */
  srcKey: string;
  editedBase: boolean;
  /** The photo's size; 0 × 0 while only the picture itself can tell it (taken from the picture then). */
  imageW: number;
  imageH: number;
  sourceCrop: SourceCrop | null;
  crop: PhotoCrop | null;
  adjustments: ToneAdjustments | null;
  boundary: ThumbBoundary | null;
}

export interface Box {
  w: number;
  h: number;
}

export interface ThumbPhoto {
  path: string;
  base64: string | null;
  hires_base64?: string | null;
  /** undefined while the metadata is still being read. */
  exif: Pick<ExifData, "image_width" | "image_height" | "source_crop" | "picture_crop"> | null | undefined;
}

/** Whether the edits change the photo's look: an active edited base, a crop, tone or a closed boundary. */
export function wantsEditedThumbnail(s: PhotoEditState | undefined): boolean {
  if (!s) return false;
  return activeBase(s) !== null || usableCrop(s.crop) !== null || toneIsActive(s.adjustments) || boundaryClosed(s.blockMarker);
}

function activeBase(s: PhotoEditState) {
  return s.editedBase?.active && s.editedBase.cachePath ? s.editedBase : null;
}

function usableCrop(c: PhotoCrop | null | undefined): PhotoCrop | null {
  if (!c || ![c.cx, c.cy, c.w, c.h, c.angleDeg].every(Number.isFinite) || c.w <= 0 || c.h <= 0) return null;
  return { cx: c.cx, cy: c.cy, w: c.w, h: c.h, angleDeg: c.angleDeg };
}

function usableSourceCrop(c: SourceCrop | null | undefined): SourceCrop | null {
  if (!c) return null;
  const v = [c.cx, c.cy, c.w, c.h, c.angle_deg, c.orig_w, c.orig_h];
  if (!v.every(Number.isFinite) || c.w <= 0 || c.h <= 0 || c.orig_w <= 0 || c.orig_h <= 0) return null;
  return { cx: c.cx, cy: c.cy, w: c.w, h: c.h, angle_deg: c.angle_deg, orig_w: c.orig_w, orig_h: c.orig_h };
}

function thumbBoundary(m: BlockMarker | null | undefined): ThumbBoundary | null {
  if (!boundaryClosed(m) || !m.points.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y))) return null;
  const fx = outsideEffects(m.outside);
  const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  const str = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
  return {
    points: m.points.map((p) => (p.smooth === true ? { x: p.x, y: p.y, smooth: true } : { x: p.x, y: p.y })),
    stroke: { color: str(m.stroke?.color, "#FFFFFF"), width: num(m.stroke?.width, 3) },
    fill: { color: str(m.fill?.color, "#FFFFFF"), opacity: num(m.fill?.opacity, 0) },
    outside: {
      color: str(m.outside?.color, "#000000"),
      opacity: num(m.outside?.opacity, 0.4),
      blur: fx.blur,
      bw: fx.bw,
      blurAmount: fx.blurAmount,
    },
  };
}

/**
 * The record a photo's edited thumbnail is drawn from, or null when it gets
 * none (no edits that change its look, no picture yet, metadata still being
 * read). The picture is the active edited base, else the full-size picture,
 * else the first one.
 */
export function thumbnailEditOf(photo: ThumbPhoto | undefined, state: PhotoEditState | undefined, assetUrl: AssetUrl): ThumbEdit | null {
  if (!photo || photo.exif === undefined || !state || !wantsEditedThumbnail(state)) return null;
  const base = activeBase(state);
  const src = base ? editedBaseAssetUrl(assetUrl, base.cachePath) : photo.hires_base64 || photo.base64 || null;
  if (!src) return null;
  // A rewritten edited base keeps its URL: its content hash tells the versions apart.
  const srcKey = src.startsWith("data:") ? `${photo.path}#preview` : base?.contentHash ? `${src}#${base.contentHash}` : src;
  const size = overlaySpace(photo.exif, null, photo.path);
  const tone = toneIsActive(state.adjustments) ? state.adjustments! : null;
  return {
    path: photo.path,
    src,
    srcKey,
    editedBase: base !== null,
    imageW: size?.width ?? 0,
    imageH: size?.height ?? 0,
    sourceCrop: usableSourceCrop(placementCrop(photo.exif)),
    crop: usableCrop(state.crop),
    adjustments: tone ? { ...tone } : null,
    boundary: thumbBoundary(state.blockMarker),
  };
}

/** JSON with every object's keys sorted and undefined values left out. */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_k, v: unknown) => {
    if (v === null || typeof v !== "object" || Array.isArray(v)) return v;
    const o = v as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(o).sort()) if (o[k] !== undefined) out[k] = o[k];
    return out;
  });
}

export function thumbnailSignature(e: ThumbEdit): string {
  return canonicalJson([e.path, e.srcKey, e.imageW, e.imageH, e.sourceCrop, e.crop, e.adjustments, e.boundary]);
}

/** One photo's pending key: the box and the signature. */
export function thumbnailKey(box: Box, signature: string): string {
  return `${box.w}x${box.h}|${signature}`;
}
