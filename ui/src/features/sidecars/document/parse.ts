// Reading a sidecar text: only an empty text, bad JSON, a top level that is not
// an object and a missing `edit` fail; everything else is repaired, reported
// and read, and keys this version does not know are kept to be written back.
import {
  Findings,
  between,
  checkFields,
  def,
  isBool,
  isInt,
  isNum,
  isObj,
  isStr,
  keySet,
  nullOr,
  oneOf,
  opt,
  unknownEntries,
  type Field,
} from "./fields";
import { hasOwn, keysOf, MAX_JSON_DEPTH, own, parseJson, recordOf, type JsonRecord } from "./json";
import {
  ANCHOR_FIELDS,
  CALIBRATION_FIELDS,
  FINE_TUNE_FIELDS,
  readAdjustments,
  readAnchorStyle,
  readAutoPoiRun,
  readBoundary,
  readCrop,
  readEditVersions,
  readEditedBase,
  readFreeTexts,
  readIdList,
  readLabelStyle,
  readNullable,
  readOffsets,
  readOrigin,
} from "./records";
import {
  EDIT_KEYS,
  LEGACY_EDIT_KEYS,
  type BoundaryStyle,
  type DistanceSettings,
  type Entries,
  type ExifSnapshot,
  type PassThrough,
  type PoiEntry,
  type SidecarDocument,
  type SidecarEdit,
  type SidecarMeta,
  type SidecarSource,
  type UnreadValue,
} from "./types";
import { sidecarWarning, type SidecarWarning } from "./warnings";

export type SidecarError = "empty" | "invalid-json" | "not-an-velmor" | "too-many-pois" | "boundary-too-large";

/**
 * The most POIs one document may list. The interface shows every POI of the
 * folder as a card and projects each into the photo; far more than any shoot
 * uses, and a number the window still handles interactively.
 */
export const MAX_POIS = 5000;

/** The most points a boundary may have; the export refuses more the same way. A
 *  document with more is left unread rather than freezing the window. */
export const MAX_BOUNDARY_POINTS = 10000;
/** Refusals of a readable document above a limit: their detail is shown to the user. */
export const LIMIT_ERRORS: ReadonlySet<SidecarError> = new Set<SidecarError>(["boundary-too-large"]);

export type ParseResult =
  | { ok: true; doc: SidecarDocument; warnings: SidecarWarning[] }
  | { ok: false; error: SidecarError; detail: string };

// meta

const DISTANCE_FIELDS = ["profileName", "distanceMeasure", "distanceDisplay", "metricKm"];

export function isDistanceSettings(v: unknown): v is DistanceSettings {
  return (
    isObj(v) &&
    isStr(own(v, "profileName")) &&
    own(v, "profileName") !== "" &&
    oneOf("straight", "route")(own(v, "distanceMeasure")) &&
    oneOf("distance", "driveTime", "walkTime")(own(v, "distanceDisplay")) &&
    isBool(own(v, "metricKm"))
  );
}

/** 1 to 200 UTF-16 units, no control character and no unpaired surrogate. */
export function isColourText(v: unknown): v is string {
  if (typeof v !== "string" || v.length < 1 || v.length > 200) return false;
  if (/[\u0000-\u001f\u007f]/.test(v)) return false;
  return !/[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.test(v);
}

export function isBoundaryStyle(v: unknown): v is BoundaryStyle {
  if (!isObj(v)) return false;
  const s = own(v, "stroke");
  const f = own(v, "fill");
  const o = own(v, "outside");
  const unit = between(0, 1);
  return (
    isObj(s) &&
    isColourText(own(s, "color")) &&
    between(0, 1000)(own(s, "width")) &&
    isObj(f) &&
    isColourText(own(f, "color")) &&
    unit(own(f, "opacity")) &&
    isObj(o) &&
    isColourText(own(o, "color")) &&
    unit(own(o, "opacity")) &&
    isBool(own(o, "effectBlur")) &&
    isBool(own(o, "effectBw")) &&
    between(0, 10000)(own(o, "blurAmount"))
  );
}

/** Whether a meta value is the wrapper of an object the reader could not use. */
export function isUnread(v: unknown, marker: "profileName" | "stroke"): v is UnreadValue {
  return isObj(v) && hasOwn(v, "unread") && !hasOwn(v, marker);
}

function unread(value: unknown): UnreadValue {
  return recordOf([["unread", value]]) as unknown as UnreadValue;
}

const META_FIELDS: readonly Field[] = [
  def("schemaVersion", isNum, () => 1),
  def("appVersion", isStr, () => "unknown"),
  def("createdAt", isStr, () => ""),
  def("updatedAt", isStr, () => ""),
];
const META_KEYS = keySet(META_FIELDS, "profileDistance", "nextBoundaryStyle");

function readMeta(raw: unknown, found: Findings): { meta: SidecarMeta; rest: Entries } {
  if (!isObj(raw)) {
    if (raw !== undefined) found.invalid.push("meta");
    return { meta: { schemaVersion: 1, appVersion: "unknown", createdAt: "", updatedAt: "" }, rest: [] };
  }
  const m = checkFields(raw, "meta", META_FIELDS, found)!;
  const meta: SidecarMeta = {
    schemaVersion: m.schemaVersion as number,
    appVersion: m.appVersion as string,
    createdAt: m.createdAt as string,
    updatedAt: m.updatedAt as string,
  };
  if (hasOwn(raw, "profileDistance")) {
    const v = raw.profileDistance;
    if (v === null) meta.profileDistance = null;
    else if (isDistanceSettings(v)) {
      meta.profileDistance = v;
      for (const k of keysOf(v)) if (!DISTANCE_FIELDS.includes(k)) found.unknown.push(`meta.profileDistance.${k}`);
    } else if (isObj(v)) {
      meta.profileDistance = unread(v);
      found.unknown.push("meta.profileDistance");
    } else found.invalid.push("meta.profileDistance");
  }
  if (hasOwn(raw, "nextBoundaryStyle")) {
    const v = raw.nextBoundaryStyle;
    if (v === null) meta.nextBoundaryStyle = null;
    else if (isBoundaryStyle(v)) meta.nextBoundaryStyle = v;
    else if (isObj(v)) {
      meta.nextBoundaryStyle = unread(v);
      found.unknown.push("meta.nextBoundaryStyle");
    } else found.invalid.push("meta.nextBoundaryStyle");
  }
  const rest = unknownEntries(raw, META_KEYS);
  for (const [k] of rest) found.unknown.push(`meta.${k}`);
  return { meta, rest };
}

// source

const HASH_VALUE = /^sha256:[0-9a-f]{64}$/;
const numOrNull = nullOr(isNum);
const DIMENSION_FIELDS: readonly Field[] = [def("w", numOrNull, () => null), def("h", numOrNull, () => null)];
const SNAPSHOT_FIELDS: readonly Field[] = [
  ...["lat", "lon", "alt", "yaw", "pitch"].map((k) => def(k, numOrNull, () => null)),
  def("camera", nullOr(isStr), () => null),
  opt("flightYaw", numOrNull),
];
const SOURCE_FIELDS: readonly Field[] = [
  def("fileName", isStr, () => ""),
  def("fileSize", (v) => isNum(v) && v >= 0, () => 0),
  def("modifiedAt", isStr, () => ""),
  def("hashStrategy", oneOf("fingerprint", "sha256"), () => "fingerprint"),
  def("hashValue", nullOr(isStr), () => null),
];
const SOURCE_KEYS = keySet(SOURCE_FIELDS, "dimensions", "exifSnapshot");

function readSub(
  raw: unknown,
  path: string,
  fields: readonly Field[],
  found: Findings,
): { rec: JsonRecord; rest: Entries } {
  let src: JsonRecord;
  if (raw === undefined) src = recordOf([]);
  else if (isObj(raw)) src = raw;
  else {
    found.invalid.push(path);
    src = recordOf([]);
  }
  const rec = checkFields(src, path, fields, found)!;
  const rest = unknownEntries(src, keySet(fields));
  for (const [k] of rest) found.unknown.push(`${path}.${k}`);
  return { rec, rest };
}

function readSource(raw: unknown, found: Findings, store: PassThroughDraft): SidecarSource {
  let src: JsonRecord;
  if (isObj(raw)) src = raw;
  else {
    if (raw !== undefined) found.invalid.push("source");
    src = recordOf([]);
  }
  const s = checkFields(src, "source", SOURCE_FIELDS, found)!;
  if (s.hashStrategy === "sha256" && s.hashValue !== null && !HASH_VALUE.test(s.hashValue as string)) {
    found.invalid.push("source.hashValue");
    s.hashValue = null;
  }
  const dims = readSub(own(src, "dimensions"), "source.dimensions", DIMENSION_FIELDS, found);
  const snap = readSub(own(src, "exifSnapshot"), "source.exifSnapshot", SNAPSHOT_FIELDS, found);
  const exifSnapshot: ExifSnapshot = {
    lat: snap.rec.lat as number | null,
    lon: snap.rec.lon as number | null,
    alt: snap.rec.alt as number | null,
    yaw: snap.rec.yaw as number | null,
    pitch: snap.rec.pitch as number | null,
    camera: snap.rec.camera as string | null,
  };
  if (hasOwn(snap.rec, "flightYaw")) exifSnapshot.flightYaw = snap.rec.flightYaw as number | null;
  const rest = unknownEntries(src, SOURCE_KEYS);
  for (const [k] of rest) found.unknown.push(`source.${k}`);
  store.dimensions = dims.rest;
  store.exifSnapshot = snap.rest;
  store.source = rest;
  return {
    fileName: s.fileName as string,
    fileSize: s.fileSize as number,
    modifiedAt: s.modifiedAt as string,
    dimensions: { w: dims.rec.w as number | null, h: dims.rec.h as number | null },
    hashStrategy: s.hashStrategy as SidecarSource["hashStrategy"],
    hashValue: s.hashValue as string | null,
    exifSnapshot,
  };
}

// edit

const POI_FIELDS: readonly Field[] = [
  { key: "name", test: isStr, required: true, fallback: () => "" },
  opt("customName", isStr),
  { key: "address", test: isStr, required: true, fallback: () => "" },
  opt("placeId", isStr),
  opt("categoryId", isStr),
  opt("fromProfile", isBool),
];
const POI_KEYS = keySet(POI_FIELDS, "id", "lat", "lon");

function readPois(raw: unknown, found: Findings, store: PassThroughDraft): PoiEntry[] {
  if (raw === undefined) return [];
  if (!Array.isArray(raw)) {
    found.invalid.push("edit.pois");
    return [];
  }
  const out: PoiEntry[] = [];
  raw.forEach((v, i) => {
    const path = `edit.pois[${i}]`;
    if (!isObj(v) || !isStr(own(v, "id")) || !isNum(own(v, "lat")) || !isNum(own(v, "lon"))) {
      found.invalid.push(path);
      return;
    }
    const p = checkFields(v, path, POI_FIELDS, found)!;
    const entry: PoiEntry = { id: v.id as string, name: p.name as string, lat: v.lat as number, lon: v.lon as number, address: p.address as string };
    if (hasOwn(p, "customName")) entry.customName = p.customName as string;
    if (hasOwn(p, "placeId")) entry.placeId = p.placeId as string;
    if (hasOwn(p, "categoryId")) entry.categoryId = p.categoryId as string;
    if (hasOwn(p, "fromProfile")) entry.fromProfile = p.fromProfile as boolean;
    out.push(entry);
    const rest = unknownEntries(v, POI_KEYS);
    if (rest.length > 0) {
      for (const [k] of rest) found.unknown.push(`${path}.${k}`);
      // One POI listed twice keeps the unknown keys of both.
      const before = store.pois.get(entry.id) ?? [];
      store.pois.set(entry.id, keysOfEntries(recordOf([...before, ...rest])));
    }
  });
  return out;
}

function keysOfEntries(r: JsonRecord): Entries {
  return keysOf(r).map((k) => [k, r[k]] as const);
}

const EDIT_KEY_SET = new Set<string>([...EDIT_KEYS, ...LEGACY_EDIT_KEYS]);

function readEdit(raw: JsonRecord, found: Findings, store: PassThroughDraft): SidecarEdit {
  const get = (k: string) => own(raw, k);
  const optional = <T>(key: string, test: (v: unknown) => boolean): T | undefined => {
    if (!hasOwn(raw, key)) return undefined;
    if (test(raw[key])) return raw[key] as T;
    found.invalid.push(`edit.${key}`);
    return undefined;
  };
  const edit = {} as SidecarEdit;
  // Read in the reader's order (it decides the order of the reports).
  const projectionModel = optional<"v1" | "v2">("projectionModel", oneOf("v1", "v2"));
  const migrationOutcome = optional<"carried-approximate">("migrationOutcome", oneOf("carried-approximate"));
  const calibrationSource = optional<string>("calibrationSource", isStr);
  const editedBase = readEditedBase(get("editedBase"), "edit.editedBase", found);
  const versions = readEditVersions(get("editVersions"), get("editVersionRefs"), found);
  const anchor = readNullable(get("anchor"), "edit.anchor", ANCHOR_FIELDS, found);
  const calibration = readNullable(get("calibration"), "edit.calibration", CALIBRATION_FIELDS, found);
  const fineTune = readNullable(get("fineTune"), "edit.fineTune", FINE_TUNE_FIELDS, found);
  const pois = readPois(get("pois"), found, store);
  const poiOffsets = hasOwn(raw, "poiOffsets") ? readOffsets(raw.poiOffsets, "edit.poiOffsets", found) : recordOf([]);
  const poiBaseOffsets = hasOwn(raw, "poiBaseOffsets")
    ? readOffsets(raw.poiBaseOffsets, "edit.poiBaseOffsets", found)
    : recordOf([]);
  const enabledPoiIds = hasOwn(raw, "enabledPoiIds") ? readIdList(raw.enabledPoiIds, "edit.enabledPoiIds", found) : [];
  let anchorLabelOffset: number | null = null;
  if (hasOwn(raw, "anchorLabelOffset")) {
    if (nullOr(isNum)(raw.anchorLabelOffset)) anchorLabelOffset = raw.anchorLabelOffset as number | null;
    else found.invalid.push("edit.anchorLabelOffset");
  }
  const boundary = readBoundary(get("boundary"), "edit.boundary", found);
  const rating = optional<number>("rating", (v) => isInt(v) && v >= 0 && v <= 5);
  const adjustments = readAdjustments(get("adjustments"), "edit.adjustments", found);
  const crop = readCrop(get("crop"), "edit.crop", found);
  const labelStyle = readLabelStyle(get("labelStyle"), "edit.labelStyle", found);
  const anchorStyle = readAnchorStyle(get("anchorStyle"), "edit.anchorStyle", found);
  const origin = readOrigin(get("origin"), "edit.origin", found);
  const anchorHidden = optional<boolean>("anchorHidden", isBool);
  const autoPoiRun = readAutoPoiRun(get("autoPoiRun"), "edit.autoPoiRun", found);
  const autoLabelOffsets = hasOwn(raw, "autoLabelOffsets")
    ? readOffsets(raw.autoLabelOffsets, "edit.autoLabelOffsets", found)
    : undefined;
  const texts = hasOwn(raw, "texts") ? readFreeTexts(raw.texts, "edit.texts", found) : undefined;

  // Assembled in the writer's order.
  if (projectionModel !== undefined) edit.projectionModel = projectionModel;
  if (migrationOutcome !== undefined) edit.migrationOutcome = migrationOutcome;
  if (calibrationSource !== undefined) edit.calibrationSource = calibrationSource;
  if (editedBase) edit.editedBase = editedBase as unknown as SidecarEdit["editedBase"];
  if (versions.versions) edit.editVersions = versions.versions as SidecarEdit["editVersions"];
  if (versions.refs) edit.editVersionRefs = versions.refs as SidecarEdit["editVersionRefs"];
  edit.anchor = anchor as unknown as SidecarEdit["anchor"];
  edit.calibration = calibration as unknown as SidecarEdit["calibration"];
  edit.fineTune = fineTune as unknown as SidecarEdit["fineTune"];
  edit.pois = pois;
  edit.poiOffsets = poiOffsets as SidecarEdit["poiOffsets"];
  edit.poiBaseOffsets = poiBaseOffsets as SidecarEdit["poiBaseOffsets"];
  edit.enabledPoiIds = enabledPoiIds;
  edit.anchorLabelOffset = anchorLabelOffset;
  edit.boundary = boundary as unknown as SidecarEdit["boundary"];
  if (rating !== undefined) edit.rating = rating;
  if (origin) edit.origin = origin as unknown as SidecarEdit["origin"];
  if (anchorHidden !== undefined) edit.anchorHidden = anchorHidden;
  if (autoPoiRun) edit.autoPoiRun = autoPoiRun as unknown as SidecarEdit["autoPoiRun"];
  if (autoLabelOffsets) edit.autoLabelOffsets = autoLabelOffsets as SidecarEdit["autoLabelOffsets"];
  if (texts) edit.texts = texts as unknown as SidecarEdit["texts"];
  edit.adjustments = adjustments as unknown as SidecarEdit["adjustments"];
  edit.crop = crop as unknown as SidecarEdit["crop"];
  edit.labelStyle = labelStyle;
  edit.anchorStyle = anchorStyle;

  store.edit = unknownEntries(raw, EDIT_KEY_SET);
  for (const [k] of store.edit) found.unknown.push(`edit.${k}`);
  return edit;
}

interface PassThroughDraft {
  root: Entries;
  meta: Entries;
  source: Entries;
  dimensions: Entries;
  exifSnapshot: Entries;
  edit: Entries;
  pois: Map<string, Entries>;
}

function finishStore(d: PassThroughDraft): PassThrough | undefined {
  const out: PassThrough = {};
  for (const k of ["root", "meta", "source", "dimensions", "exifSnapshot", "edit"] as const) if (d[k].length > 0) out[k] = d[k];
  if (d.pois.size > 0) out.pois = d.pois;
  return Object.keys(out).length > 0 ? out : undefined;
}

/** Reads a sidecar text. Never throws. */
export function parseSidecar(text: unknown): ParseResult {
  try {
    return parseText(typeof text === "string" ? text : "");
  } catch (e) {
    // A fault of the reader itself: the document counts as unreadable, so it is
    // left as it is rather than overwritten.
    return { ok: false, error: "invalid-json", detail: `The document could not be read: ${e instanceof Error ? e.message : String(e)}` };
  }
}

function parseText(input: string): ParseResult {
  const text = input.charCodeAt(0) === 0xfeff ? input.slice(1) : input;
  if (text.trim() === "") return { ok: false, error: "empty", detail: "The file is empty." };
  const json = parseJson(text, { maxDepth: MAX_JSON_DEPTH });
  if (!json.ok) return { ok: false, error: "invalid-json", detail: json.message };
  const root = json.value;
  if (!isObj(root)) return { ok: false, error: "not-an-velmor", detail: "The top level is not an object." };
  const rawEdit = own(root, "edit");
  if (!isObj(rawEdit)) return { ok: false, error: "not-an-velmor", detail: "`edit` is missing or not an object." };
  const poiCount = own(rawEdit, "pois");
  if (Array.isArray(poiCount) && poiCount.length > MAX_POIS)
    return { ok: false, error: "too-many-pois", detail: `The document lists ${poiCount.length} POIs; at most ${MAX_POIS} are read.` };
  const rawBoundary = own(rawEdit, "boundary");
  const rawPoints = isObj(rawBoundary) ? own(rawBoundary, "points") : undefined;
  if (Array.isArray(rawPoints) && rawPoints.length > MAX_BOUNDARY_POINTS)
    return {
      ok: false,
      error: "boundary-too-large",
      detail: `The boundary has ${rawPoints.length} points, more than the ${MAX_BOUNDARY_POINTS} a boundary may have.`,
    };

  const found = new Findings();
  const store: PassThroughDraft = {
    root: [],
    meta: [],
    source: [],
    dimensions: [],
    exifSnapshot: [],
    edit: [],
    pois: new Map(),
  };
  store.root = unknownEntries(root, new Set(["meta", "source", "edit"]));
  for (const [k] of store.root) found.unknown.push(k);
  const { meta, rest: metaRest } = readMeta(own(root, "meta"), found);
  store.meta = metaRest;
  const source = readSource(own(root, "source"), found, store);
  const edit = readEdit(rawEdit, found, store);

  const warnings: SidecarWarning[] = [];
  if (found.invalid.length > 0) warnings.push(sidecarWarning("invalid-values", found.invalid));
  if (found.unknown.length > 0) warnings.push(sidecarWarning("unknown-keys-preserved", found.unknown));
  if (edit.boundary && edit.boundary.id.startsWith("parcel-")) warnings.push(sidecarWarning("parcel-draft"));
  if (edit.autoPoiRun && (edit.autoPoiRun.fileUpdatedAt !== meta.updatedAt || edit.autoPoiRun.version !== 1)) {
    delete edit.autoPoiRun;
    warnings.push(sidecarWarning("auto-poi-run-outdated"));
  }
  const doc: SidecarDocument = { meta, source, edit };
  const passThrough = finishStore(store);
  if (passThrough) doc.passThrough = passThrough;
  return { ok: true, doc, warnings };
}
