// @vitest-environment node
// One case per committed fixture: the warnings (codes and subjects), the state
// read, and the written text against the committed expected file.
// VELMORANT_UPDATE_FIXTURES=1 rewrites the expected files (review the diff).
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  CALIBRATION_CARRIED_MESSAGE,
  calibrationMigrator,
  parseSidecar,
  readSidecarIntoState,
  serializeSidecar,
  type ReadContext,
  type SidecarDocument,
  type SidecarWarningCode,
} from "./index";
import { noSolvers } from "./testSupport";

const DIR = fileURLToPath(new URL("./fixtures/", import.meta.url));
const UPDATE = process.env.VELMORANT_UPDATE_FIXTURES === "1";

const EXISTING = new Set(["/photos/.velmorant/edit-DJI_0001-sky-1.jpg"]);
const ctx: ReadContext = {
  model: "v2",
  camera: null,
  photoPath: "/photos/DJI_0001.JPG",
  cacheDir: "/cache",
  pathExists: async (p) => EXISTING.has(p),
  migrate: calibrationMigrator(noSolvers),
};

type Read = Extract<Awaited<ReturnType<typeof readSidecarIntoState>>, { ok: true }>;

interface Case {
  error?: { code: string; detail: string | RegExp };
  warnings?: [SidecarWarningCode, string[]?][];
  /** Matched against the state read (as JSON). */
  state?: Record<string, unknown>;
  check?: (doc: SidecarDocument, read: Read, written: string) => void;
}

const plain = (v: unknown) => JSON.parse(JSON.stringify(v)) as Record<string, unknown>;

const CASES: Record<string, Case> = {
  bom: { warnings: [], state: { rating: 3, projectedPois: [], calibration: null, blockMarker: null } },
  "schema-3": {
    warnings: [],
    state: { rating: 5, anchorHidden: true },
    check: (doc) => expect(doc.meta.schemaVersion).toBe(3),
  },
  "schema-string": {
    warnings: [["invalid-values", ["meta.schemaVersion"]]],
    state: { rating: 0 },
    check: (doc) => expect(doc.meta.schemaVersion).toBe(1),
  },
  "meta-not-object": {
    warnings: [["invalid-values", ["meta", "source"]]],
    check: (doc) => {
      expect(doc.meta).toEqual({ schemaVersion: 1, appVersion: "unknown", createdAt: "", updatedAt: "" });
      expect(doc.source.fileName).toBe("");
    },
  },
  "unknown-keys": {
    warnings: [
      [
        "unknown-keys-preserved",
        [
          "7",
          "layers",
          "meta.__proto__",
          "meta.syncId",
          "source.dimensions.7",
          "source.dimensions.dpi",
          "source.exifSnapshot.__proto__",
          "source.exifSnapshot.lens",
          "source.constructor",
          "source.xmpSidecar",
          "edit.anchor.7",
          "edit.anchor.__proto__",
          "edit.anchor.constructor",
          "edit.pois[0].rating",
          "edit.pois[0].7",
          "edit.pois[0].__proto__",
          "edit.boundary.glow",
          "edit.boundary.points[1].bend",
          "edit.boundary.points[2].7",
          "edit.constructor",
          "edit.7",
          "edit.__proto__",
          "edit.sketches",
        ],
      ],
    ],
    state: { enabledPoiIds: ["poi-1", "__proto__"], anchor: { name: "Home", constructor: 5, "7": "in place" } },
    check: (doc, read) => {
      const anchor = read.state.anchor!;
      expect(Object.getPrototypeOf(anchor)).toBeNull();
      expect(Object.getOwnPropertyDescriptor(anchor, "__proto__")?.value).toEqual({ x: 1 });
      expect(Object.keys(read.state.poiOffsets!).sort()).toEqual(["7", "__proto__", "poi-1"]);
      expect(read.pois.map((p) => p.id)).toEqual(["poi-1", "__proto__"]);
      expect(doc.passThrough?.pois?.get("poi-1")?.map(([k]) => k)).toEqual(["rating", "7", "__proto__"]);
      expect(read.state.blockMarker!.points[1]!.bend).toEqual({ u: 0.5, v: 0.25 });
      // Nothing reached a prototype.
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
      expect(({} as Record<string, unknown>).z).toBeUndefined();
    },
  },
  "legacy-keys": { warnings: [], state: { rating: 1 } },
  "legacy-boundary-text": {
    warnings: [],
    state: {
      blockMarker: {
        id: "block",
        closed: true,
        outside: { effect: "blur" },
        texts: [{ content: "Lot 12", fontSize: 22, color: "#FFEE00", enabled: false, fontId: "bundled:inter", offsetX: 0 }],
      },
    },
    check: (_doc, read) => expect("text" in read.state.blockMarker!).toBe(false),
  },
  "exposure-7": {
    warnings: [["invalid-values", ["edit.adjustments.exposure", "edit.adjustments.contrast"]]],
    state: { adjustments: { exposure: 4, contrast: -100, highlights: 10, saturation: 5 } },
  },
  "crop-10px": { warnings: [["invalid-values", ["edit.crop"]]], state: { crop: null, rating: 2 } },
  "origin-camera-lat95": {
    warnings: [["invalid-values", ["edit.origin"]]],
    state: { rating: 4 },
    check: (_doc, read) => expect(read.state.origin).toBeUndefined(),
  },
  "origin-drone-folder": { warnings: [], check: (_d, read) => expect(plain(read.state.origin)).toEqual({ kind: "drone" }) },
  "origin-address-photo": {
    warnings: [["unknown-keys-preserved", ["edit.origin.source"]]],
    state: { origin: { kind: "address", scope: "photo", placeId: "pl-1", source: "folder" } },
  },
  "edit-versions-combined": {
    warnings: [["invalid-values", ["edit.editVersionRefs.lost", "edit.editVersions.bad", "edit.editVersions.num"]]],
    state: {
      editedBase: { action: "sky", cachePath: "/photos/.velmorant/edit-DJI_0001-sky-1.jpg", active: true },
      editVersions: { sky: "/photos/.velmorant/edit-DJI_0001-sky-1.jpg" },
      // The grass reference names another file than the stored path, so only the path is kept.
      unresolvedEdits: { editVersions: { grass: "/cache/edit-paid-DJI_0001-grass.jpg" } },
    },
    check: (doc) => {
      expect(plain(doc.edit.editVersions)).toEqual({
        sky: "/photos/.velmorant/edit-DJI_0001-sky-1.jpg",
        grass: "/cache/edit-paid-DJI_0001-grass.jpg",
      });
      expect(plain(doc.edit.editVersionRefs)).toEqual({
        grass: { relPath: ".velmorant/edit-DJI_0001-grass-2.jpg" },
        sky: { relPath: ".velmorant/edit-DJI_0001-sky-1.jpg", contentHash: "h1" },
      });
    },
  },
  "free-text-carrier": {
    warnings: [],
    state: {
      freeTexts: [{ id: "t1", content: "For sale", fontId: "bundled:lora" }],
      blockMarker: { id: "free-texts", points: [], texts: [] },
    },
    check: (_d, read) => expect("freeTexts" in read.state.blockMarker!).toBe(false),
  },
  "free-texts-old-place": {
    warnings: [["invalid-values", ["edit.boundary.freeTexts[0].fontSize", "edit.boundary.freeTexts[1].id"]]],
    state: {
      freeTexts: [
        { id: "t9", x: 5, y: 6, content: "Old place", fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0 },
      ],
    },
  },
  "auto-poi-run-outdated": {
    warnings: [["auto-poi-run-outdated", []]],
    state: { autoPoiRunOutdated: true, rating: 2 },
    check: (doc, read) => {
      expect(doc.edit.autoPoiRun).toBeUndefined();
      expect(read.state.autoPoiRun).toBeUndefined();
    },
  },
  "auto-poi-run-current": {
    warnings: [],
    state: { autoPoiRun: { line: "Placed 1 POI", searchNote: "Nearby only" } },
    check: (_d, read) => {
      expect("fileUpdatedAt" in read.state.autoPoiRun!).toBe(false);
      expect("version" in read.state.autoPoiRun!).toBe(false);
      expect(read.state.autoPoiRunOutdated).toBeUndefined();
      // The state keeps every automatic offset; the written file only those still in place.
      expect(Object.keys(read.state.autoLabelOffsets!)).toEqual(["a", "b", "c"]);
    },
  },
  "parcel-boundary": { warnings: [["parcel-draft", []]], state: { blockMarker: { id: "parcel-NSW-12/DP3456" } } },
  "folder-values-valid": {
    warnings: [["unknown-keys-preserved", ["meta.profileDistance.units"]]],
    check: (_d, read) => {
      expect(read.distance).toMatchObject({ updatedAt: "2025-01-04T00:00:00.000Z", profileDistance: { profileName: "Coastal", units: "metric" } });
      expect(read.nextBoundary.nextBoundaryStyle).toMatchObject({ glow: 1 });
    },
  },
  "folder-values-unread": {
    warnings: [["unknown-keys-preserved", ["meta.profileDistance", "meta.nextBoundaryStyle"]]],
    check: (_d, read) => {
      expect(plain(read.distance.profileDistance)).toEqual({
        unread: { profileName: "", distanceMeasure: "flight", distanceDisplay: "distance", metricKm: false },
      });
      expect(plain(read.nextBoundary.nextBoundaryStyle)).toHaveProperty("unread.stroke.width", 5000);
    },
  },
  "folder-values-invalid": {
    warnings: [["invalid-values", ["meta.profileDistance", "meta.nextBoundaryStyle"]]],
    check: (_d, read) => {
      expect(read.distance.profileDistance).toBeUndefined();
      expect(read.nextBoundary.nextBoundaryStyle).toBeUndefined();
    },
  },
  "folder-values-null": {
    warnings: [],
    check: (_d, read) => {
      expect(read.distance.profileDistance).toBeNull();
      expect(read.nextBoundary.nextBoundaryStyle).toBeNull();
    },
  },
  "v1-calibration": {
    warnings: [["calibration-migrated", []]],
    state: { migrationOutcome: "carried-approximate", calibrationSource: "georef", yawFineTune: 0.4, pitchFineTune: -0.2 },
    check: (_d, read) => {
      expect(read.migration).toBe("carried-approximate");
      expect(read.warnings.at(-1)!.message).toBe(CALIBRATION_CARRIED_MESSAGE);
      expect(read.state.calibration!.yawOffset).toBeCloseTo(-178.6, 9);
      expect(read.state.calibration!.pitchOffset).toBe(-2.5);
    },
  },
  complete: {
    // Still carried over: the warning comes again at every read until an anchor solve succeeds.
    warnings: [["calibration-migrated", []]],
    state: {
      anchor: { name: "The House", fromAddress: true },
      calibration: { yawOffset: 1.25, pitchOffset: -0.5 },
      calibrationSource: "poi",
      migrationOutcome: "carried-approximate",
      yawFineTune: 0.3,
      rating: 5,
      anchorHidden: true,
      anchorLabelOffset: -45,
      origin: { kind: "camera", from: "crossing", scope: "photo" },
      freeTexts: [{ id: "ft-1", content: "Sold" }],
      crop: { angleDeg: 2.5 },
    },
    check: (_d, read) => {
      expect(read.style?.labelStyle.fontId).toBe("bundled:manrope");
      expect(read.style?.anchorStyle).toEqual({ mode: "house", showAddress: true, logoSize: 100, logoShadow: false });
      expect(read.pois[0]).toEqual({
        id: "ChIJbeach", name: "Bondi Beach", customName: "The Beach", lat: -33.89, lon: 151.27, address: "Bondi",
        placeId: "ChIJbeach", categoryId: "beach", fromProfile: true,
      });
      // Under the pinhole model a carried calibration is solved again when it can be; the stub cannot.
      expect(read.migration).toBe("carried-approximate");
    },
  },
  "hard-empty": { error: { code: "empty", detail: "The file is empty." } },
  "hard-whitespace": { error: { code: "empty", detail: "The file is empty." } },
  "hard-bad-json": { error: { code: "invalid-json", detail: "Unexpected character '}' at line 2, column 23" } },
  "hard-top-array": { error: { code: "not-an-velmor", detail: "The top level is not an object." } },
  "hard-no-edit": { error: { code: "not-an-velmor", detail: "`edit` is missing or not an object." } },
  "hard-edit-not-object": { error: { code: "not-an-velmor", detail: "`edit` is missing or not an object." } },
};

describe("sidecar fixtures", () => {
  it("has one case for every fixture file", () => {
    const inputs = readdirSync(DIR)
      .filter((f) => f.endsWith(".velmor") && !f.endsWith(".out.velmor"))
      .map((f) => f.slice(0, -".velmor".length))
      .sort();
    expect(inputs).toEqual(Object.keys(CASES).sort());
  });

  it.each(Object.entries(CASES))("%s", async (name, c) => {
    const text = readFileSync(`${DIR}${name}.velmor`, "utf8");
    const parsed = parseSidecar(text);
    const read = await readSidecarIntoState(text, ctx);
    const outFile = `${DIR}${name}.out.velmor`;
    if (c.error) {
      expect(parsed).toEqual({ ok: false, error: c.error.code, detail: c.error.detail });
      expect(read).toEqual(parsed);
      expect(existsSync(outFile)).toBe(false);
      return;
    }
    if (!parsed.ok || !read.ok) throw new Error(`${name} did not read`);
    const warnings = read.warnings.map((w) => [w.code, w.subjects]);
    expect(warnings).toEqual((c.warnings ?? []).map(([code, subjects]) => [code, subjects ?? []]));

    const written = serializeSidecar(parsed.doc);
    if (UPDATE) writeFileSync(outFile, written);
    expect(written).toBe(readFileSync(outFile, "utf8"));

    // What was written reads back without repairs and writes the same text again.
    const again = parseSidecar(written);
    if (!again.ok) throw new Error("written text did not read");
    expect(again.warnings.map((w) => w.code).filter((k) => k === "invalid-values" || k === "auto-poi-run-outdated")).toEqual([]);
    expect(serializeSidecar(again.doc)).toBe(written);

    if (c.state) expect(plain(read.state)).toMatchObject(c.state);
    c.check?.(parsed.doc, read, written);
  });

  it("reads a text with a byte-order mark like the same text without it", () => {
    const withBom = readFileSync(`${DIR}bom.velmor`, "utf8");
    expect(withBom.charCodeAt(0)).toBe(0xfeff);
    const a = parseSidecar(withBom);
    const b = parseSidecar(withBom.slice(1));
    expect(a).toEqual(b);
  });
});
