// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { buildExportParams, exportProfile, type RunDescription, type RunPhoto } from "./params";
import { DEFAULT_SETTINGS, type ExportSettings, type SizeMode } from "./settings";

const settings = (over: Partial<ExportSettings> = {}): ExportSettings => ({ ...DEFAULT_SETTINGS, outputDir: "/out", ...over });

const photo = (path: string, state: PhotoEditState = {}, over: Partial<RunPhoto> = {}): RunPhoto => ({
  path,
  state,
  exif: { image_width: 4000, image_height: 3000, xmp_rating: null, source_crop: null },
  space: { width: 4000, height: 3000 },
  ...over,
});

const run = (photos: RunPhoto[], over: Partial<RunDescription> = {}): RunDescription => ({
  photos,
  settings: settings(),
  labelStyle: null,
  anchorStyle: null,
  units: "metric",
  metricKm: false,
  places: [],
  engine: "webkit",
  tokens: { date: "20251206", time: "0905" },
  ...over,
});

const text = (content: string, fontId: string) =>
  ({ id: content, content, fontSize: 20, color: "#ffffff", fontId, x: 5, y: 5, showBackground: false, bgColor: "#000000", bgOpacity: 0.6, rotation: 0 });

describe("exportProfile", () => {
  it.each([
    ["original", { long_edge: null, short_edge: null, custom_width: null, custom_height: null }],
    ["long_edge", { long_edge: 2400, short_edge: null, custom_width: null, custom_height: null }],
    ["short_edge", { long_edge: null, short_edge: 1300, custom_width: null, custom_height: null }],
    ["dimensions", { long_edge: null, short_edge: null, custom_width: 800, custom_height: 600 }],
  ] as const)("size mode %s sends only its own sizes", (mode, sizes) => {
    const s = settings({ sizeMode: mode as SizeMode, longEdge: 2400, shortEdge: 1300, width: 800, height: 600 });
    expect(exportProfile(s)).toEqual({ name: "Export", format: "jpeg", quality: 90, transparent: false, size_mode: mode, dont_enlarge: true, ...sizes });
  });

  it("transparency only goes with PNG", () => {
    expect(exportProfile(settings({ format: "png", transparent: true })).transparent).toBe(true);
    expect(exportProfile(settings({ format: "jpeg", transparent: true })).transparent).toBe(false);
  });
});

describe("buildExportParams", () => {
  it("resolves each custom font once, in parallel, and leaves out one that fails", async () => {
    const getFontPath = vi.fn((id: string) =>
      id === "custom:bad" ? Promise.reject(new Error("Font not found: custom:bad")) : Promise.resolve(`/fonts/${id.slice(7)}.ttf`),
    );
    const log = vi.fn();
    const photos = [
      photo("/s/a.jpg", { freeTexts: [text("Hi", "custom:free"), text("", "custom:empty")] }),
      photo("/s/b.jpg", {
        blockMarker: { closed: true, points: [], texts: [text("Lot", "custom:label"), text("x", "custom:bad"), text("y", "bundled:lora")] },
      } as unknown as PhotoEditState),
    ];
    const params = await buildExportParams(run(photos, { labelStyle: { fontId: "custom:label" } }), { getFontPath, log });
    expect(params.custom_font_paths).toEqual({
      "custom:label": "/fonts/label.ttf",
      "custom:free": "/fonts/free.ttf",
      "custom:empty": "/fonts/empty.ttf",
    });
    expect(getFontPath.mock.calls.map((c) => c[0]).sort()).toEqual(["custom:bad", "custom:empty", "custom:free", "custom:label"]);
    expect(log).toHaveBeenCalledWith("[Export] Could not resolve font path for custom:bad:", expect.any(Error));
  });

  it("names, folders and sources per photo; the request's folder is the first photo's", async () => {
    const s = settings({ sameFolder: true, subfolder: "out", namingPattern: "{original}_{n}", existingFiles: "overwrite" });
    const base = { action: "sky", cachePath: "/cache/edit-a.jpg", active: true };
    const params = await buildExportParams(
      run(
        [
          photo("/shoot/day1/a.jpg", { editedBase: base }),
          photo("/shoot/day2/b.DNG", { editedBase: base }, { editedBaseOnDisk: false }),
          photo("/shoot/day2/c.jpg", { editedBase: { ...base, active: false } }),
        ],
        { settings: s },
      ),
      { getFontPath: vi.fn(), log: vi.fn() },
    );
    expect(params.images.map((i) => [i.source_path, i.output_dir, i.output_filename])).toEqual([
      ["/cache/edit-a.jpg", "/shoot/day1/out", "a_001.jpg"],
      ["/shoot/day2/b.DNG", "/shoot/day2/out", "b_DNG_002.jpg"],
      ["/shoot/day2/c.jpg", "/shoot/day2/out", "c_003.jpg"],
    ]);
    expect([params.output_dir, params.existing_files, params.preview_width]).toEqual(["/shoot/day1/out", "overwrite", 1000]);
  });

  it("a tokenless pattern under overwrite still gives every photo its own file", async () => {
    const s = settings({ namingPattern: "same", existingFiles: "overwrite" });
    const params = await buildExportParams(run(["/s/1.jpg", "/s/2.jpg", "/s/3.jpg"].map((p) => photo(p)), { settings: s }), {
      getFontPath: vi.fn(),
      log: vi.fn(),
    });
    expect(params.images.map((i) => i.output_filename)).toEqual(["same.jpg", "same_1.jpg", "same_2.jpg"]);
  });

  it("the scene goes through: the logo path, pre-projected places, a short boundary, empty texts, zero tone", async () => {
    const state: PhotoEditState = {
      origin: { kind: "drone" },
      anchor: { name: "Home", pixelX: 100, pixelY: 200 },
      calibration: { yawOffset: 0, pitchOffset: 0 },
      enabledPoiIds: ["p"],
      projectedPois: [],
      blockMarker: { closed: true, points: [{ x: 0, y: 0 }, { x: 5, y: 5 }] },
      freeTexts: [text("", "bundled:inter")],
      adjustments: { version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 },
    } as unknown as PhotoEditState;
    const projected = [{ id: "p", name: "Park", x: 10, y: 20, distance: 300, visible: true }] as never;
    const params = await buildExportParams(
      run([photo("/s/a.jpg", state, { logoPath: "/logos/l.png", projected })], { places: [{ id: "p", name: "Park" }] }),
      { getFontPath: vi.fn(), log: vi.fn() },
    );
    const img = params.images[0]!;
    expect(img.anchor).toMatchObject({ name: "Home", calibrated: true, logo_path: "/logos/l.png" });
    expect(img.pois.map((p) => [p.name, p.x, p.distance])).toEqual([["Park", 10, 300]]);
    expect([img.block_marker, img.free_texts, img.adjustments]).toEqual([null, undefined, null]);
    expect(img).not.toHaveProperty("origin");
  });

  it("without photos the request's folder is empty", async () => {
    const params = await buildExportParams(run([]), { getFontPath: vi.fn(), log: vi.fn() });
    expect([params.images, params.output_dir, params.custom_font_paths]).toEqual([[], "", {}]);
  });
});
