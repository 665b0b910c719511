// One photo's edit state in memory, and the two questions the views ask of it:
// does the photo have edits (worth saving, "Reset Image Edits"), and does it
// have work (the filmstrip's mark). The sidecar document is its stored form.

export interface Point {
  x: number;
  y: number;
}

/** The calibration anchor, or the marked property (house pin). */
export interface Anchor {
  pixelX: number;
  pixelY: number;
  lat: number;
  lon: number;
  name: string;
  address: string;
  placeId?: string;
  derived?: boolean;
  /** Placed from the photographed address rather than clicked. */
  fromAddress?: boolean;
  [k: string]: unknown;
}

export interface Calibration {
  yawOffset: number;
  pitchOffset: number;
}

export type CalibrationSource = "exif" | "georef" | "georef-propagated" | "poi";

/** Where distances are measured from. */
export type ShootOrigin =
  | { kind: "drone"; scope?: "photo"; [k: string]: unknown }
  | { kind: "camera"; lat: number; lon: number; from?: "top" | "crossing"; scope?: "photo"; [k: string]: unknown }
  | {
      kind: "address";
      lat: number;
      lon: number;
      name: string;
      address: string;
      placeId?: string;
      scope?: "photo";
      [k: string]: unknown;
    };

export interface ProjectedPoi {
  id: string;
  name: string;
  x: number;
  y: number;
  visible: boolean;
  distance: number;
  bearing: number;
}

export interface BoundaryPoint extends Point {
  smooth?: boolean;
  [k: string]: unknown;
}

export interface BlockText {
  enabled: boolean;
  content: string;
  fontSize: number;
  fontId: string;
  fontName?: string;
  color: string;
  showBackground: boolean;
  bgColor: string;
  bgOpacity: number;
  offsetX: number;
  offsetY: number;
  rotation: number;
  [k: string]: unknown;
}

export interface FreeText {
  id: string;
  x: number;
  y: number;
  content: string;
  fontSize: number;
  fontId: string;
  fontName?: string;
  color: string;
  showBackground: boolean;
  bgColor: string;
  bgOpacity: number;
  rotation: number;
  [k: string]: unknown;
}

/** The property boundary; `texts` are its block texts. */
export interface BlockMarker {
  id: string;
  points: BoundaryPoint[];
  closed: boolean;
  stroke: { color: string; width: number; [k: string]: unknown };
  fill: { color: string; opacity: number; [k: string]: unknown };
  outside: {
    color: string;
    opacity: number;
    effectBlur?: boolean;
    effectBw?: boolean;
    blurAmount?: number;
    effect?: "none" | "blur" | "bw";
    [k: string]: unknown;
  };
  texts: BlockText[];
  measurements?: Record<string, unknown>;
  [k: string]: unknown;
}

export interface ToneAdjustments {
  version: number;
  enabled: boolean;
  exposure: number;
  contrast: number;
  highlights: number;
  shadows: number;
  temperature: number;
  tint: number;
  saturation: number;
  vibrance: number;
}

export const TONE_KEYS = [
  "exposure", "contrast", "highlights", "shadows", "temperature", "tint", "saturation", "vibrance",
] as const;

/** The record a photo gets with its first tone change: on, every value 0. */
export function defaultAdjustments(): ToneAdjustments {
  const a = { version: 1, enabled: true } as ToneAdjustments;
  for (const k of TONE_KEYS) a[k] = 0;
  return a;
}

/** Centre, size in photo pixels and rotation in degrees. */
export interface PhotoCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angleDeg: number;
}

export interface EditedBase {
  action: string;
  cachePath: string;
  active: boolean;
  relPath?: string;
  contentHash?: string;
  [k: string]: unknown;
}

/** A portable reference to an AI edit result: its path relative to the photo's folder. */
export interface EditVersionRef {
  relPath?: string;
  contentHash?: string;
  [k: string]: unknown;
}

/** Edit results a sidecar named but this computer could not find; written back as they were. */
export interface UnresolvedEdits {
  editedBase?: EditedBase;
  /** Action -> the stored path. */
  editVersions?: Record<string, string>;
  /** Action -> the stored reference. */
  editVersionRefs?: Record<string, EditVersionRef>;
}

/** Undo record of the last Auto POI run. */
export interface AutoPoiRun {
  at: string;
  line: string;
  rule: boolean;
  maxDistanceM: number;
  placed: number;
  pinIds: string[];
  createdIds: string[];
  marks: Record<string, string>;
  prevOffsets: Record<string, Point | null>;
  shownIds: string[];
  prevAutoLabelOffsets?: Record<string, Point | null>;
  coveredUntil?: string;
  searchNote?: string;
  /** Stored form only: the document's `updatedAt` and format version when the run was saved. */
  fileUpdatedAt?: string;
  version?: number;
  [k: string]: unknown;
}

export type PhotoEditState = {
  anchor?: Anchor | null;
  origin?: ShootOrigin | null;
  calibration?: Calibration | null;
  calibrationSource?: CalibrationSource | string | null;
  migrationOutcome?: "carried-approximate" | null;
  yawFineTune?: number;
  pitchFineTune?: number;
  /** The projection result; never stored. */
  projectedPois?: ProjectedPoi[];
  poiOffsets?: Record<string, Point>;
  poiBaseOffsets?: Record<string, Point>;
  enabledPoiIds?: string[];
  anchorLabelOffset?: number | null;
  blockMarker?: BlockMarker | null;
  freeTexts?: FreeText[];
  rating?: number;
  adjustments?: ToneAdjustments | null;
  crop?: PhotoCrop | null;
  editedBase?: EditedBase | null;
  editVersions?: Record<string, string>;
  /** Edit references that could not be found, kept to be written back. */
  unresolvedEdits?: UnresolvedEdits;
  anchorHidden?: boolean;
  autoLabelOffsets?: Record<string, Point>;
  autoPoiRun?: AutoPoiRun | null;
  autoPoiRunOutdated?: boolean;
};

function nonEmpty(o: Record<string, unknown> | undefined | null): boolean {
  return !!o && Object.keys(o).length > 0;
}

export function toneIsActive(a: ToneAdjustments | null | undefined): boolean {
  return !!a && a.enabled && TONE_KEYS.some((k) => a[k] !== 0);
}

function hasFreeTextContent(s: PhotoEditState): boolean {
  return (s.freeTexts ?? []).some((t) => t.content.trim() !== "");
}

/**
 * A calibration made for this photo; the one flight-data mode derives from
 * the metadata is no work of the user's (it comes back by itself).
 */
function ownCalibration(s: PhotoEditState): boolean {
  return !!s.calibration && s.calibrationSource !== "exif";
}

/** Edits worth keeping: what "Reset Image Edits" would throw away. */
export function hasEdits(s: PhotoEditState | undefined): boolean {
  if (!s) return false;
  return (
    ownCalibration(s) ||
    !!s.anchor ||
    (s.blockMarker?.points.length ?? 0) > 0 ||
    hasFreeTextContent(s) ||
    (s.enabledPoiIds?.length ?? 0) > 0 ||
    !!s.editedBase?.active ||
    !!s.crop ||
    toneIsActive(s.adjustments)
  );
}

/** The filmstrip's work mark. */
export function hasWork(s: PhotoEditState | undefined): boolean {
  if (!s) return false;
  return (
    ownCalibration(s) ||
    !!s.anchor ||
    (s.blockMarker?.points.length ?? 0) > 0 ||
    hasFreeTextContent(s) ||
    (s.enabledPoiIds?.length ?? 0) > 0 ||
    nonEmpty(s.poiOffsets)
  );
}

/** The state's rating, else the photo's own, else 0. */
export function ratingOf(s: PhotoEditState | undefined, xmpRating: number | null | undefined): number {
  if (s?.rating !== undefined) return s.rating;
  return typeof xmpRating === "number" ? xmpRating : 0;
}
