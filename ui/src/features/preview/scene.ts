// The scene half of an export request: the label and anchor styles, the
// reference width, and per photo the places, anchor, boundary, texts, crop,
// tone, rating and the coordinate space, built from what the canvas draws so
// that the export draws the same. Naming, logos, fonts, pre-projection, travel
// times and edited bases are put around it by the export run.
import { placementCrop, type ExifData, type SourceCrop } from "../../domain/exif";
import type { Units } from "../../domain/formats";
import { TONE_KEYS, type BlockMarker, type BlockText, type FreeText, type PhotoEditState, type ProjectedPoi, type ToneAdjustments } from "../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../domain/styles";
import { ANCHOR_STYLE_DEFAULTS, readColour } from "../../domain/styles";
import type { TextEngine } from "./engine";
import { categoryIcon } from "./markers";
import { backgroundOpacity, fullLabelStyle, labelColours, labelKind } from "./style";
import { displayName } from "./text";

/** Labels are laid out for a photo this wide and scaled with the output. */
export const PREVIEW_WIDTH = 1000;

/** The size a DNG is taken to have when its metadata gives none (its shown picture is only a preview). */
export const DNG_FALLBACK_SIZE = Object.freeze({ width: 5280, height: 3956 });

export interface Size {
  width: number;
  height: number;
}

const positive = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v > 0;

/**
 * The coordinate space of a photo's overlays, pointers and crop: the size the
 * metadata gives; without one the picture's own pixel size (for anything but
 * a DNG, the shown picture is the file itself); a DNG without a readable size
 * keeps 5280 × 3956. Null while neither is known.
 */
export function overlaySpace(exif: Pick<ExifData, "image_width" | "image_height"> | null | undefined, natural: Size | null, path: string): Size | null {
  if (exif && positive(exif.image_width) && positive(exif.image_height)) return { width: exif.image_width, height: exif.image_height };
  if (/\.dng$/i.test(path)) return { ...DNG_FALLBACK_SIZE };
  if (natural && positive(natural.width) && positive(natural.height)) return { width: natural.width, height: natural.height };
  return null;
}

// ---- records as the export reads them

export interface LabelStyleExport {
  mode: "standard" | "minimal" | "icon";
  bg_color: string;
  text_color: string;
  font_size: number;
  icon_font_size: number;
  shape: string;
  opacity: number;
  bg_opacity: number;
  border_color: string;
  border_width: number;
  line_width: number;
  show_distance: boolean;
  show_arrow: boolean;
  show_base_dots: boolean;
  drop_shadow: boolean;
  font_id: string;
  units: Units;
  metric_km: boolean;
}

export interface AnchorStyleExport {
  mode: string;
  show_address: boolean;
  logo_size: number;
  logo_shadow: boolean;
}

export interface ExportPoi {
  name: string;
  distance: number;
  distance_text?: string;
  x: number;
  y: number;
  base_offset_x: number;
  base_offset_y: number;
  label_offset_x: number;
  label_offset_y: number;
  symbol_d: string;
}

export interface ExportAnchor {
  name: string;
  x: number;
  y: number;
  label_offset_y: number;
  calibrated: boolean;
  logo_path: string | null;
}

export interface ExportCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angle_deg: number;
  coords_only: boolean;
}

export interface ExportBlockText {
  content: string;
  font_size: number;
  color: string;
  show_background: boolean;
  bg_color: string;
  bg_opacity: number;
  offset_x: number;
  offset_y: number;
  rotation: number;
  font_id: string;
}

export interface ExportBlockMarker {
  points: { x: number; y: number; smooth: boolean }[];
  stroke_color: string;
  stroke_width: number;
  fill_color: string;
  fill_opacity: number;
  outside_color: string;
  outside_opacity: number;
  outside_blur_on: boolean;
  outside_bw_on: boolean;
  outside_blur: number;
  texts: ExportBlockText[];
}

export interface ExportFreeText {
  content: string;
  font_size: number;
  color: string;
  show_background: boolean;
  bg_color: string;
  bg_opacity: number;
  x: number;
  y: number;
  rotation: number;
  font_id: string;
}

/** Tone as the export reads it: the photo's own record. */
export type ExportAdjustments = Pick<ToneAdjustments, "version" | "enabled" | (typeof TONE_KEYS)[number]>;

/** One photo's scene; the export run adds `source_path`, `output_filename` and `output_dir`. */
export interface ExportImageScene {
  pois: ExportPoi[];
  anchor: ExportAnchor | null;
  block_marker: ExportBlockMarker | null;
  free_texts?: ExportFreeText[];
  coord_width?: number;
  coord_height?: number;
  rating: number;
  adjustments: ExportAdjustments | null;
  crop: ExportCrop | null;
  source_crop: ExportCrop | null;
  show_distance?: false;
}

// ---- styles

/** The label style as the export reads it; colours already read (an unreadable one is the fallback). */
export function exportLabelStyle(style: LabelStyle | Record<string, unknown> | null | undefined, units: Units, metricKm: boolean): LabelStyleExport {
  // Every key holds a value of its default's type.
  const s = fullLabelStyle(style) as LabelStyle & {
    fontSize: number;
    shape: string;
    opacity: number;
    borderWidth: number;
    lineWidth: number;
    showDistance: boolean;
    showArrow: boolean;
    showBaseDots: boolean;
    fontId: string;
  };
  const colours = labelColours(s);
  return {
    mode: labelKind(s),
    bg_color: colours.bg,
    text_color: colours.text,
    font_size: s.fontSize,
    icon_font_size: s.fontSize,
    shape: s.shape,
    opacity: s.opacity,
    bg_opacity: backgroundOpacity(s),
    border_color: colours.border,
    border_width: s.borderWidth,
    line_width: s.lineWidth,
    show_distance: s.showDistance,
    show_arrow: s.showArrow,
    show_base_dots: s.showBaseDots,
    drop_shadow: s.dropShadow !== false,
    font_id: s.fontId,
    units,
    metric_km: metricKm,
  };
}

export function exportAnchorStyle(style: AnchorStyle | Record<string, unknown> | null | undefined): AnchorStyleExport {
  const d = ANCHOR_STYLE_DEFAULTS;
  const s = style ?? {};
  return {
    mode: typeof s.mode === "string" ? s.mode : d.mode,
    show_address: typeof s.showAddress === "boolean" ? s.showAddress : d.showAddress,
    logo_size: positive(s.logoSize) ? s.logoSize : d.logoSize,
    logo_shadow: typeof s.logoShadow === "boolean" ? s.logoShadow : d.logoShadow,
  };
}

// ---- what is drawn

const finite = Number.isFinite;

/** A place of the project's list, as far as labels need it. */
export interface ScenePlace {
  id: string;
  name: string;
  customName?: string;
  categoryId?: string;
}

/**
 * The name a place's label shows: the project place's custom name when it has
 * visible text, else the place's name; a projected place no longer in the
 * project's list keeps its projected name.
 */
export function poiLabelName(poi: Pick<ProjectedPoi, "name">, place: ScenePlace | undefined, engine: TextEngine): string {
  return place ? displayName(place, engine) : poi.name;
}

const own = <T>(record: Readonly<Record<string, T>> | null | undefined, key: string): T | undefined =>
  record && Object.hasOwn(record, key) ? record[key] : undefined;

export interface DrawnPoi {
  poi: ProjectedPoi;
  /** The dot: projection plus base offset. */
  dot: { x: number; y: number };
  base: { x: number; y: number };
  offset: { x: number; y: number };
}

/**
 * The places the canvas and the export draw on a photo, in the projection's
 * order: enabled and visible, each id once (the first), with finite numbers.
 * `leftOut` names the others that would have been drawn.
 */
export function drawnPois(state: PhotoEditState, projected?: readonly ProjectedPoi[]): { pois: DrawnPoi[]; leftOut: string[] } {
  const enabled = new Set(state.enabledPoiIds ?? []);
  const seen = new Set<string>();
  const pois: DrawnPoi[] = [];
  const leftOut: string[] = [];
  for (const poi of projected ?? state.projectedPois ?? []) {
    if (!poi || !enabled.has(poi.id) || !poi.visible) continue;
    if (seen.has(poi.id)) {
      leftOut.push(poi.id);
      continue;
    }
    seen.add(poi.id);
    const b = own(state.poiBaseOffsets, poi.id);
    const o = own(state.poiOffsets, poi.id);
    const base = { x: b?.x ?? 0, y: b?.y ?? 0 };
    const offset = { x: o?.x ?? 0, y: o?.y ?? 0 };
    const dot = { x: poi.x + base.x, y: poi.y + base.y };
    if (![poi.x, poi.y, poi.distance, base.x, base.y, offset.x, offset.y, dot.x, dot.y].every(finite)) {
      leftOut.push(poi.id);
      continue;
    }
    pois.push({ poi, dot, base, offset });
  }
  return { pois, leftOut };
}

/** A boundary text or free text that shows: it has content and a size (and a boundary text is not switched off). */
export function textDrawn(t: { content?: unknown; fontSize?: unknown; enabled?: unknown }): boolean {
  return t.enabled !== false && typeof t.content === "string" && t.content !== "" && positive(t.fontSize);
}

/** The boundary counts as drawn (its fill, outside effects and texts) once it is closed with 3 points or more. */
export function boundaryClosed(marker: BlockMarker | null | undefined): marker is BlockMarker {
  return !!marker && marker.closed === true && Array.isArray(marker.points) && marker.points.length >= 3;
}

/** The outside effects of a boundary: the two switches (each from the older single effect when missing) and the blur amount. */
export function outsideEffects(outside: BlockMarker["outside"] | null | undefined): { blur: boolean; bw: boolean; blurAmount: number } {
  const o = outside ?? ({} as BlockMarker["outside"]);
  return {
    blur: typeof o.effectBlur === "boolean" ? o.effectBlur : o.effect === "blur",
    bw: typeof o.effectBw === "boolean" ? o.effectBw : o.effect === "bw",
    blurAmount: positive(o.blurAmount) ? o.blurAmount : 24,
  };
}

const numOr = (v: unknown, d: number) => (typeof v === "number" && finite(v) ? v : d);
const colourOr = (v: unknown, d: string) => readColour(v) ?? d;

/** What boundary and free texts share: content, size, colours, background, rotation and font. */
function textFields(t: BlockText | FreeText) {
  return {
    content: t.content,
    font_size: t.fontSize,
    color: colourOr(t.color, "#ffffff"),
    show_background: t.showBackground === true,
    bg_color: colourOr(t.bgColor, "#000000"),
    bg_opacity: numOr(t.bgOpacity, 0.6),
    rotation: numOr(t.rotation, 0),
    font_id: typeof t.fontId === "string" ? t.fontId : "bundled:inter",
  };
}

function blockText(t: BlockText): ExportBlockText {
  return { ...textFields(t), offset_x: numOr(t.offsetX, 0), offset_y: numOr(t.offsetY, 0) };
}

function freeText(t: FreeText): ExportFreeText {
  return { ...textFields(t), x: t.x, y: t.y };
}

function blockMarker(m: BlockMarker | null | undefined): ExportBlockMarker | null {
  if (!boundaryClosed(m)) return null;
  if (!m.points.every((p) => finite(p.x) && finite(p.y))) return null;
  const fx = outsideEffects(m.outside);
  return {
    points: m.points.map((p) => ({ x: p.x, y: p.y, smooth: p.smooth === true })),
    stroke_color: colourOr(m.stroke?.color, "#ffffff"),
    stroke_width: numOr(m.stroke?.width, 3),
    fill_color: colourOr(m.fill?.color, "#ffffff"),
    fill_opacity: numOr(m.fill?.opacity, 0),
    outside_color: colourOr(m.outside?.color, "#000000"),
    outside_opacity: numOr(m.outside?.opacity, 0.4),
    outside_blur_on: fx.blur,
    outside_bw_on: fx.bw,
    outside_blur: fx.blurAmount,
    texts: (m.texts ?? []).filter(textDrawn).map(blockText),
  };
}

function cropRecord(c: { cx: number; cy: number; w: number; h: number }, angle: number, coordsOnly: boolean): ExportCrop {
  return { cx: c.cx, cy: c.cy, w: c.w, h: c.h, angle_deg: angle, coords_only: coordsOnly };
}

const usableSourceCrop = (c: SourceCrop | null | undefined): c is SourceCrop =>
  !!c && [c.cx, c.cy, c.w, c.h, c.angle_deg].every(finite) && c.w > 0 && c.h > 0;

/** A star rating the export can write: a whole number from 0 to 5. */
function ratingOf(own: unknown, xmp: unknown): number {
  const v = typeof own === "number" && finite(own) ? own : typeof xmp === "number" && finite(xmp) ? xmp : 0;
  return Math.min(5, Math.max(0, Math.round(v)));
}

export interface ScenePhotoInput {
  /** The photo's edit state (in flight-data mode, the state the flight data give). */
  state: PhotoEditState;
  /** The projected places when a pre-projection ran for this photo; else the state's. */
  projected?: readonly ProjectedPoi[];
  /** The project's places. */
  places: readonly ScenePlace[];
  exif: Pick<ExifData, "image_width" | "image_height" | "xmp_rating" | "source_crop" | "picture_crop"> | null;
  /** The coordinate space the canvas used (`overlaySpace`). */
  space: Size | null;
  engine: TextEngine;
  /** The anchor mode "logo": the logo file found for this photo. */
  logoPath?: string | null;
  /** Whether the photo has a point its distances are measured from; without one labels show no distance. */
  hasDistanceOrigin?: boolean;
  /** A label's distance in metres; the projected distance by default. */
  distanceOf?: (poi: ProjectedPoi) => number;
  /** A label's travel text, when one is known. */
  distanceTextOf?: (poi: ProjectedPoi) => string | null;
}

/** One photo's scene record. */
export function exportImageScene(p: ScenePhotoInput): ExportImageScene {
  const { state, engine } = p;
  const places = new Map(p.places.map((pl) => [pl.id, pl]));
  const pois: ExportPoi[] = [];
  for (const d of drawnPois(state, p.projected).pois) {
    const place = places.get(d.poi.id);
    const distance = p.distanceOf ? p.distanceOf(d.poi) : d.poi.distance;
    const text = p.distanceTextOf?.(d.poi) ?? null;
    pois.push({
      name: poiLabelName(d.poi, place, engine),
      distance: finite(distance) ? distance : d.poi.distance,
      ...(text !== null ? { distance_text: text } : {}),
      x: d.poi.x,
      y: d.poi.y,
      base_offset_x: d.base.x,
      base_offset_y: d.base.y,
      label_offset_x: d.offset.x,
      label_offset_y: d.offset.y,
      symbol_d: categoryIcon(place?.categoryId).d,
    });
  }

  const a = state.anchor;
  const labelOffset = state.anchorLabelOffset;
  const anchor: ExportAnchor | null =
    a && !state.anchorHidden && finite(a.pixelX) && finite(a.pixelY)
      ? {
          name: typeof a.name === "string" ? a.name : "",
          x: a.pixelX,
          y: a.pixelY,
          label_offset_y: typeof labelOffset === "number" && finite(labelOffset) ? labelOffset : 0,
          calibrated: !!state.calibration,
          logo_path: p.logoPath ?? null,
        }
      : null;

  const texts = (state.freeTexts ?? []).filter((t) => textDrawn(t) && finite(t.x) && finite(t.y)).map(freeText);

  const adj = state.adjustments;
  const adjustments: ExportAdjustments | null =
    adj && TONE_KEYS.every((k) => finite(adj[k])) && TONE_KEYS.some((k) => adj[k] !== 0)
      ? {
          version: numOr(adj.version, 1),
          enabled: adj.enabled === true,
          ...(Object.fromEntries(TONE_KEYS.map((k) => [k, adj[k]])) as Record<(typeof TONE_KEYS)[number], number>),
        }
      : null;

  const c = state.crop;
  const ownCrop = c && [c.cx, c.cy, c.w, c.h, c.angleDeg].every(finite) && c.w > 0 && c.h > 0 ? c : null;
  const placed = placementCrop(p.exif);
  const src = usableSourceCrop(placed) ? placed : null;
  const crop = ownCrop ? cropRecord(ownCrop, ownCrop.angleDeg, false) : src ? cropRecord(src, src.angle_deg, true) : null;
  const sourceCrop = ownCrop && src ? cropRecord(src, src.angle_deg, false) : null;

  const out: ExportImageScene = {
    pois,
    anchor,
    block_marker: blockMarker(state.blockMarker),
    rating: ratingOf(state.rating, p.exif?.xmp_rating),
    adjustments,
    crop,
    source_crop: sourceCrop,
  };
  if (texts.length > 0) out.free_texts = texts;
  if (p.space) {
    out.coord_width = Math.round(p.space.width);
    out.coord_height = Math.round(p.space.height);
  }
  if (p.hasDistanceOrigin === false) out.show_distance = false;
  return out;
}
