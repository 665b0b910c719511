// The sidecar document in memory: what the reader validated, in the shapes the
// writer writes, plus the keys it did not know (kept to be written back).
import type {
  Anchor,
  BlockMarker,
  Calibration,
  EditedBase,
  EditVersionRef,
  FreeText,
  PhotoCrop,
  Point,
  ShootOrigin,
  ToneAdjustments,
  AutoPoiRun,
} from "../../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../../domain/styles";
import type { ProjectPlace } from "../../../state/project";

export const SCHEMA_VERSION = 2;

export type ProjectionModel = "v1" | "v2";

/** Entries in document order; unknown keys are kept this way so any name stays data. */
export type Entries = ReadonlyArray<readonly [string, unknown]>;

/** The folder's distance settings as saved with a photo. */
export interface DistanceSettings {
  profileName: string;
  distanceMeasure: "straight" | "route";
  distanceDisplay: "distance" | "driveTime" | "walkTime";
  metricKm: boolean;
  [k: string]: unknown;
}

/** The style the next new boundary of the folder takes. */
export interface BoundaryStyle {
  stroke: { color: string; width: number; [k: string]: unknown };
  fill: { color: string; opacity: number; [k: string]: unknown };
  outside: {
    color: string;
    opacity: number;
    effectBlur: boolean;
    effectBw: boolean;
    blurAmount: number;
    [k: string]: unknown;
  };
  [k: string]: unknown;
}

/** An object the reader could not use, written back exactly as it was. */
export interface UnreadValue {
  readonly unread: unknown;
}

export interface SidecarMeta {
  schemaVersion: number;
  appVersion: string;
  createdAt: string;
  updatedAt: string;
  profileDistance?: DistanceSettings | UnreadValue | null;
  nextBoundaryStyle?: BoundaryStyle | UnreadValue | null;
}

export interface SidecarDimensions {
  w: number | null;
  h: number | null;
}

export interface ExifSnapshot {
  lat: number | null;
  lon: number | null;
  alt: number | null;
  yaw: number | null;
  pitch: number | null;
  camera: string | null;
  flightYaw?: number | null;
}

export type HashStrategy = "fingerprint" | "sha256";

export interface SidecarSource {
  fileName: string;
  fileSize: number;
  modifiedAt: string;
  dimensions: SidecarDimensions;
  hashStrategy: HashStrategy;
  hashValue: string | null;
  exifSnapshot: ExifSnapshot;
}

/** A place of interest used in the photo: the project place's fields. */
export type PoiEntry = ProjectPlace;

export interface FineTune {
  yawFineTune: number;
  pitchFineTune: number;
  [k: string]: unknown;
}

/** A boundary as stored: the block marker plus the free-text carrier's copies. */
export interface SidecarBoundary extends BlockMarker {
  freeTexts?: FreeText[];
}

/** The `edit` record, keys in the writer's order. */
export interface SidecarEdit {
  projectionModel?: ProjectionModel;
  migrationOutcome?: "carried-approximate";
  calibrationSource?: string;
  editedBase?: EditedBase;
  editVersions?: Record<string, string>;
  editVersionRefs?: Record<string, EditVersionRef>;
  anchor: Anchor | null;
  calibration: Calibration | null;
  fineTune: FineTune | null;
  pois: PoiEntry[];
  poiOffsets: Record<string, Point>;
  poiBaseOffsets: Record<string, Point>;
  enabledPoiIds: string[];
  anchorLabelOffset: number | null;
  boundary: SidecarBoundary | null;
  rating?: number;
  origin?: ShootOrigin;
  anchorHidden?: boolean;
  autoPoiRun?: AutoPoiRun;
  autoLabelOffsets?: Record<string, Point>;
  texts?: FreeText[];
  adjustments: ToneAdjustments | null;
  crop: PhotoCrop | null;
  labelStyle: LabelStyle | null;
  anchorStyle: AnchorStyle | null;
}

/** The 25 known keys of `edit`, in the order the writer writes them. */
export const EDIT_KEYS = [
  "projectionModel",
  "migrationOutcome",
  "calibrationSource",
  "editedBase",
  "editVersions",
  "editVersionRefs",
  "anchor",
  "calibration",
  "fineTune",
  "pois",
  "poiOffsets",
  "poiBaseOffsets",
  "enabledPoiIds",
  "anchorLabelOffset",
  "boundary",
  "rating",
  "origin",
  "anchorHidden",
  "autoPoiRun",
  "autoLabelOffsets",
  "texts",
  "adjustments",
  "crop",
  "labelStyle",
  "anchorStyle",
] as const satisfies ReadonlyArray<keyof SidecarEdit>;

/** Keys older versions wrote; read silently and never written back. */
export const LEGACY_EDIT_KEYS = ["hiddenPoiIds", "aiEnhanced"] as const;

/** Keys the reader did not know, by the record that held them. */
export interface PassThrough {
  root?: Entries;
  meta?: Entries;
  source?: Entries;
  dimensions?: Entries;
  exifSnapshot?: Entries;
  edit?: Entries;
  /** POI id -> the unknown keys of that POI's entry. */
  pois?: ReadonlyMap<string, Entries>;
}

export interface SidecarDocument {
  meta: SidecarMeta;
  source: SidecarSource;
  edit: SidecarEdit;
  /** Present only when something was kept. */
  passThrough?: PassThrough;
}

export type { Anchor, Calibration, EditedBase, EditVersionRef, FreeText, AutoPoiRun };
