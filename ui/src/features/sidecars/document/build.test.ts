// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import type { ExifData } from "../../../domain/exif";
import type { FreeText, PhotoEditState } from "../../../domain/photoEdit";
import type { ProjectPlace } from "../../../state/project";
import {
  buildSidecarDocument,
  calibrationMigrator,
  keysOf,
  parseJson,
  readSidecarIntoState,
  serializeSidecar,
  type BuildRequest,
} from "./index";
import { noSolvers } from "./testSupport";

const PHOTO = "/shoot/DJI_0001.JPG";
const LOOK = { stroke: { color: "#ABCDEF", width: 5 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 } };
const FONTS: Record<string, string> = { "bundled:lora": "Lora", "bundled:manrope": "Manrope", "bundled:playfair": "Playfair Display" };

function request(state: PhotoEditState, more: Partial<BuildRequest> = {}): BuildRequest {
  return {
    photoPath: PHOTO,
    fileName: "DJI_0001.JPG",
    exif: null,
    state,
    pois: [],
    labelStyle: null,
    anchorStyle: null,
    model: "v2",
    appVersion: "desktop/1.4.7",
    now: "2025-06-01T12:00:00.000Z",
    fontName: (id) => FONTS[id],
    newBoundaryLook: LOOK,
    ...more,
  };
}

/** The built document as the file will hold it. */
const built = (state: PhotoEditState, more: Partial<BuildRequest> = {}) =>
  JSON.parse(serializeSidecar(buildSidecarDocument(request(state, more))));

const place = (id: string, extra: Partial<ProjectPlace> = {}): ProjectPlace => ({ id, name: id.toUpperCase(), lat: 1, lon: 2, address: "", ...extra });
const freeText = (id: string, fontId = "bundled:lora"): FreeText => ({
  id, x: 1, y: 2, content: id, fontSize: 16, fontId, color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0,
});
const boundary = (points: number) => ({
  id: "block-1",
  points: Array.from({ length: points }, (_, i) => ({ x: i, y: i })),
  closed: points > 2,
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4 },
  texts: [],
});

describe("buildSidecarDocument", () => {
  it("lists the projected POIs first, then those with an offset, enabled or listed before, in the folder's order", () => {
    const pois = ["a", "b", "c", "d", "e", "f"].map((id) => place(id, id === "b" ? { customName: "Bee", categoryId: "food", fromProfile: true, extra: 1 } : {}));
    const previous = serializeSidecar(buildSidecarDocument(request({ enabledPoiIds: ["f"] }, { pois })));
    const doc = built(
      { projectedPois: [{ id: "e", name: "", x: 0, y: 0, visible: true, distance: 0, bearing: 0 }, { id: "b", name: "", x: 0, y: 0, visible: false, distance: 0, bearing: 0 }], poiOffsets: { c: { x: 1, y: 1 } }, enabledPoiIds: ["a"] },
      { pois, lastText: previous },
    );
    expect(doc.edit.pois.map((p: ProjectPlace) => p.id)).toEqual(["b", "e", "a", "c", "f"]);
    // Known keys only, taken from the folder's POI.
    expect(doc.edit.pois[0]).toEqual({ id: "b", name: "B", customName: "Bee", lat: 1, lon: 2, address: "", categoryId: "food", fromProfile: true });
  });

  it.each([
    [{}, null],
    [{ yawFineTune: 0.5 }, { yawFineTune: 0.5, pitchFineTune: 0 }],
    [{ pitchFineTune: -1 }, { yawFineTune: 0, pitchFineTune: -1 }],
  ])("writes the fine tune of %j as %j", (state, fineTune) => {
    expect(built(state).edit.fineTune).toEqual(fineTune);
  });

  it("writes adjustments only when some value is not zero", () => {
    const zero = { version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
    expect(built({ adjustments: zero }).edit.adjustments).toBeNull();
    expect(built({ adjustments: { ...zero, enabled: false, tint: 3 } }).edit.adjustments).toMatchObject({ enabled: false, tint: 3 });
  });

  it("names fonts where the lookup knows them and keeps the old name where it does not", () => {
    const doc = built(
      {
        blockMarker: { ...boundary(3), texts: [{ enabled: true, content: "Lot", fontSize: 16, fontId: "bundled:manrope", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, offsetX: 0, offsetY: 0, rotation: 0 }] },
        freeTexts: [freeText("t1"), { ...freeText("t2", "custom:gone"), fontName: "Gone Font" }],
      },
      { labelStyle: { fontFamily: "'Playfair Display', serif", bgColor: "#111111" }, anchorStyle: { mode: "house" } },
    );
    expect(doc.edit.labelStyle).toEqual({ fontFamily: "'Playfair Display', serif", bgColor: "#111111", fontName: "Playfair Display" });
    expect(doc.edit.anchorStyle).toEqual({ mode: "house" });
    expect(doc.edit.boundary.texts[0].fontName).toBe("Manrope");
    expect(doc.edit.texts.map((t: FreeText) => t.fontName)).toEqual(["Lora", "Gone Font"]);
  });

  it("leaves the anchor style out without a label style", () => {
    expect(built({}, { anchorStyle: { mode: "house" } }).edit.anchorStyle).toBeNull();
  });

  it.each([
    ["v2", { migrationOutcome: "carried-approximate" as const }, { projectionModel: "v2", migrationOutcome: "carried-approximate" }],
    ["v2", {}, { projectionModel: "v2" }],
    ["v1", { migrationOutcome: "carried-approximate" as const }, {}],
  ] as const)("under the %s model writes %j as %j", (model, state, expected) => {
    const edit = built({ ...state, calibration: { yawOffset: 1, pitchOffset: 2 } }, { model }).edit;
    const got: Record<string, unknown> = {};
    for (const k of ["projectionModel", "migrationOutcome"]) if (k in edit) got[k] = edit[k];
    expect(got).toEqual(expected);
  });

  it("writes optional keys only when set, the anchor's hiding only as true", () => {
    const edit = built({ anchorHidden: false, anchor: { pixelX: 1, pixelY: 2, lat: 3, lon: 4, name: "", address: "", placeId: undefined }, autoPoiRun: null, origin: null }).edit;
    expect(Object.keys(edit)).toEqual(["projectionModel", "anchor", "calibration", "fineTune", "pois", "poiOffsets", "poiBaseOffsets", "enabledPoiIds", "anchorLabelOffset", "boundary", "adjustments", "crop", "labelStyle", "anchorStyle"]);
    expect(edit.anchor).toEqual({ pixelX: 1, pixelY: 2, lat: 3, lon: 4, name: "", address: "" });
  });
});

describe("edit results when building", () => {
  const previous = serializeSidecar(
    buildSidecarDocument(request({ editVersions: { sky: "/shoot/.velmorant/sky-1.jpg", grass: "/shoot/.velmorant/grass-1.jpg" } })),
  ).replace('"relPath": ".velmorant/sky-1.jpg"', '"relPath": ".velmorant/sky-1.jpg", "contentHash": "h-sky"');

  it("gives paths inside the photo folder their relative form and keeps a fitting earlier reference", () => {
    const edit = built(
      {
        editedBase: { action: "sky", cachePath: "/shoot/.velmorant/sky-1.jpg", active: true },
        editVersions: { sky: "/shoot/.velmorant/sky-1.jpg", grass: "/shoot/.velmorant/grass-2.jpg", cached: "/home/u/.cache/velmorant/edit-paid-x-cached.jpg" },
      },
      { lastText: previous },
    ).edit;
    expect(edit.editedBase).toEqual({ action: "sky", cachePath: "/shoot/.velmorant/sky-1.jpg", active: true, relPath: ".velmorant/sky-1.jpg" });
    expect(edit.editVersionRefs).toEqual({
      sky: { relPath: ".velmorant/sky-1.jpg", contentHash: "h-sky" },
      // Another file than the earlier reference named: only the fresh path.
      grass: { relPath: ".velmorant/grass-2.jpg" },
    });
    expect(Object.keys(edit.editVersions)).toEqual(["sky", "grass", "cached"]);
  });

  it("writes back what could not be found, unless the state has that action again", () => {
    const edit = built({
      editVersions: { sky: "/shoot/.velmorant/sky-2.jpg" },
      unresolvedEdits: {
        editedBase: { action: "old", cachePath: "/elsewhere/old.jpg", active: true, relPath: ".velmorant/old.jpg" },
        editVersions: { sky: "/elsewhere/sky.jpg", old: "/elsewhere/old.jpg" },
        editVersionRefs: { sky: { relPath: ".velmorant/sky.jpg" }, old: { relPath: ".velmorant/old.jpg" } },
      },
    }).edit;
    expect(edit.editedBase).toEqual({ action: "old", cachePath: "/elsewhere/old.jpg", active: true, relPath: ".velmorant/old.jpg" });
    expect(edit.editVersions).toEqual({ sky: "/shoot/.velmorant/sky-2.jpg", old: "/elsewhere/old.jpg" });
    expect(edit.editVersionRefs).toEqual({ sky: { relPath: ".velmorant/sky-2.jpg" }, old: { relPath: ".velmorant/old.jpg" } });
  });

  it("writes an edited base whose path is not text with an empty path", () => {
    const edit = built({ editedBase: { action: "sky", cachePath: undefined as unknown as string, active: false } }).edit;
    expect(edit.editedBase).toEqual({ action: "sky", cachePath: "", active: false });
  });
});

describe("meta and source when building", () => {
  const exif = {
    camera_model: "FC8282", image_width: 4000, image_height: 0, lat: null, lon: null, gps_no_fix: { lat: 0.0003, lon: -0.0002 },
    altitude_relative: 61.5, gimbal_yaw: -12, gimbal_pitch: -28, flight_yaw: null,
  } as unknown as ExifData;
  const earlier = JSON.stringify({
    meta: { schemaVersion: 2, appVersion: "desktop/1.0.0", createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-02-01T00:00:00.000Z", profileDistance: { odd: true }, unknownMeta: 1 },
    source: { fileName: "DJI_0001.JPG", fileSize: 77, modifiedAt: "2024-01-01T00:00:00.000Z", hashStrategy: "sha256", hashValue: `sha256:${"0".repeat(64)}`, dimensions: { w: 1, h: 2 }, exifSnapshot: { lat: 1, lon: 2, alt: 3, yaw: 4, pitch: 5, camera: "X", flightYaw: 33 } },
    edit: {},
  });

  it("keeps the creation time and folder values of the last document and takes its file identity", () => {
    const doc = built({ rating: 1 }, { lastText: earlier, exif });
    expect(doc.meta).toEqual({ schemaVersion: 2, appVersion: "desktop/1.4.7", createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2025-06-01T12:00:00.000Z", profileDistance: { odd: true }, unknownMeta: 1 });
    expect(doc.source).toEqual({
      fileName: "DJI_0001.JPG", fileSize: 77, modifiedAt: "2024-01-01T00:00:00.000Z", dimensions: { w: 4000, h: null },
      hashStrategy: "sha256", hashValue: `sha256:${"0".repeat(64)}`,
      // The raw position of a photo taken before a GPS fix, and the last flight yaw known.
      exifSnapshot: { lat: 0.0003, lon: -0.0002, alt: 61.5, yaw: -12, pitch: -28, camera: "FC8282", flightYaw: 33 },
    });
  });

  it("takes a known content identity and given folder values over the last document's", () => {
    const doc = built({ rating: 1 }, {
      lastText: earlier,
      exif: { ...exif, flight_yaw: 10 } as ExifData,
      identity: { sha256: `sha256:${"f".repeat(64)}`, fileSize: 9, modifiedAt: "2025-01-01T00:00:00.000Z" },
      profileDistance: null,
      nextBoundaryStyle: { stroke: { color: "#000", width: 1 }, fill: { color: "#000", opacity: 0 }, outside: { color: "#000", opacity: 0, effectBlur: false, effectBw: false, blurAmount: 0 } },
    });
    expect(doc.source).toMatchObject({ fileSize: 9, modifiedAt: "2025-01-01T00:00:00.000Z", hashStrategy: "sha256", hashValue: `sha256:${"f".repeat(64)}` });
    expect(doc.source.exifSnapshot.flightYaw).toBe(10);
    expect(doc.meta.profileDistance).toBeNull();
    expect(doc.meta.nextBoundaryStyle.stroke.width).toBe(1);
  });

  it("starts a photo without a document from defaults and keeps the last snapshot while metadata is unknown", () => {
    const fresh = built({ rating: 1 });
    expect(fresh.meta).toEqual({ schemaVersion: 2, appVersion: "desktop/1.4.7", createdAt: "2025-06-01T12:00:00.000Z", updatedAt: "2025-06-01T12:00:00.000Z" });
    expect(fresh.source).toEqual({ fileName: "DJI_0001.JPG", fileSize: 0, modifiedAt: "", dimensions: { w: null, h: null }, hashStrategy: "fingerprint", hashValue: null, exifSnapshot: { lat: null, lon: null, alt: null, yaw: null, pitch: null, camera: null } });
    expect(built({ rating: 1 }, { lastText: earlier }).source.exifSnapshot).toEqual({ lat: 1, lon: 2, alt: 3, yaw: 4, pitch: 5, camera: "X", flightYaw: 33 });
  });
});

describe("the free-text carrier", () => {
  const previousCarrier = serializeSidecar(
    buildSidecarDocument(request({ freeTexts: [freeText("old")] }, { newBoundaryLook: { ...LOOK, stroke: { color: "#123456", width: 9 } } })),
  );

  it.each([
    ["a real boundary carries copies of the texts", { blockMarker: boundary(3), freeTexts: [freeText("t")] }, undefined, { id: "block-1", points: 3, freeTexts: ["t"] }, ["t"]],
    ["a real boundary without texts carries none", { blockMarker: boundary(3), freeTexts: [] }, undefined, { id: "block-1", points: 3, freeTexts: undefined }, undefined],
    ["texts without a boundary ride on a new carrier", { freeTexts: [freeText("t")] }, undefined, { id: "free-texts", points: 0, freeTexts: ["t"], stroke: "#ABCDEF" }, ["t"]],
    ["a new carrier looks like the last one", { freeTexts: [freeText("t")] }, previousCarrier, { id: "free-texts", points: 0, freeTexts: ["t"], stroke: "#123456" }, ["t"]],
    ["texts ride on the state's boundary without points", { blockMarker: boundary(0), freeTexts: [freeText("t")] }, undefined, { id: "block-1", points: 0, freeTexts: ["t"] }, ["t"]],
    ["no texts and no points: no boundary", { blockMarker: boundary(0) }, undefined, null, undefined],
    ["a state that never held texts keeps the last document's", {}, previousCarrier, { id: "free-texts", points: 0, freeTexts: ["old"] }, ["old"]],
    ["removed texts stay removed", { freeTexts: [] }, previousCarrier, null, undefined],
  ] as const)("%s", (_name, state, lastText, expected, texts) => {
    const edit = built(state as PhotoEditState, { lastText }).edit;
    if (expected === null) expect(edit.boundary).toBeNull();
    else {
      expect(edit.boundary.id).toBe(expected.id);
      expect(edit.boundary.points).toHaveLength(expected.points);
      expect(edit.boundary.freeTexts?.map((t: FreeText) => t.id)).toEqual(expected.freeTexts);
      if ("stroke" in expected) expect(edit.boundary.stroke.color).toBe(expected.stroke);
    }
    expect(edit.texts?.map((t: FreeText) => t.id)).toEqual(texts);
  });
});

describe("a document of a newer version, read and saved again after an edit", () => {
  it("keeps every unknown key, in place where it was", async () => {
    const dir = fileURLToPath(new URL("./fixtures/", import.meta.url));
    const original = readFileSync(`${dir}unknown-keys.velmor`, "utf8");
    const read = await readSidecarIntoState(original, {
      model: "v2", camera: null, photoPath: "/photos/DJI_0042.JPG", cacheDir: null, pathExists: async () => false, migrate: calibrationMigrator(noSolvers),
    });
    if (!read.ok) throw new Error(read.detail);
    const state = { ...read.state, rating: 4, blockMarker: { ...read.state.blockMarker!, points: read.state.blockMarker!.points.map((p) => ({ ...p, x: p.x + 1 })) } };
    const text = serializeSidecar(buildSidecarDocument(request(state, { pois: read.pois, lastText: original, photoPath: "/photos/DJI_0042.JPG" })));
    const again = parseJson(text);
    if (!again.ok) throw new Error(again.message);
    const doc = again.value as Record<string, Record<string, unknown>>;
    const at = (...path: (string | number)[]) => path.reduce<unknown>((o, k) => (o as Record<string, unknown>)[k], doc) as Record<string, unknown>;
    expect(keysOf(doc)).toEqual(["meta", "source", "edit", "7", "layers"]);
    expect(keysOf(at("meta")).slice(4)).toEqual(["__proto__", "syncId"]);
    expect(keysOf(at("source", "dimensions"))).toEqual(["w", "h", "7", "dpi"]);
    expect(keysOf(at("source", "exifSnapshot")).slice(6)).toEqual(["flightYaw", "__proto__", "lens"]);
    expect(keysOf(at("source")).slice(7)).toEqual(["constructor", "xmpSidecar"]);
    expect(keysOf(at("edit", "anchor"))).toEqual(["pixelX", "pixelY", "7", "lat", "lon", "name", "address", "__proto__", "constructor", "placeId", "fromAddress"]);
    expect(keysOf(at("edit", "pois", 0))).toEqual(["id", "name", "lat", "lon", "address", "categoryId", "rating", "7", "__proto__"]);
    expect(keysOf(at("edit", "boundary", "points", 1))).toEqual(["x", "bend", "y", "smooth"]);
    expect(at("edit", "boundary", "points", 1).x).toBe(4);
    expect(at("edit").rating).toBe(4);
    expect(keysOf(at("edit")).slice(-4)).toEqual(["constructor", "7", "__proto__", "sketches"]);
    expect(keysOf(at("edit", "poiOffsets"))).toEqual(["poi-1", "__proto__", "7"]);
  });
});
