// Writing a document: the fixed key order at every level, the keys this version
// did not know written back after the known ones, two-space indent, no BOM and
// no trailing newline.
import { copyRecord, hasOwn, keysOf, put, RawJson, recordOf, writeJson, type JsonRecord } from "./json";
import { isUnread } from "./parse";
import {
  EDIT_KEYS,
  LEGACY_EDIT_KEYS,
  SCHEMA_VERSION,
  type Entries,
  type PoiEntry,
  type SidecarDocument,
  type SidecarEdit,
} from "./types";

type Entry = readonly [string, unknown];

/**
 * A value this version does not know, as written at `depth`: indented like the
 * rest of the document, or compact when the indent would more than double it.
 * The indent grows with the square of the nesting, so a small, deeply nested
 * foreign value would otherwise come back many times its size at every save.
 */
function keptValue(v: unknown, depth: number): unknown {
  if (typeof v !== "object" || v === null) return v;
  const compact = writeJson(v, { indent: "" });
  if (compact === undefined) return v;
  try {
    return new RawJson(writeJson(v, { baseDepth: depth, maxLength: 2 * compact.length + 64 }) ?? compact);
  } catch (e) {
    if (e instanceof RangeError) return new RawJson(compact);
    throw e;
  }
}

/** Known entries, then the kept unknown keys the record does not already hold (the record sits at `depth`). */
function withKept(known: Entry[], kept: Entries | undefined, depth: number, skip?: ReadonlySet<string>): JsonRecord {
  const out = known.filter(([, v]) => v !== undefined);
  if (kept) {
    const held = new Set(out.map(([k]) => k));
    for (const [k, v] of kept) {
      if (held.has(k) || skip?.has(k)) continue;
      held.add(k);
      out.push([k, keptValue(v, depth + 1)]);
    }
  }
  return recordOf(out);
}

const NEVER_KEPT_IN_EDIT = new Set<string>([...EDIT_KEYS, ...LEGACY_EDIT_KEYS]);
const NEVER_KEPT_AT_ROOT = new Set(["meta", "source", "edit"]);

function poiEntry(p: PoiEntry, kept: Entries | undefined): JsonRecord {
  return withKept(
    [
      ["id", p.id],
      ["name", p.name],
      ["customName", p.customName],
      ["lat", p.lat],
      ["lon", p.lon],
      ["address", p.address],
      ["placeId", p.placeId],
      ["categoryId", p.categoryId],
      ["fromProfile", p.fromProfile],
    ],
    kept,
    3,
  );
}

/** Automatic offsets that still equal a non-zero label offset; the user moved the others. */
function stillAutomatic(edit: SidecarEdit): JsonRecord | undefined {
  const auto = edit.autoLabelOffsets;
  if (!auto) return undefined;
  const offsets = edit.poiOffsets ?? {};
  const kept: Entry[] = [];
  for (const id of keysOf(auto)) {
    const a = auto[id];
    const o = hasOwn(offsets, id) ? offsets[id] : undefined;
    if (!a || !o || (o.x === 0 && o.y === 0) || o.x !== a.x || o.y !== a.y) continue;
    kept.push([id, recordOf([["x", o.x], ["y", o.y]])]);
  }
  return kept.length > 0 ? recordOf(kept) : undefined;
}

function stringEntries(v: Record<string, unknown> | undefined): JsonRecord | undefined {
  if (!v) return undefined;
  const out = keysOf(v)
    .filter((k) => typeof v[k] === "string")
    .map((k) => [k, v[k]] as const);
  return out.length > 0 ? recordOf(out) : undefined;
}

function nonEmpty(v: Record<string, unknown> | undefined): Record<string, unknown> | undefined {
  return v && keysOf(v).length > 0 ? v : undefined;
}

function editRecord(doc: SidecarDocument): JsonRecord {
  const e = doc.edit;
  const kept = doc.passThrough;
  let editedBase: JsonRecord | undefined;
  if (e.editedBase) {
    editedBase = copyRecord(e.editedBase);
    if (typeof editedBase.cachePath !== "string") put(editedBase, "cachePath", "");
  }
  let autoPoiRun: JsonRecord | undefined;
  if (e.autoPoiRun) {
    autoPoiRun = copyRecord(e.autoPoiRun);
    put(autoPoiRun, "fileUpdatedAt", doc.meta.updatedAt);
    put(autoPoiRun, "version", 1);
  }
  const values: Record<(typeof EDIT_KEYS)[number], unknown> = {
    projectionModel: e.projectionModel,
    migrationOutcome: e.migrationOutcome,
    calibrationSource: e.calibrationSource,
    editedBase,
    editVersions: stringEntries(e.editVersions),
    editVersionRefs: nonEmpty(e.editVersionRefs),
    anchor: e.anchor ?? null,
    calibration: e.calibration ?? null,
    fineTune: e.fineTune ?? null,
    pois: (e.pois ?? []).map((p) => poiEntry(p, kept?.pois?.get(p.id))),
    poiOffsets: e.poiOffsets ?? recordOf([]),
    poiBaseOffsets: e.poiBaseOffsets ?? recordOf([]),
    enabledPoiIds: e.enabledPoiIds ?? [],
    anchorLabelOffset: e.anchorLabelOffset ?? null,
    boundary: e.boundary ?? null,
    rating: e.rating,
    origin: e.origin ?? undefined,
    anchorHidden: e.anchorHidden === true ? true : undefined,
    autoPoiRun,
    autoLabelOffsets: stillAutomatic(e),
    texts: e.texts,
    adjustments: e.adjustments ?? null,
    crop: e.crop ?? null,
    labelStyle: e.labelStyle ?? null,
    anchorStyle: e.anchorStyle ?? null,
  };
  return withKept(
    EDIT_KEYS.map((k) => [k, values[k]] as const),
    kept?.edit,
    1,
    NEVER_KEPT_IN_EDIT,
  );
}

/** A meta value as written: an unread wrapper gives back what it wraps. */
function metaValue(v: unknown, marker: "profileName" | "stroke"): unknown {
  return isUnread(v, marker) ? keptValue(v.unread, 2) : v;
}

/** Builds the document in the writer's order, without writing it. */
export function sidecarJson(doc: SidecarDocument): JsonRecord {
  const { meta, source } = doc;
  const kept = doc.passThrough;
  const metaRec = withKept(
    [
      ["schemaVersion", SCHEMA_VERSION],
      ["appVersion", meta.appVersion],
      ["createdAt", meta.createdAt],
      ["updatedAt", meta.updatedAt],
      ["profileDistance", metaValue(meta.profileDistance, "profileName")],
      ["nextBoundaryStyle", metaValue(meta.nextBoundaryStyle, "stroke")],
    ],
    kept?.meta,
    1,
  );
  const snap = source.exifSnapshot;
  const sourceRec = withKept(
    [
      ["fileName", source.fileName],
      ["fileSize", source.fileSize],
      ["modifiedAt", source.modifiedAt],
      ["dimensions", withKept([["w", source.dimensions.w], ["h", source.dimensions.h]], kept?.dimensions, 2)],
      ["hashStrategy", source.hashStrategy],
      ["hashValue", source.hashValue],
      [
        "exifSnapshot",
        withKept(
          [
            ["lat", snap.lat],
            ["lon", snap.lon],
            ["alt", snap.alt],
            ["yaw", snap.yaw],
            ["pitch", snap.pitch],
            ["camera", snap.camera],
            ["flightYaw", snap.flightYaw],
          ],
          kept?.exifSnapshot,
          2,
        ),
      ],
    ],
    kept?.source,
    1,
  );
  return withKept(
    [
      ["meta", metaRec],
      ["source", sourceRec],
      ["edit", editRecord(doc)],
    ],
    kept?.root,
    0,
    NEVER_KEPT_AT_ROOT,
  );
}

/** The document's text: two-space indent, no byte-order mark, no final newline. */
export function serializeSidecar(doc: SidecarDocument): string {
  return writeJson(sidecarJson(doc)) ?? "{}";
}

/** A document for a photo that has none yet. `now` is an ISO time. */
export function newSidecarDocument(appVersion: string, fileName: string, now: string): SidecarDocument {
  return {
    meta: { schemaVersion: SCHEMA_VERSION, appVersion, createdAt: now, updatedAt: now },
    source: {
      fileName,
      fileSize: 0,
      modifiedAt: "",
      dimensions: { w: null, h: null },
      hashStrategy: "fingerprint",
      hashValue: null,
      exifSnapshot: { lat: null, lon: null, alt: null, yaw: null, pitch: null, camera: null },
    },
    edit: {
      anchor: null,
      calibration: null,
      fineTune: null,
      pois: [],
      poiOffsets: {},
      poiBaseOffsets: {},
      enabledPoiIds: [],
      anchorLabelOffset: null,
      boundary: null,
      adjustments: null,
      crop: null,
      labelStyle: null,
      anchorStyle: null,
    },
  };
}

