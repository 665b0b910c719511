// Speed of the document steps a save and a folder restore take:
//   cd ui && npx vitest bench --run src/features/sidecars/document
// A save of the heavy photo (60 POIs, a 300-point boundary, 20 free texts) builds
// the document, writes it and compares canonical texts; a restore reads 500.
import { bench, describe } from "vitest";
import type { FreeText, PhotoEditState } from "../../../domain/photoEdit";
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
import { noSolvers } from "./testSupport";

const pois: ProjectPlace[] = Array.from({ length: 60 }, (_, i) => ({
  id: `ChIJ${i.toString(36).padStart(20, "x")}`,
  name: `Place number ${i}`,
  lat: -33.8 + i / 1000,
  lon: 151.2 + i / 1000,
  address: `${i} Long Street Name, Suburb NSW 2000`,
  placeId: `ChIJ${i}`,
  categoryId: "food",
}));
const freeTexts: FreeText[] = Array.from({ length: 20 }, (_, i) => ({
  id: `ft-${i}`, x: 100 + i, y: 200 + i, content: `Free text ${i}`, fontSize: 24, fontId: "bundled:inter", color: "#FFFFFF",
  showBackground: true, bgColor: "#000000", bgOpacity: 0.6, rotation: 0,
}));
const state: PhotoEditState = {
  anchor: { pixelX: 2640, pixelY: 1980, lat: -33.85, lon: 151.21, name: "Home", address: "1 Main St" },
  calibration: { yawOffset: 1.2, pitchOffset: -0.4 },
  projectedPois: pois.map((p, i) => ({ id: p.id, name: p.name, x: i * 10, y: 500, visible: true, distance: 100 * i, bearing: i })),
  poiOffsets: Object.fromEntries(pois.map((p, i) => [p.id, { x: i, y: -60 }])),
  poiBaseOffsets: Object.fromEntries(pois.map((p) => [p.id, { x: 0, y: 0 }])),
  enabledPoiIds: pois.map((p) => p.id),
  anchorLabelOffset: -40,
  blockMarker: {
    id: "block-1714557600000",
    points: Array.from({ length: 300 }, (_, i) => ({ x: 1000 + Math.cos(i / 48) * 800, y: 1500 + Math.sin(i / 48) * 600, smooth: i % 2 === 0 })),
    closed: true,
    stroke: { color: "#FFFFFF", width: 3 },
    fill: { color: "#FFFFFF", opacity: 0.1 },
    outside: { color: "#000000", opacity: 0.4 },
    texts: [],
  },
  freeTexts,
  rating: 4,
};
const request: BuildRequest = {
  photoPath: "/shoot/DJI_0001.JPG",
  fileName: "DJI_0001.JPG",
  exif: null,
  state,
  pois,
  labelStyle: { mode: "standard", fontId: "bundled:inter" },
  anchorStyle: { mode: "pin" },
  model: "v2",
  appVersion: "desktop/1.4.7",
  now: "2025-06-01T12:00:00.000Z",
  fontName: () => "Inter",
  newBoundaryLook: { stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 } },
};
const lastText = serializeSidecar(buildSidecarDocument(request));
const readCanonical = canonicalText(lastText);
const ctx = { model: "v2" as const, camera: null, photoPath: request.photoPath, cacheDir: null, pathExists: async () => false, migrate: calibrationMigrator(noSolvers) };

describe(`heavy photo (${lastText.length} characters)`, () => {
  bench("save: build, write, compare with the last text and the read state", () => {
    const text = serializeSidecar(buildSidecarDocument({ ...request, lastText }));
    if (text === lastText || canonicalText(text) === readCanonical) return;
  });
  bench("read into an edit state", async () => {
    await readSidecarIntoState(lastText, ctx);
  });
});

const typical = serializeSidecar(
  buildSidecarDocument({ ...request, state: { ...state, blockMarker: null, freeTexts: [], projectedPois: state.projectedPois!.slice(0, 8) }, pois: pois.slice(0, 8) }),
);
describe(`folder restore (500 documents of ${typical.length} characters)`, () => {
  bench("parse 500 documents", () => {
    for (let i = 0; i < 500; i++) parseSidecar(typical);
  });
});
