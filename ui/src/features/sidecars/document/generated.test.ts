// @vitest-environment node
// Generated edit states through the whole round: state -> document -> text ->
// state -> document. The writer's text is JSON.stringify's, the reader finds
// nothing to repair in it, and the canonical texts of both documents agree.
import { describe, expect, it } from "vitest";
import type { ExifData } from "../../../domain/exif";
import type { PhotoEditState } from "../../../domain/photoEdit";
import type { ProjectPlace } from "../../../state/project";
import {
  buildSidecarDocument,
  calibrationMigrator,
  canonicalText,
  parseSidecar,
  readSidecarIntoState,
  serializeSidecar,
  type BuildRequest,
} from "./index";
import { noSolvers, seeded } from "./testSupport";

const PHOTO = "/shoot/DJI_0007.JPG";
const FONTS: Record<string, string> = { "bundled:inter": "Inter", "bundled:lora": "Lora", "custom:00ff00ff00ff00ff": "My Font" };

function generate(seed: number, withIndexKeys: boolean) {
  const r = seeded(seed);
  const f = (lo: number, hi: number) => Math.round((lo + r.next() * (hi - lo)) * 1000) / 1000;
  const ids = ["ChIJa", "ChIJb", "ll:-33.80000,151.20000", "poi-é", withIndexKeys ? "7" : "p7", withIndexKeys ? "__proto__" : "proto"];
  const places: ProjectPlace[] = ids.map((id, i) => {
    const p: ProjectPlace = { id, name: `Place ${i}`, lat: f(-60, 60), lon: f(-170, 170), address: r.chance(0.5) ? `${i} Road` : "" };
    if (r.chance(0.3)) p.customName = `Custom ${i}`;
    if (r.chance(0.5)) p.placeId = id;
    if (r.chance(0.5)) p.categoryId = r.pick(["food", "beach", "school"]);
    if (r.chance(0.3)) p.fromProfile = r.chance(0.5);
    return p;
  });
  const some = <T>(items: readonly T[]) => items.filter(() => r.chance(0.4));
  const point = () => ({ x: f(-300, 300), y: f(-300, 300) });
  const text = (id: string) => ({
    id,
    x: f(0, 5000),
    y: f(0, 4000),
    content: r.pick(["", "Sold", "Open \"house\"\n2pm", "😀"]),
    fontSize: r.int(8, 80),
    fontId: r.pick(Object.keys(FONTS).concat("custom:missing")),
    color: "#FFFFFF",
    showBackground: r.chance(0.5),
    bgColor: "#000000",
    bgOpacity: f(0, 1),
    rotation: f(-45, 45),
  });
  const s: PhotoEditState = {};
  if (r.chance(0.6)) s.anchor = { pixelX: f(0, 5280), pixelY: f(0, 3956), lat: f(-60, 60), lon: f(-170, 170), name: "Home", address: r.chance(0.5) ? "1 Main St" : "", ...(r.chance(0.5) ? { placeId: "ChIJhome" } : {}), ...(r.chance(0.3) ? { fromAddress: true } : {}) };
  if (r.chance(0.5)) s.calibration = { yawOffset: f(-180, 179), pitchOffset: f(-20, 20) };
  if (r.chance(0.3)) s.calibrationSource = r.pick(["exif", "georef", "poi"]);
  if (s.calibration && r.chance(0.3)) s.migrationOutcome = "carried-approximate";
  if (r.chance(0.4)) s.yawFineTune = f(-20, 20);
  if (r.chance(0.4)) s.pitchFineTune = f(-20, 20);
  s.projectedPois = some(ids).map((id) => ({ id, name: id, x: 1, y: 2, visible: true, distance: 3, bearing: 4 }));
  s.poiOffsets = Object.fromEntries(some(ids).map((id) => [id, point()]));
  if (r.chance(0.5)) s.poiBaseOffsets = Object.fromEntries(some(ids).map((id) => [id, point()]));
  s.enabledPoiIds = some(ids);
  if (r.chance(0.5)) s.anchorLabelOffset = f(-200, 200);
  if (r.chance(0.6)) {
    const n = r.pick([0, 0, 3, 12]);
    s.blockMarker = {
      id: r.pick(["block-1714557600000", "parcel-12/DP1", "free-texts"]),
      points: Array.from({ length: n }, () => ({ x: f(0, 5000), y: f(0, 4000), ...(r.chance(0.5) ? { smooth: r.chance(0.5) } : {}) })),
      closed: n > 2 && r.chance(0.7),
      stroke: { color: "#FFFFFF", width: r.int(1, 10) },
      fill: { color: "#FFFFFF", opacity: f(0, 1) },
      outside: { color: "#000000", opacity: 0.4, ...(r.chance(0.5) ? { effectBlur: true, blurAmount: 24 } : {}) },
      texts: Array.from({ length: r.int(0, 2) }, () => ({
        enabled: r.chance(0.5), content: "Lot", fontSize: 16, fontId: r.pick(Object.keys(FONTS)), color: "#FFFFFF",
        showBackground: false, bgColor: "#000000", bgOpacity: 0.6, offsetX: f(-50, 50), offsetY: 0, rotation: 0,
      })),
    };
  }
  if (r.chance(0.5)) s.freeTexts = Array.from({ length: r.int(0, 3) }, (_, i) => text(`ft-${i}`));
  if (r.chance(0.6)) s.rating = r.int(0, 5);
  if (r.chance(0.5))
    s.adjustments = { version: 1, enabled: r.chance(0.8), exposure: r.chance(0.3) ? 0 : f(-4, 4), contrast: f(-100, 100), highlights: 0, shadows: f(-100, 100), temperature: 0, tint: 0, saturation: 0, vibrance: r.chance(0.5) ? 0 : 20 };
  if (r.chance(0.3)) s.adjustments = { version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
  if (r.chance(0.4)) s.crop = { cx: f(1000, 3000), cy: f(1000, 2000), w: f(16, 4000), h: f(16, 3000), angleDeg: f(-45, 45) };
  if (r.chance(0.3)) {
    const path = `/shoot/.velmorant/edit-DJI_0007-sky-${r.int(1, 9)}.jpg`;
    s.editedBase = { action: "sky", cachePath: path, active: r.chance(0.7) };
    s.editVersions = { sky: path, ...(r.chance(0.5) ? { grass: "/cache/edit-paid-DJI_0007-grass.jpg" } : {}) };
  }
  if (r.chance(0.2)) s.anchorHidden = true;
  if (r.chance(0.3)) s.autoLabelOffsets = Object.fromEntries(Object.entries(s.poiOffsets).map(([k, v]) => [k, r.chance(0.6) ? v : point()]));
  if (r.chance(0.2))
    s.autoPoiRun = { at: "2025-01-01T00:00:00.000Z", line: "Placed 2 POIs", rule: true, maxDistanceM: 1500, placed: 2, pinIds: some(ids), createdIds: [], marks: {}, prevOffsets: {}, shownIds: some(ids) };
  if (r.chance(0.4))
    s.origin = r.pick([
      { kind: "drone" as const },
      { kind: "camera" as const, lat: f(-60, 60), lon: f(-170, 170), from: "top" as const, scope: "photo" as const },
      { kind: "address" as const, lat: f(-60, 60), lon: f(-170, 170), name: "12 High St", address: "12 High St, Town", placeId: "pl" },
    ]);
  const exif = {
    camera_model: "FC3582", focal_length: 6.7, image_width: r.pick([0, 4000]), image_height: 3000, lat: f(-60, 60), lon: f(-170, 170),
    altitude_absolute: 100, altitude_relative: r.chance(0.5) ? 80 : null, gimbal_yaw: f(-180, 180), gimbal_pitch: -30,
    flight_yaw: r.chance(0.5) ? 12 : null, has_crop: false, gps_source: "exif",
  } as unknown as ExifData;
  const req: BuildRequest = {
    photoPath: PHOTO,
    fileName: "DJI_0007.JPG",
    exif,
    state: s,
    pois: places,
    labelStyle: r.chance(0.7) ? { mode: "standard", bgColor: "#646cff", fontId: r.pick(Object.keys(FONTS)), fontSize: 12, showBaseDots: false } : null,
    anchorStyle: r.chance(0.7) ? { mode: "pin", showAddress: true, logoSize: 100, logoShadow: false } : null,
    model: "v2",
    appVersion: "desktop/1.4.7",
    now: "2025-06-01T12:00:00.000Z",
    fontName: (id) => FONTS[id],
    newBoundaryLook: { stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 } },
    identity: r.chance(0.5) ? { sha256: `sha256:${"ab".repeat(32)}`, fileSize: 1234, modifiedAt: "2025-05-01T00:00:00.000Z" } : null,
  };
  if (r.chance(0.5)) req.profileDistance = { profileName: "P", distanceMeasure: "straight", distanceDisplay: "distance", metricKm: true };
  return req;
}

const readCtx = {
  model: "v2" as const,
  camera: null,
  photoPath: PHOTO,
  cacheDir: "/cache",
  pathExists: async () => true,
  migrate: calibrationMigrator(noSolvers),
};

describe("generated documents", () => {
  it("are written exactly as JSON.stringify writes them and read without repairs", () => {
    for (let seed = 1; seed <= 300; seed++) {
      const text = serializeSidecar(buildSidecarDocument(generate(seed, false)));
      expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
      const parsed = parseSidecar(text);
      if (!parsed.ok) throw new Error(parsed.detail);
      expect(parsed.warnings.filter((w) => w.code !== "parcel-draft"), `seed ${seed}`).toEqual([]);
      expect(serializeSidecar(parsed.doc)).toBe(text);
    }
  });

  it("come back from the state they read into (canonical text), integer-like and special ids included", async () => {
    for (let seed = 1; seed <= 300; seed++) {
      const req = generate(seed, seed % 2 === 0);
      const first = serializeSidecar(buildSidecarDocument(req));
      const read = await readSidecarIntoState(first, readCtx);
      if (!read.ok) throw new Error(read.detail);
      // As the persistence compares: the read state with the projected POIs of the state it is compared with.
      const state = { ...read.state, projectedPois: req.state.projectedPois };
      const second = serializeSidecar(buildSidecarDocument({ ...req, state, lastText: first, now: "2025-06-02T00:00:00.000Z" }));
      expect(canonicalText(second), `seed ${seed}`).toBe(canonicalText(first));
      expect(second).not.toBe(first); // only updatedAt differs
    }
  });

  it("carry a heavy photo whole (60 POIs, a 300-point boundary, 20 free texts)", () => {
    // Its speed is measured in document.bench.ts.
    const req = generate(7, false);
    const pois: ProjectPlace[] = Array.from({ length: 60 }, (_, i) => ({ id: `poi-${i}`, name: `P${i}`, lat: i, lon: i, address: "" }));
    req.pois = pois;
    req.state = {
      ...req.state,
      enabledPoiIds: pois.map((p) => p.id),
      poiOffsets: Object.fromEntries(pois.map((p, i) => [p.id, { x: i, y: -i }])),
      blockMarker: { id: "block-1", points: Array.from({ length: 300 }, (_, i) => ({ x: i, y: i * 2 })), closed: true, stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 }, texts: [] },
      freeTexts: Array.from({ length: 20 }, (_, i) => ({ id: `t${i}`, x: i, y: i, content: "Text", fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0 })),
    };
    const text = serializeSidecar(buildSidecarDocument(req));
    const doc = JSON.parse(text);
    expect(doc.edit.pois).toHaveLength(60);
    expect(doc.edit.boundary.points).toHaveLength(300);
    expect(doc.edit.texts).toHaveLength(20);
    expect(doc.edit.boundary.freeTexts).toHaveLength(20);
  });
});
