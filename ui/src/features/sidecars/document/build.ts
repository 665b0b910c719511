// Building a photo's document from its edit state. The last text known for the
// photo supplies what the state does not hold: its creation time, the file
// identity, portable references of edit results and every key this version did
// not understand.
import { num, type ExifData } from "../../../domain/exif";
import { TONE_KEYS, type FreeText, type PhotoEditState, type EditVersionRef } from "../../../domain/photoEdit";
import { labelFontId, type AnchorStyle, type LabelStyle } from "../../../domain/styles";
import type { ProjectPlace } from "../../../state/project";
import { boundaryToStore, freeTextsOf, type BoundaryLook } from "./carrier";
import { hasOwn, keysOf, recordOf } from "./json";
import { parseSidecar } from "./parse";
import { baseName, relativeToPhotoFolder } from "./paths";
import {
  SCHEMA_VERSION,
  type BoundaryStyle,
  type DistanceSettings,
  type PoiEntry,
  type ProjectionModel,
  type SidecarDocument,
  type SidecarEdit,
  type SidecarSource,
  type UnreadValue,
} from "./types";

/** A photo's content identity as the hashing resolver answers it. */
export interface ContentIdentity {
  sha256: string;
  fileSize: number;
  modifiedAt: string;
}

export interface BuildRequest {
  photoPath: string;
  fileName: string;
  /** The photo's metadata; when not read yet, the last document's snapshot is kept. */
  exif: ExifData | null | undefined;
  state: PhotoEditState;
  /** The folder's POI list. */
  pois: readonly ProjectPlace[];
  labelStyle: LabelStyle | null;
  anchorStyle: AnchorStyle | null;
  model: ProjectionModel;
  /** "desktop/" and the application version. */
  appVersion: string;
  /** ISO time of this save. */
  now: string;
  /** The last text read or written for this photo. */
  lastText?: string | null;
  /** A font's display name from its id, when known. */
  fontName: (fontId: string) => string | undefined;
  /** The style a new boundary takes (for a free-text carrier). */
  newBoundaryLook: BoundaryLook;
  /** The folder's values; left out (undefined) when not to be written. */
  profileDistance?: DistanceSettings | UnreadValue | null;
  nextBoundaryStyle?: BoundaryStyle | UnreadValue | null;
  identity?: ContentIdentity | null;
}

/** The document's copy of a folder POI: its known keys only. */
function poiEntry(p: ProjectPlace): PoiEntry {
  const e: PoiEntry = { id: p.id, name: p.name, lat: p.lat, lon: p.lon, address: p.address };
  if (p.customName !== undefined) e.customName = p.customName;
  if (p.placeId !== undefined) e.placeId = p.placeId;
  if (p.categoryId !== undefined) e.categoryId = p.categoryId;
  if (p.fromProfile !== undefined) e.fromProfile = p.fromProfile;
  return e;
}

function withFontName<T extends { fontId?: unknown; fontName?: string }>(
  item: T,
  fontName: (id: string) => string | undefined,
  fontId: string | undefined,
): T {
  const name = fontId === undefined ? undefined : fontName(fontId);
  return name === undefined ? item : { ...item, fontName: name };
}

function textFontName<T extends { fontId?: unknown; fontName?: string }>(t: T, lookup: BuildRequest["fontName"]): T {
  return withFontName(t, lookup, typeof t.fontId === "string" ? t.fontId : undefined);
}

/** POIs of the document: the projected ones, then those with an offset, enabled, or listed before. */
function selectPois(req: BuildRequest, previous: SidecarDocument | undefined): PoiEntry[] {
  const s = req.state;
  const projected = new Set((s.projectedPois ?? []).map((p) => p.id));
  const enabled = new Set(s.enabledPoiIds ?? []);
  const before = new Set((previous?.edit.pois ?? []).map((p) => p.id));
  const offsets = s.poiOffsets ?? {};
  const first = req.pois.filter((p) => projected.has(p.id));
  const rest = req.pois.filter(
    (p) => !projected.has(p.id) && (hasOwn(offsets, p.id) || enabled.has(p.id) || before.has(p.id)),
  );
  return [...first, ...rest].map(poiEntry);
}

function isSet<T>(v: T | null | undefined): v is T {
  return v !== undefined && v !== null;
}

function editResults(req: BuildRequest, previous: SidecarDocument | undefined, edit: SidecarEdit): void {
  const s = req.state;
  const lost = s.unresolvedEdits;
  if (s.editedBase) {
    const base = { ...s.editedBase };
    const rel = typeof base.cachePath === "string" ? relativeToPhotoFolder(req.photoPath, base.cachePath) : undefined;
    if (rel !== undefined) base.relPath = rel;
    edit.editedBase = base;
  } else if (lost?.editedBase) edit.editedBase = lost.editedBase;

  const versions: [string, string][] = [];
  const refs: [string, EditVersionRef][] = [];
  const prevRefs = previous?.edit.editVersionRefs;
  const own = s.editVersions ?? {};
  for (const action of keysOf(own)) {
    const path = own[action];
    if (typeof path !== "string") continue;
    versions.push([action, path]);
    const before = prevRefs && hasOwn(prevRefs, action) ? prevRefs[action] : undefined;
    const keep = before && typeof before.relPath === "string" && baseName(before.relPath) === baseName(path) ? before : undefined;
    const fresh = relativeToPhotoFolder(req.photoPath, path);
    const ref = recordOf([
      ...(keep ? keysOf(keep).map((k) => [k, keep[k]] as const) : []),
      ...(fresh !== undefined ? [["relPath", fresh] as const] : []),
    ]);
    if (keysOf(ref).length > 0) refs.push([action, ref as EditVersionRef]);
  }
  const has = (a: string) => hasOwn(own, a);
  if (lost?.editVersions) for (const a of keysOf(lost.editVersions)) if (!has(a)) versions.push([a, lost.editVersions[a]!]);
  if (lost?.editVersionRefs) for (const a of keysOf(lost.editVersionRefs)) if (!has(a)) refs.push([a, lost.editVersionRefs[a]!]);
  if (versions.length > 0) edit.editVersions = recordOf(versions) as Record<string, string>;
  if (refs.length > 0) edit.editVersionRefs = recordOf(refs) as Record<string, EditVersionRef>;
}

function sourceOf(req: BuildRequest, previous: SidecarDocument | undefined): SidecarSource {
  const prev = previous?.source;
  const exif = req.exif;
  const id = req.identity;
  const size = (v: unknown) => {
    const n = num(v);
    return n !== null && n > 0 ? n : null;
  };
  const flightYaw = num(exif?.flight_yaw) ?? num(prev?.exifSnapshot.flightYaw);
  let dimensions: SidecarSource["dimensions"];
  let snapshot: SidecarSource["exifSnapshot"];
  if (exif) {
    const raw = exif.gps_no_fix ?? null;
    dimensions = { w: size(exif.image_width), h: size(exif.image_height) };
    snapshot = {
      lat: num(raw ? raw.lat : exif.lat),
      lon: num(raw ? raw.lon : exif.lon),
      alt: num(exif.altitude_relative),
      yaw: num(exif.gimbal_yaw),
      pitch: num(exif.gimbal_pitch),
      camera: typeof exif.camera_model === "string" ? exif.camera_model : null,
    };
  } else {
    dimensions = prev ? { ...prev.dimensions } : { w: null, h: null };
    const p = prev?.exifSnapshot;
    snapshot = { lat: p?.lat ?? null, lon: p?.lon ?? null, alt: p?.alt ?? null, yaw: p?.yaw ?? null, pitch: p?.pitch ?? null, camera: p?.camera ?? null };
  }
  if (flightYaw !== null) snapshot.flightYaw = flightYaw;
  return {
    fileName: req.fileName,
    fileSize: id ? id.fileSize : (prev?.fileSize ?? 0),
    modifiedAt: id ? id.modifiedAt : (prev?.modifiedAt ?? ""),
    dimensions,
    hashStrategy: id ? "sha256" : (prev?.hashStrategy ?? "fingerprint"),
    hashValue: id ? id.sha256 : (prev?.hashValue ?? null),
    exifSnapshot: snapshot,
  };
}

/** The document of a photo's edit state, ready for `serializeSidecar`. */
export function buildSidecarDocument(req: BuildRequest): SidecarDocument {
  const s = req.state;
  const parsed = req.lastText ? parseSidecar(req.lastText) : undefined;
  const previous = parsed?.ok ? parsed.doc : undefined;
  const lookup = req.fontName;

  const edit: SidecarEdit = {
    anchor: s.anchor ?? null,
    calibration: s.calibration ?? null,
    fineTune:
      isSet(s.yawFineTune) || isSet(s.pitchFineTune)
        ? { yawFineTune: s.yawFineTune ?? 0, pitchFineTune: s.pitchFineTune ?? 0 }
        : null,
    pois: selectPois(req, previous),
    poiOffsets: s.poiOffsets ?? {},
    poiBaseOffsets: s.poiBaseOffsets ?? {},
    enabledPoiIds: s.enabledPoiIds ?? [],
    anchorLabelOffset: s.anchorLabelOffset ?? null,
    boundary: null,
    adjustments: s.adjustments && TONE_KEYS.some((k) => s.adjustments![k] !== 0) ? s.adjustments : null,
    crop: s.crop ?? null,
    labelStyle: req.labelStyle ? withFontName(req.labelStyle, lookup, labelFontId(req.labelStyle)) : null,
    anchorStyle: req.labelStyle ? req.anchorStyle : null,
  };
  if (isSet(s.origin)) edit.origin = s.origin;
  if (isSet(s.autoLabelOffsets)) edit.autoLabelOffsets = s.autoLabelOffsets;
  if (isSet(s.calibrationSource)) edit.calibrationSource = s.calibrationSource;
  if (req.model === "v2") {
    edit.projectionModel = "v2";
    if (s.migrationOutcome === "carried-approximate") edit.migrationOutcome = s.migrationOutcome;
  }
  editResults(req, previous, edit);
  if (isSet(s.rating)) edit.rating = s.rating;
  if (s.anchorHidden === true) edit.anchorHidden = true;
  if (isSet(s.autoPoiRun)) edit.autoPoiRun = s.autoPoiRun;

  // An explicit empty list means the texts were removed; only a state that
  // never held free texts takes those of the last document.
  const source: readonly FreeText[] = s.freeTexts ?? (previous ? freeTextsOf(previous.edit) : []);
  const texts = source.map((t) => textFontName(t, lookup));
  const marker = s.blockMarker ? { ...s.blockMarker, texts: (s.blockMarker.texts ?? []).map((t) => textFontName(t, lookup)) } : null;
  edit.boundary = boundaryToStore(marker, texts, previous?.edit.boundary, req.newBoundaryLook);
  if (texts.length > 0) edit.texts = texts;

  const meta: SidecarDocument["meta"] = {
    schemaVersion: SCHEMA_VERSION,
    appVersion: req.appVersion,
    createdAt: previous && previous.meta.createdAt !== "" ? previous.meta.createdAt : req.now,
    updatedAt: req.now,
  };
  const profileDistance = req.profileDistance !== undefined ? req.profileDistance : previous?.meta.profileDistance;
  if (profileDistance !== undefined) meta.profileDistance = profileDistance;
  const nextBoundaryStyle = req.nextBoundaryStyle !== undefined ? req.nextBoundaryStyle : previous?.meta.nextBoundaryStyle;
  if (nextBoundaryStyle !== undefined) meta.nextBoundaryStyle = nextBoundaryStyle;

  const doc: SidecarDocument = { meta, source: sourceOf(req, previous), edit };
  if (previous?.passThrough) doc.passThrough = previous.passThrough;
  return doc;
}
