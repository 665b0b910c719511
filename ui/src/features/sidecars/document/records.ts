// Readers of the records inside `edit`. Each answers the validated record (a
// null-prototype copy whose unknown keys stay where they were) or null/undefined
// when it is rejected, and notes what it had to repair in `found`.
import { TONE_KEYS } from "../../../domain/photoEdit";
import { DEFAULT_FONT_ID } from "../../../domain/styles";
import {
  arrayOf,
  between,
  checkFields,
  def,
  isArr,
  isBool,
  isInt,
  isNum,
  isObj,
  isPoint,
  isStr,
  keySet,
  nullOr,
  oneOf,
  opt,
  req,
  reportUnknown,
  valuesOf,
  type Field,
  type Findings,
} from "./fields";
import { hasOwn, keysOf, own, put, recordOf, removeKey, type JsonRecord } from "./json";

export const ANCHOR_FIELDS: readonly Field[] = [
  req("pixelX", isNum),
  req("pixelY", isNum),
  req("lat", isNum),
  req("lon", isNum),
  req("name", isStr, () => ""),
  req("address", isStr, () => ""),
  opt("placeId", isStr),
  opt("derived", isBool),
  opt("fromAddress", isBool),
];

export const CALIBRATION_FIELDS: readonly Field[] = [req("yawOffset", isNum), req("pitchOffset", isNum)];

export const FINE_TUNE_FIELDS: readonly Field[] = [
  req("yawFineTune", isNum, () => 0),
  req("pitchFineTune", isNum, () => 0),
];

/** A record by the field rule with its unknown keys reported; null when rejected. */
export function readRecord(raw: unknown, path: string, fields: readonly Field[], found: Findings, extra: string[] = []) {
  if (!isObj(raw)) {
    found.invalid.push(path);
    return null;
  }
  const rec = checkFields(raw, path, fields, found);
  if (rec) reportUnknown(rec, path, keySet(fields, ...extra), found);
  return rec;
}

/** A record kept or null when the value is null or absent; anything else by `readRecord`. */
export function readNullable(raw: unknown, path: string, fields: readonly Field[], found: Findings) {
  if (raw === null || raw === undefined) return null;
  return readRecord(raw, path, fields, found);
}

/** A map of id -> point; entries that are not points are reported and dropped. */
export function readOffsets(raw: unknown, path: string, found: Findings): JsonRecord {
  if (!isObj(raw)) {
    found.invalid.push(path);
    return recordOf([]);
  }
  const entries: [string, unknown][] = [];
  for (const id of keysOf(raw)) {
    if (isPoint(raw[id])) entries.push([id, raw[id]]);
    else found.invalid.push(`${path}.${id}`);
  }
  return recordOf(entries);
}

export function readIdList(raw: unknown, path: string, found: Findings): string[] {
  if (!isArr(raw)) {
    found.invalid.push(path);
    return [];
  }
  const out: string[] = [];
  raw.forEach((v, i) => {
    if (typeof v === "string") out.push(v);
    else found.invalid.push(`${path}[${i}]`);
  });
  return out;
}

// Boundary.

const STROKE_FIELDS: readonly Field[] = [req("color", isStr, () => "#FFFFFF"), req("width", isNum, () => 3)];
const FILL_FIELDS: readonly Field[] = [req("color", isStr, () => "#FFFFFF"), req("opacity", isNum, () => 0)];
const OUTSIDE_FIELDS: readonly Field[] = [
  req("color", isStr, () => "#000000"),
  req("opacity", isNum, () => 0.4),
  opt("effectBlur", isBool),
  opt("effectBw", isBool),
  opt("blurAmount", isNum),
  opt("effect", oneOf("none", "blur", "bw")),
];
const strokeDefault = () => recordOf([["color", "#FFFFFF"], ["width", 3]]);
const fillDefault = () => recordOf([["color", "#FFFFFF"], ["opacity", 0]]);
const outsideDefault = () => recordOf([["color", "#000000"], ["opacity", 0.4]]);

const BOUNDARY_FIELDS: readonly Field[] = [
  req("id", isStr, () => "block"),
  req("points", isArr),
  req("closed", isBool, () => false),
  req("stroke", isObj, strokeDefault),
  req("fill", isObj, fillDefault),
  req("outside", isObj, outsideDefault),
  opt("texts", isArr),
  opt("measurements", isObj),
  opt("freeTexts", isArr),
];
const POINT_FIELDS: readonly Field[] = [req("x", isNum), req("y", isNum), opt("smooth", isBool)];
const MEASUREMENT_FIELDS: readonly Field[] = [
  req("sides", arrayOf(isStr)),
  opt("area", isStr),
  req("visible", isBool),
  opt("sideOffsets", arrayOf(nullOr(isPoint))),
  opt("areaOffset", isPoint),
];

/** The block texts' defaults; `fontId`, offsets and rotation are always written. */
export const BLOCK_TEXT_FIELDS: readonly Field[] = [
  def("enabled", isBool, () => false),
  def("content", isStr, () => ""),
  def("fontSize", isNum, () => 16),
  def("fontId", isStr, () => DEFAULT_FONT_ID),
  opt("fontName", isStr),
  def("color", isStr, () => "#FFFFFF"),
  def("showBackground", isBool, () => false),
  def("bgColor", isStr, () => "#000000"),
  def("bgOpacity", isNum, () => 0.6),
  def("offsetX", isNum, () => 0),
  def("offsetY", isNum, () => 0),
  def("rotation", isNum, () => 0),
];

const FREE_TEXT_FIELDS: readonly Field[] = [
  req("id", isStr),
  req("x", isNum),
  req("y", isNum),
  opt("content", isStr),
  opt("fontSize", isNum),
  opt("fontId", isStr),
  opt("fontName", isStr),
  opt("color", isStr),
  opt("showBackground", isBool),
  opt("bgColor", isStr),
  opt("bgOpacity", isNum),
  opt("rotation", isNum),
];
const FREE_TEXT_DEFAULTS: ReadonlyArray<readonly [string, unknown]> = [
  ["content", ""],
  ["fontSize", 16],
  ["fontId", DEFAULT_FONT_ID],
  ["color", "#FFFFFF"],
  ["showBackground", false],
  ["bgColor", "#000000"],
  ["bgOpacity", 0.6],
  ["rotation", 0],
];

/** Records of a list read one by one; elements that fail are reported and dropped. */
function readList(raw: unknown[], path: string, read: (v: unknown, p: string) => JsonRecord | null): JsonRecord[] {
  const out: JsonRecord[] = [];
  raw.forEach((v, i) => {
    const r = read(v, `${path}[${i}]`);
    if (r) out.push(r);
  });
  return out;
}

export function readBlockText(raw: unknown, path: string, found: Findings): JsonRecord | null {
  return readRecord(raw, path, BLOCK_TEXT_FIELDS, found);
}

export function readFreeText(raw: unknown, path: string, found: Findings): JsonRecord | null {
  const rec = readRecord(raw, path, FREE_TEXT_FIELDS, found);
  if (rec) for (const [k, v] of FREE_TEXT_DEFAULTS) if (!hasOwn(rec, k)) put(rec, k, v);
  return rec;
}

/** A free-text list; a value that is not a list is reported and read as []. */
export function readFreeTexts(raw: unknown, path: string, found: Findings): JsonRecord[] {
  if (!isArr(raw)) {
    found.invalid.push(path);
    return [];
  }
  return readList(raw, path, (v, p) => readFreeText(v, p, found));
}

export function readBoundary(raw: unknown, path: string, found: Findings): JsonRecord | null {
  if (raw === null || raw === undefined) return null;
  const b = readRecord(raw, path, BOUNDARY_FIELDS, found, ["text"]);
  if (!b) return null;
  put(b, "points", readList(b.points as unknown[], `${path}.points`, (v, p) => readRecord(v, p, POINT_FIELDS, found)));
  put(b, "stroke", readRecord(b.stroke, `${path}.stroke`, STROKE_FIELDS, found) ?? strokeDefault());
  put(b, "fill", readRecord(b.fill, `${path}.fill`, FILL_FIELDS, found) ?? fillDefault());
  put(b, "outside", readRecord(b.outside, `${path}.outside`, OUTSIDE_FIELDS, found) ?? outsideDefault());
  if (hasOwn(b, "measurements")) {
    const m = readRecord(b.measurements, `${path}.measurements`, MEASUREMENT_FIELDS, found);
    if (m) put(b, "measurements", m);
    else removeKey(b, "measurements");
  }
  // Block texts: the list, else the legacy single text when it says something.
  let texts: JsonRecord[] = [];
  if (isArr(b.texts)) texts = readList(b.texts, `${path}.texts`, (v, p) => readBlockText(v, p, found));
  else {
    const legacy = own(b, "text");
    if (isObj(legacy) && ((isStr(legacy.content) && legacy.content !== "") || legacy.enabled === true)) {
      const t = readBlockText(legacy, `${path}.text`, found);
      if (t) texts = [t];
    }
  }
  removeKey(b, "text");
  put(b, "texts", texts);
  if (hasOwn(b, "freeTexts")) put(b, "freeTexts", readFreeTexts(b.freeTexts, `${path}.freeTexts`, found));
  return b;
}

// Adjustments and crop.

const ADJUSTMENT_FIELDS: readonly Field[] = [
  req("version", isNum),
  req("enabled", isBool),
  ...TONE_KEYS.map((k) => req(k, isNum)),
];

export function readAdjustments(raw: unknown, path: string, found: Findings): JsonRecord | null {
  if (raw === null || raw === undefined) return null;
  const a = readRecord(raw, path, ADJUSTMENT_FIELDS, found);
  if (!a) return null;
  for (const k of TONE_KEYS) {
    const limit = k === "exposure" ? 4 : 100;
    const v = a[k] as number;
    const c = Math.min(limit, Math.max(-limit, v));
    if (c !== v) {
      put(a, k, c);
      found.invalid.push(`${path}.${k}`);
    }
  }
  return a;
}

const CROP_FIELDS: readonly Field[] = ["cx", "cy", "w", "h", "angleDeg"].map((k) => req(k, isNum));

export function readCrop(raw: unknown, path: string, found: Findings): JsonRecord | null {
  if (raw === null || raw === undefined) return null;
  const c = readRecord(raw, path, CROP_FIELDS, found);
  if (!c) return null;
  if ((c.w as number) < 16 || (c.h as number) < 16 || Math.abs(c.angleDeg as number) > 45) {
    found.invalid.push(path);
    return null;
  }
  return c;
}

// Styles.

const LABEL_STYLE_FIELDS: readonly Field[] = [
  ...["mode", "bgColor", "textColor", "fontFamily", "fontId", "fontName"].map((k) => opt(k, isStr)),
  opt("fontSize", isNum),
  opt("shape", isStr),
  opt("opacity", isNum),
  opt("bgOpacity", isNum),
  opt("borderColor", isStr),
  opt("borderWidth", isNum),
  opt("lineWidth", isNum),
  ...["showDistance", "showArrow", "showBaseDots", "dropShadow"].map((k) => opt(k, isBool)),
];

export function readLabelStyle(raw: unknown, path: string, found: Findings): JsonRecord | null {
  if (raw === null || raw === undefined) return null;
  if (!isObj(raw)) {
    found.invalid.push(path);
    return null;
  }
  // `showPin` went into the anchor style; old documents still carry it.
  const rest = recordOf(keysOf(raw).filter((k) => k !== "showPin").map((k) => [k, raw[k]] as const));
  return readRecord(rest, path, LABEL_STYLE_FIELDS, found);
}

const ANCHOR_STYLE_FIELDS: readonly Field[] = [
  opt("mode", isStr, () => "pin"),
  opt("showAddress", isBool, () => true),
  opt("logoSize", isNum, () => 100),
  opt("logoShadow", isBool, () => false),
];

export function readAnchorStyle(raw: unknown, path: string, found: Findings): JsonRecord | null {
  return readNullable(raw, path, ANCHOR_STYLE_FIELDS, found);
}

// Origin.

const ORIGIN_KEYS = new Set(["kind", "lat", "lon", "name", "address", "placeId", "scope", "from"]);

/** A shoot origin; undefined when absent or dropped. `scope` is kept only as "photo". */
export function readOrigin(raw: unknown, path: string, found: Findings): JsonRecord | undefined {
  if (raw === undefined) return undefined;
  const bad = () => {
    found.invalid.push(path);
    return undefined;
  };
  if (!isObj(raw)) return bad();
  const scope = own(raw, "scope");
  if (scope !== undefined && scope !== "photo" && scope !== "folder") return bad();
  const kind = own(raw, "kind");
  const hasPoint = between(-90, 90)(own(raw, "lat")) && between(-180, 180)(own(raw, "lon"));
  if (kind === "camera") {
    if (!hasPoint) return bad();
  } else if (kind === "address") {
    if (!hasPoint || !isStr(own(raw, "name")) || !isStr(own(raw, "address"))) return bad();
  } else if (kind !== "drone") return bad();
  const rec = recordOf(keysOf(raw).map((k) => [k, raw[k]] as const));
  if (scope === "folder") removeKey(rec, "scope");
  if (kind === "camera" && hasOwn(rec, "from") && rec.from !== "top" && rec.from !== "crossing") {
    found.invalid.push(`${path}.from`);
    removeKey(rec, "from");
  }
  if (kind === "address" && hasOwn(rec, "placeId") && !isStr(rec.placeId)) {
    found.invalid.push(`${path}.placeId`);
    removeKey(rec, "placeId");
  }
  reportUnknown(rec, path, ORIGIN_KEYS, found);
  return rec;
}

// AI edit results.

const EDITED_BASE_FIELDS: readonly Field[] = [
  req("action", isStr),
  req("cachePath", isStr),
  req("active", isBool, () => false),
  opt("relPath", isStr),
  opt("contentHash", isStr),
];

export function readEditedBase(raw: unknown, path: string, found: Findings): JsonRecord | undefined {
  if (raw === undefined) return undefined;
  return readRecord(raw, path, EDITED_BASE_FIELDS, found) ?? undefined;
}

const REF_FIELDS: readonly Field[] = [opt("relPath", isStr), opt("contentHash", isStr)];
const COMBINED_KEYS = new Set(["cachePath", "relPath", "contentHash"]);

/**
 * `editVersions` and `editVersionRefs` together: a version is a path; the
 * combined form {cachePath, relPath, contentHash} gives a path and a reference.
 */
export function readEditVersions(
  rawVersions: unknown,
  rawRefs: unknown,
  found: Findings,
): { versions?: JsonRecord; refs?: JsonRecord } {
  const refs = new Map<string, JsonRecord>();
  if (rawRefs !== undefined) {
    if (!isObj(rawRefs)) found.invalid.push("edit.editVersionRefs");
    else
      for (const action of keysOf(rawRefs)) {
        const r = readRecord(rawRefs[action], `edit.editVersionRefs.${action}`, REF_FIELDS, found);
        if (r) refs.set(action, r);
      }
  }
  const versions: [string, string][] = [];
  if (rawVersions !== undefined) {
    if (!isObj(rawVersions)) found.invalid.push("edit.editVersions");
    else
      for (const action of keysOf(rawVersions)) {
        const v = rawVersions[action];
        if (typeof v === "string") versions.push([action, v]);
        else if (isObj(v) && keysOf(v).every((k) => COMBINED_KEYS.has(k) && typeof v[k] === "string")) {
          if (hasOwn(v, "cachePath")) versions.push([action, v.cachePath as string]);
          const merged = recordOf([
            ...(refs.has(action) ? keysOf(refs.get(action)!).map((k) => [k, refs.get(action)![k]] as const) : []),
            ...(["relPath", "contentHash"] as const).filter((k) => hasOwn(v, k)).map((k) => [k, v[k]] as const),
          ]);
          if (keysOf(merged).length > 0) refs.set(action, merged);
        } else found.invalid.push(`edit.editVersions.${action}`);
      }
  }
  return {
    versions: versions.length > 0 ? recordOf(versions) : undefined,
    refs: refs.size > 0 ? recordOf(refs) : undefined,
  };
}

// Auto POI run.

const isDate = (v: unknown) => isStr(v) && !Number.isNaN(Date.parse(v));
const AUTO_POI_RUN_FIELDS: readonly Field[] = [
  req("at", isStr),
  req("line", isStr),
  req("rule", isBool),
  req("maxDistanceM", (v) => isNum(v) && v >= 0),
  req("placed", (v) => isInt(v) && v >= 0),
  req("pinIds", arrayOf(isStr)),
  req("createdIds", arrayOf(isStr)),
  req("marks", valuesOf(isStr)),
  req("prevOffsets", valuesOf(nullOr(isPoint))),
  req("shownIds", arrayOf(isStr)),
  opt("prevAutoLabelOffsets", valuesOf(nullOr(isPoint))),
  opt("coveredUntil", isDate),
  opt("searchNote", (v) => isStr(v) && v !== ""),
  req("fileUpdatedAt", isStr),
  req("version", (v) => isInt(v) && v >= 1),
];

export function readAutoPoiRun(raw: unknown, path: string, found: Findings): JsonRecord | undefined {
  if (raw === undefined) return undefined;
  return readRecord(raw, path, AUTO_POI_RUN_FIELDS, found) ?? undefined;
}
