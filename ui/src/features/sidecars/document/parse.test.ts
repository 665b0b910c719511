// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { canonicalText, isColourText, newSidecarDocument, parseJson, parseSidecar, serializeSidecar, sidecarWarning } from "./index";
import { MAX_BOUNDARY_POINTS } from "./parse";
import { seeded } from "./testSupport";

/** Reads an `edit` record (and meta/source when given) and answers the reports and the written edit. */
function readEdit(edit: unknown, rest: Record<string, unknown> = {}) {
  const r = parseSidecar(JSON.stringify({ ...rest, edit }));
  if (!r.ok) throw new Error(r.detail);
  const subjects = (code: string) => r.warnings.find((w) => w.code === code)?.subjects ?? [];
  return { invalid: subjects("invalid-values"), unknown: subjects("unknown-keys-preserved"), out: JSON.parse(serializeSidecar(r.doc)), doc: r.doc };
}

const PT = { x: 1, y: 2 };
const STROKE = { color: "#FFFFFF", width: 3 };
const FILL = { color: "#FFFFFF", opacity: 0 };
const OUTSIDE = { color: "#000000", opacity: 0.4 };
const BOUNDARY = { id: "b", points: [PT], closed: false, stroke: STROKE, fill: FILL, outside: OUTSIDE, texts: [] };
const TEXT_DEFAULTS = { enabled: false, content: "", fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, offsetX: 0, offsetY: 0, rotation: 0 };
const RUN = { at: "x", line: "l", rule: true, maxDistanceM: 0, placed: 0, pinIds: [], createdIds: [], marks: {}, prevOffsets: {}, shownIds: [], fileUpdatedAt: "", version: 1 };

// edit given, invalid paths, unknown paths, key of the written edit, its value (undefined: not written)
const RECORDS: [string, Record<string, unknown>, string[], string[], string, unknown][] = [
  ["anchor without a name takes the fallback", { anchor: { pixelX: 1, pixelY: 2, lat: 3, lon: 4, address: "a" } }, ["edit.anchor.name"], [], "anchor", { pixelX: 1, pixelY: 2, lat: 3, lon: 4, address: "a", name: "" }],
  ["anchor without a position is dropped", { anchor: { pixelX: 1, pixelY: 2, lat: "3", lon: 4, name: "", address: "" } }, ["edit.anchor.lat"], [], "anchor", null],
  ["a pending anchor is kept", { anchor: { pixelX: 1, pixelY: 2, lat: 0, lon: 0, name: "", address: "", derived: "no" } }, ["edit.anchor.derived"], [], "anchor", { pixelX: 1, pixelY: 2, lat: 0, lon: 0, name: "", address: "" }],
  ["an anchor that is not an object", { anchor: 5 }, ["edit.anchor"], [], "anchor", null],
  ["calibration missing a value is dropped", { calibration: { yawOffset: 1 } }, ["edit.calibration.pitchOffset"], [], "calibration", null],
  ["fine tune falls back to 0", { fineTune: { yawFineTune: "1", pitchFineTune: 2, note: 1 } }, ["edit.fineTune.yawFineTune"], ["edit.fineTune.note"], "fineTune", { yawFineTune: 0, pitchFineTune: 2, note: 1 }],
  ["POI entries without id or position are dropped by index", { pois: [{ id: 1, lat: 1, lon: 2 }, "x", { id: "a", lat: 1, lon: 2 }, { id: "b", lat: 1 }] }, ["edit.pois[0]", "edit.pois[1]", "edit.pois[2].name", "edit.pois[2].address", "edit.pois[3]"], [], "pois", [{ id: "a", name: "", lat: 1, lon: 2, address: "" }]],
  ["POI optional fields of the wrong type are removed", { pois: [{ id: "a", name: "n", lat: 1, lon: 2, address: "", customName: 5, fromProfile: "yes", placeId: "p" }] }, ["edit.pois[0].customName", "edit.pois[0].fromProfile"], [], "pois", [{ id: "a", name: "n", lat: 1, lon: 2, address: "", placeId: "p" }]],
  ["pois that are not a list", { pois: {} }, ["edit.pois"], [], "pois", []],
  ["offsets that are not points are dropped", { poiOffsets: { a: PT, b: { x: 1 }, c: null } }, ["edit.poiOffsets.b", "edit.poiOffsets.c"], [], "poiOffsets", { a: PT }],
  ["offsets that are not a map", { poiBaseOffsets: [PT] }, ["edit.poiBaseOffsets"], [], "poiBaseOffsets", {}],
  ["enabled ids that are not text are dropped", { enabledPoiIds: ["a", 1, null, "b"] }, ["edit.enabledPoiIds[1]", "edit.enabledPoiIds[2]"], [], "enabledPoiIds", ["a", "b"]],
  ["enabled ids that are not a list", { enabledPoiIds: "a" }, ["edit.enabledPoiIds"], [], "enabledPoiIds", []],
  ["anchor label offset of the wrong type", { anchorLabelOffset: "5" }, ["edit.anchorLabelOffset"], [], "anchorLabelOffset", null],
  ["a boundary without points is no boundary", { boundary: { ...BOUNDARY, points: undefined } }, ["edit.boundary.points"], [], "boundary", null],
  ["boundary fallbacks: id, closed, stroke, fill, outside", { boundary: { points: [], stroke: "red", fill: { opacity: 2 }, outside: { color: 1, opacity: 0.1, effect: "glow", effectBw: true } } }, ["edit.boundary.id", "edit.boundary.closed", "edit.boundary.stroke", "edit.boundary.fill.color", "edit.boundary.outside.color", "edit.boundary.outside.effect"], [], "boundary", { points: [], stroke: STROKE, fill: { opacity: 2, color: "#FFFFFF" }, outside: { color: "#000000", opacity: 0.1, effectBw: true }, id: "block", closed: false, texts: [] }],
  ["points failing are dropped one by one, smooth checked", { boundary: { ...BOUNDARY, points: [PT, { x: 1 }, 3, { x: 2, y: 3, smooth: 1 }] } }, ["edit.boundary.points[1].y", "edit.boundary.points[2]", "edit.boundary.points[3].smooth"], [], "boundary", { ...BOUNDARY, points: [PT, { x: 2, y: 3 }] }],
  ["measurements failing a required field are removed", { boundary: { ...BOUNDARY, measurements: { sides: ["1 m", 2], visible: true } } }, ["edit.boundary.measurements.sides"], [], "boundary", BOUNDARY],
  ["measurements with a bad optional field keep the rest", { boundary: { ...BOUNDARY, measurements: { sides: [], visible: false, areaOffset: 1, sideOffsets: [null, PT] } } }, ["edit.boundary.measurements.areaOffset"], [], "boundary", { ...BOUNDARY, measurements: { sides: [], visible: false, sideOffsets: [null, PT] } }],
  ["block texts: defaults filled, wrong types replaced, non-objects dropped", { boundary: { ...BOUNDARY, texts: [{ content: "A", fontSize: "big" }, 7] } }, ["edit.boundary.texts[0].fontSize", "edit.boundary.texts[1]"], [], "boundary", { ...BOUNDARY, texts: [{ ...TEXT_DEFAULTS, content: "A" }] }],
  ["a legacy text that says nothing is dropped", { boundary: { ...BOUNDARY, texts: undefined, text: { content: "", enabled: false } } }, [], [], "boundary", BOUNDARY],
  ["a legacy enabled text becomes the block text", { boundary: { ...BOUNDARY, texts: undefined, text: { enabled: true } } }, [], [], "boundary", { ...BOUNDARY, texts: [{ ...TEXT_DEFAULTS, enabled: true }] }],
  ["texts that are not a list give way to the legacy text", { boundary: { ...BOUNDARY, texts: "x", text: { content: "L" } } }, ["edit.boundary.texts"], [], "boundary", { ...BOUNDARY, texts: [{ ...TEXT_DEFAULTS, content: "L" }] }],
  ["free texts: required id and position, defaults filled", { texts: [{ id: "t", x: 1, y: 2, color: 5 }, { id: "u", x: 1 }] }, ["edit.texts[0].color", "edit.texts[1].y"], [], "texts", [{ id: "t", x: 1, y: 2, content: "", fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0 }]],
  ["free texts that are not a list", { texts: {} }, ["edit.texts"], [], "texts", []],
  ["adjustments missing a value are dropped", { adjustments: { version: 1, enabled: true, exposure: 0 } }, ["edit.adjustments.contrast"], [], "adjustments", null],
  ["a crop turned more than 45 degrees", { crop: { cx: 1, cy: 1, w: 100, h: 100, angleDeg: -45.5 } }, ["edit.crop"], [], "crop", null],
  ["a crop 16 pixels high is kept", { crop: { cx: 1, cy: 1, w: 100, h: 16, angleDeg: 45 } }, [], [], "crop", { cx: 1, cy: 1, w: 100, h: 16, angleDeg: 45 }],
  ["label style: showPin removed silently, wrong types removed", { labelStyle: { showPin: true, bgColor: "#fff", fontSize: "12", dropShadow: false, halo: 1 } }, ["edit.labelStyle.fontSize"], ["edit.labelStyle.halo"], "labelStyle", { bgColor: "#fff", dropShadow: false, halo: 1 }],
  ["anchor style: fallbacks for wrong types, absent stays absent", { anchorStyle: { mode: 3, logoSize: 80 } }, ["edit.anchorStyle.mode"], [], "anchorStyle", { mode: "pin", logoSize: 80 }],
  ["origin with another scope is dropped", { origin: { kind: "drone", scope: "everywhere" } }, ["edit.origin"], [], "origin", undefined],
  ["camera origin: another 'from' is dropped", { origin: { kind: "camera", lat: 1, lon: 2, from: "side" } }, ["edit.origin.from"], [], "origin", { kind: "camera", lat: 1, lon: 2 }],
  ["address origin without a name is dropped", { origin: { kind: "address", lat: 1, lon: 2, address: "" } }, ["edit.origin"], [], "origin", undefined],
  ["address origin with a longitude of 181 is dropped", { origin: { kind: "address", lat: 1, lon: 181, name: "", address: "" } }, ["edit.origin"], [], "origin", undefined],
  ["an unknown origin kind is dropped", { origin: { kind: "moon" } }, ["edit.origin"], [], "origin", undefined],
  ["edited base without a path is dropped", { editedBase: { action: "sky", active: true } }, ["edit.editedBase.cachePath"], [], "editedBase", undefined],
  ["edited base: active falls back to false", { editedBase: { action: "sky", cachePath: "/p", active: 1, relPath: 2 } }, ["edit.editedBase.active", "edit.editedBase.relPath"], [], "editedBase", { action: "sky", cachePath: "/p", active: false }],
  ["references: wrong field types removed, unknown kept", { editVersionRefs: { sky: { relPath: 1, contentHash: "h", size: 3 } } }, ["edit.editVersionRefs.sky.relPath"], ["edit.editVersionRefs.sky.size"], "editVersionRefs", { sky: { contentHash: "h", size: 3 } }],
  ["rating out of range", { rating: 6 }, ["edit.rating"], [], "rating", undefined],
  ["rating that is not whole", { rating: 2.5 }, ["edit.rating"], [], "rating", undefined],
  ["anchor hidden that is not a flag", { anchorHidden: "yes" }, ["edit.anchorHidden"], [], "anchorHidden", undefined],
  ["an unknown camera model", { projectionModel: "v3", migrationOutcome: "solved", calibrationSource: 4 }, ["edit.projectionModel", "edit.migrationOutcome", "edit.calibrationSource"], [], "projectionModel", undefined],
  ["Auto POI run: a required field of the wrong type drops it", { autoPoiRun: { ...RUN, placed: 1.5 } }, ["edit.autoPoiRun.placed"], [], "autoPoiRun", undefined],
  ["Auto POI run: optional fields checked", { autoPoiRun: { ...RUN, coveredUntil: "not a date", searchNote: "", prevAutoLabelOffsets: { a: null } } }, ["edit.autoPoiRun.coveredUntil", "edit.autoPoiRun.searchNote"], [], "autoPoiRun", { ...RUN, prevAutoLabelOffsets: { a: null } }],
  ["Auto POI run of another format version is outdated", { autoPoiRun: { ...RUN, version: 2 } }, [], [], "autoPoiRun", undefined],
];

describe("record readers", () => {
  it.each(RECORDS)("%s", (_name, edit, invalid, unknown, key, value) => {
    const r = readEdit(edit);
    expect(r.invalid).toEqual(invalid);
    expect(r.unknown).toEqual(unknown);
    expect(r.out.edit[key]).toEqual(value);
  });
});

describe("meta and source readers", () => {
  it.each([
    ["schemaVersion that is not finite", { meta: { schemaVersion: "3" } }, ["meta.schemaVersion"], "meta", { schemaVersion: 2, appVersion: "unknown", createdAt: "", updatedAt: "" }],
    ["texts of the wrong type", { meta: { appVersion: 1, createdAt: null, updatedAt: "t" } }, ["meta.appVersion", "meta.createdAt"], "meta", { schemaVersion: 2, appVersion: "unknown", createdAt: "", updatedAt: "t" }],
    ["a sha256 hash of the wrong form", { source: { hashStrategy: "sha256", hashValue: `sha256:${"A".repeat(64)}` } }, ["source.hashValue"], "source", { hashStrategy: "sha256", hashValue: null }],
    ["a fingerprint hash is any text", { source: { hashStrategy: "fingerprint", hashValue: "fp:1" } }, [], "source", { hashValue: "fp:1" }],
    ["an unknown hash strategy", { source: { hashStrategy: "md5", fileSize: -1 } }, ["source.fileSize", "source.hashStrategy"], "source", { hashStrategy: "fingerprint", fileSize: 0 }],
    ["dimensions and snapshot that are not objects", { source: { dimensions: [1, 2], exifSnapshot: "x" } }, ["source.dimensions", "source.exifSnapshot"], "source", { dimensions: { w: null, h: null }, exifSnapshot: { lat: null, lon: null, alt: null, yaw: null, pitch: null, camera: null } }],
    ["snapshot values of the wrong type", { source: { dimensions: { w: "1", h: 2 }, exifSnapshot: { lat: "1", camera: 5, flightYaw: "n" } } }, ["source.dimensions.w", "source.exifSnapshot.lat", "source.exifSnapshot.camera", "source.exifSnapshot.flightYaw"], "source", { dimensions: { w: null, h: 2 }, exifSnapshot: { lat: null, lon: null, alt: null, yaw: null, pitch: null, camera: null } }],
  ] as [string, Record<string, unknown>, string[], string, Record<string, unknown>][])("%s", (_name, rest, invalid, key, value) => {
    const r = readEdit({}, rest);
    expect(r.invalid).toEqual(invalid);
    expect(r.out[key]).toMatchObject(value);
  });

  it("recognises an unread wrapper by its missing marker, so a wrapped wrapper comes back as it was", () => {
    const odd = { unread: { profileName: 3 } };
    const r = readEdit({}, { meta: { profileDistance: odd, nextBoundaryStyle: { unread: 1 } } });
    expect(r.unknown).toEqual(["meta.profileDistance", "meta.nextBoundaryStyle"]);
    expect(r.out.meta.profileDistance).toEqual(odd);
    expect(r.out.meta.nextBoundaryStyle).toEqual({ unread: 1 });
  });

  it.each([
    ["#FFF", true],
    ["x".repeat(200), true],
    ["x".repeat(201), false],
    ["", false],
    ["a\u001fb", false],
    ["a\u007f", false],
    ["\ud83d\ude00", true],
    ["\ud83d", false],
    ["\ude00x", false],
    [5, false],
  ])("colour text %j passes: %s", (v, ok) => expect(isColourText(v)).toBe(ok));
});

describe("warnings", () => {
  it("fill the message from the subjects", () => {
    expect(sidecarWarning("invalid-values", ["edit.crop", "meta"]).message).toBe(
      "Some saved settings in this .velmor were unreadable or out of range and were reset: edit.crop, meta.",
    );
    expect(sidecarWarning("parcel-draft", ["{fields}"], "{name} and {fields}").message).toBe("{fields} and {fields}");
    expect(sidecarWarning("unknown-keys-preserved", ["x"])).toMatchObject({ severity: "info", subjects: ["x"] });
    expect(sidecarWarning("invalid-values").severity).toBe("warning");
  });
});

describe("a new document", () => {
  it("has the fixed start of every photo's sidecar", () => {
    const text = serializeSidecar(newSidecarDocument("desktop/unknown", "a.jpg", "2025-01-01T00:00:00.000Z"));
    expect(JSON.parse(text)).toEqual({
      meta: { schemaVersion: 2, appVersion: "desktop/unknown", createdAt: "2025-01-01T00:00:00.000Z", updatedAt: "2025-01-01T00:00:00.000Z" },
      source: { fileName: "a.jpg", fileSize: 0, modifiedAt: "", dimensions: { w: null, h: null }, hashStrategy: "fingerprint", hashValue: null, exifSnapshot: { lat: null, lon: null, alt: null, yaw: null, pitch: null, camera: null } },
      edit: { anchor: null, calibration: null, fineTune: null, pois: [], poiOffsets: {}, poiBaseOffsets: {}, enabledPoiIds: [], anchorLabelOffset: null, boundary: null, adjustments: null, crop: null, labelStyle: null, anchorStyle: null },
    });
  });
});

describe("the canonical text", () => {
  const a = '{"meta":{"schemaVersion":2,"appVersion":"desktop/1","updatedAt":"t1","createdAt":"c"},"source":{"fileSize":1},"edit":{"b":1,"a":{"y":1,"x":2},"autoPoiRun":{"fileUpdatedAt":"t1","line":"l"}}}';
  it("ignores the source, the save time and the writer, and the order of keys", () => {
    const b = '\ufeff{"edit":{"a":{"x":2,"y":1},"b":1,"autoPoiRun":{"line":"l","fileUpdatedAt":"t2"}},"meta":{"createdAt":"c","updatedAt":"t2","schemaVersion":2,"appVersion":"desktop/2"},"source":{"fileSize":2}}';
    expect(canonicalText(b)).toBe(canonicalText(a));
    expect(canonicalText(a)).toBe('{"edit":{"a":{"x":2,"y":1},"autoPoiRun":{"line":"l"},"b":1},"meta":{"createdAt":"c","schemaVersion":2}}');
  });

  it("sees every other change", () => {
    expect(canonicalText(a.replace('"createdAt":"c"', '"createdAt":"d"'))).not.toBe(canonicalText(a));
    expect(canonicalText(a.replace('"line":"l"', '"line":"m"'))).not.toBe(canonicalText(a));
  });

  it("compares a text that is not JSON as itself", () => {
    expect(canonicalText("{oops")).toBe("{oops");
    expect(canonicalText("[3,1]")).toBe("[3,1]");
  });
});

describe("the reader never throws and always leaves a document it can read back cleanly", () => {
  const complete = readFileSync(fileURLToPath(new URL("./fixtures/complete.velmor", import.meta.url)), "utf8");
  const root = parseJson(complete);

  it("for documents with random values put in random places", () => {
    if (!root.ok) throw new Error(root.message);
    const r = seeded(99);
    const junk = (): unknown =>
      r.pick<() => unknown>([
        () => null, () => true, () => r.int(-1e6, 1e6), () => -0.5, () => "", () => "text", () => "#FFF", () => [],
        () => [1, "a", null], () => ({}), () => ({ x: 1, y: "2" }), () => ({ unread: 1 }), () => ({ __proto__: null, constructor: 1 }),
        () => 1e308 * 10,
      ])();
    for (let n = 0; n < 1500; n++) {
      const doc = structuredClone(JSON.parse(complete));
      for (let k = r.int(1, 4); k > 0; k--) {
        // Walk to a random node and replace a random key or element in it.
        let node: unknown = doc;
        for (let depth = r.int(1, 5); depth > 0; depth--) {
          const keys = node && typeof node === "object" ? Object.keys(node) : [];
          if (keys.length === 0) break;
          const key = r.pick(keys);
          const child = (node as Record<string, unknown>)[key];
          if (depth === 1 || !child || typeof child !== "object") {
            (node as Record<string, unknown>)[key] = r.chance(0.15) ? undefined : junk();
            break;
          }
          node = child;
        }
      }
      const text = JSON.stringify(doc);
      const first = parseSidecar(text);
      if (!first.ok) continue; // Only an edit that is not an object fails.
      const written = serializeSidecar(first.doc);
      const again = parseSidecar(written);
      if (!again.ok) throw new Error(`${again.detail} after ${text}`);
      expect(again.warnings.filter((w) => w.code === "invalid-values"), text).toEqual([]);
      expect(serializeSidecar(again.doc)).toBe(written);
    }
  });

  it("for texts that are not JSON or not text at all", () => {
    const r = seeded(7);
    for (let n = 0; n < 500; n++) {
      let t = complete;
      for (let k = r.int(1, 5); k > 0; k--) {
        const i = r.int(0, t.length);
        t = t.slice(0, i) + r.pick(["", "{", "}", "]", '"', ",", "\\", "\u0000", "\ud800"]) + t.slice(i + r.int(0, 3));
      }
      expect(() => parseSidecar(t)).not.toThrow();
    }
    for (const v of [undefined, null, 5, {}, [], new Uint8Array([0x7b, 0x7d])]) expect(parseSidecar(v)).toMatchObject({ ok: false, error: "empty" });
  });
});

describe("the boundary point limit", () => {
  const withPoints = (n: number) =>
    JSON.stringify({ edit: { boundary: { ...BOUNDARY, points: Array.from({ length: n }, (_, i) => ({ x: i % 640, y: i % 480 })) } } });

  it("reads a boundary at the limit and refuses one point more, naming both numbers", () => {
    const at = parseSidecar(withPoints(MAX_BOUNDARY_POINTS));
    expect(at.ok && at.doc.edit.boundary?.points.length).toBe(MAX_BOUNDARY_POINTS);
    expect(parseSidecar(withPoints(MAX_BOUNDARY_POINTS + 1))).toEqual({
      ok: false,
      error: "boundary-too-large",
      detail: "The boundary has 10001 points, more than the 10000 a boundary may have.",
    });
  });
});
