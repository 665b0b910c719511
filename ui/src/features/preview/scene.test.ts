// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BlockMarker, PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { CATEGORY_ICONS, exportAnchorStyle, exportImageScene, exportLabelStyle, overlaySpace, type ScenePhotoInput } from ".";

describe("exportLabelStyle", () => {
  it.each([
    ["no stored style: the defaults", null, { mode: "standard", bg_color: "#646cff", text_color: "#ffffff", font_size: 11, icon_font_size: 11, shape: "rounded", bg_opacity: 1, drop_shadow: true, font_id: "bundled:inter" }],
    ["a minimal shape", { shape: "minimal" }, { mode: "minimal", shape: "minimal" }],
    ["the minimal mode", { mode: "minimal", shape: "pill" }, { mode: "minimal", shape: "pill" }],
    ["icon wins over a minimal shape", { mode: "icon", shape: "minimal", fontSize: 9 }, { mode: "icon", font_size: 9, icon_font_size: 9 }],
    ["no background opacity: the opacity", { opacity: 0.4 }, { opacity: 0.4, bg_opacity: 0.4 }],
    ["a background opacity that is not finite: the opacity", { opacity: 0.4, bgOpacity: NaN }, { bg_opacity: 0.4 }],
    ["colours read; unreadable ones the fallback", { bgColor: " #ABC ", textColor: "red", borderColor: "12345" }, { bg_color: "#aabbcc", text_color: "#646cff", border_color: "#646cff" }],
    ["drop shadow only off when false", { dropShadow: false }, { drop_shadow: false }],
    ["a style saved before font ids", { fontFamily: "'Lora', serif" }, { font_id: "bundled:lora" }],
    ["values of the wrong type or not finite", { fontSize: "22", lineWidth: Infinity, showArrow: "no" }, { font_size: 11, line_width: 1.5, show_arrow: true }],
  ] as const)("%s", (_name, style, want) => {
    expect(exportLabelStyle(style, "imperial", true)).toMatchObject({ ...want, units: "imperial", metric_km: true });
  });

  it("anchor style: defaults for what is missing or unusable", () => {
    expect(exportAnchorStyle(null)).toEqual({ mode: "pin", show_address: true, logo_size: 100, logo_shadow: false });
    expect(exportAnchorStyle({ mode: "logo", showAddress: false, logoSize: -5, logoShadow: true })).toEqual({
      mode: "logo", show_address: false, logo_size: 100, logo_shadow: true,
    });
  });
});

describe("overlaySpace", () => {
  it.each([
    ["the metadata's size", { image_width: 4000, image_height: 3000 }, { width: 640, height: 480 }, "a.jpg", { width: 4000, height: 3000 }],
    ["a PNG without size tags: its own pixels", { image_width: 0, image_height: 0 }, { width: 2000, height: 1500 }, "a.png", { width: 2000, height: 1500 }],
    ["a DNG without a size: the fallback, not its preview's size", null, { width: 1024, height: 768 }, "b.DNG", { width: 5280, height: 3956 }],
    ["nothing known yet", null, null, "c.jpg", null],
  ] as const)("%s", (_name, exif, natural, path, want) => {
    expect(overlaySpace(exif, natural, path)).toEqual(want);
  });
});

const poi = (id: string, over: Partial<ProjectedPoi> = {}): ProjectedPoi => ({
  id, name: `projected ${id}`, x: 100, y: 200, visible: true, distance: 250, bearing: 0, ...over,
});

const closedBoundary = (over: Partial<BlockMarker> = {}): BlockMarker => ({
  id: "block-1",
  points: [{ x: 0, y: 0 }, { x: 100, y: 0, smooth: true }, { x: 50, y: 80 }],
  closed: true,
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#00ff00", opacity: 0.2 },
  outside: { color: "#000000", opacity: 0.4 },
  texts: [],
  ...over,
});

function photo(state: PhotoEditState, over: Partial<ScenePhotoInput> = {}): ScenePhotoInput {
  return {
    state,
    places: [
      { id: "a", name: "Park", customName: "  ", categoryId: "parks" },
      { id: "b", name: "School", customName: "Our school", categoryId: "schools" },
      { id: "c", name: "Shop", categoryId: "no-such-category" },
    ],
    exif: { image_width: 4000, image_height: 3000, xmp_rating: null, source_crop: null },
    space: { width: 4000, height: 3000 },
    engine: "webkit",
    ...over,
  };
}

describe("exportImageScene", () => {
  it("sends the drawn places in the projection's order with their names, symbols and offsets", () => {
    const state: PhotoEditState = {
      projectedPois: [
        poi("b", { x: 10, y: 20, distance: 1234.5 }),
        poi("hidden", { visible: false }),
        poi("off"),
        poi("a"),
        poi("b", { x: 999 }),
        poi("gone"),
        poi("c"),
        poi("bad"),
      ],
      enabledPoiIds: ["a", "b", "c", "hidden", "gone", "bad"],
      poiOffsets: { b: { x: 5, y: -40 }, bad: { x: Infinity, y: 0 } },
      poiBaseOffsets: { a: { x: -2, y: 3 } },
    };
    const { pois } = exportImageScene(photo(state));
    expect(pois.map((p) => [p.name, p.x, p.label_offset_x, p.label_offset_y, p.base_offset_x, p.base_offset_y])).toEqual([
      ["Our school", 10, 5, -40, 0, 0],
      ["Park", 100, 0, 0, -2, 3], // a custom name of spaces only: the place's name
      ["projected gone", 100, 0, 0, 0, 0], // no longer in the project's list: the projected name
      ["Shop", 100, 0, 0, 0, 0],
    ]);
    expect(pois.map((p) => p.symbol_d)).toEqual([CATEGORY_ICONS.graduation, CATEGORY_ICONS.trees, CATEGORY_ICONS.mappin, CATEGORY_ICONS.mappin]);
    expect(pois[0]).toMatchObject({ distance: 1234.5 });
    expect(pois[0]).not.toHaveProperty("distance_text");
  });

  it("takes a later issue's distances and travel texts when given", () => {
    const state: PhotoEditState = { projectedPois: [poi("a"), poi("b")], enabledPoiIds: ["a", "b"] };
    const scene = exportImageScene(
      photo(state, { distanceOf: (p) => (p.id === "a" ? 75 : NaN), distanceTextOf: (p) => (p.id === "a" ? "4 min" : null), hasDistanceOrigin: true }),
    );
    expect(scene.pois.map((p) => [p.distance, p.distance_text])).toEqual([[75, "4 min"], [250, undefined]]);
    expect(scene).not.toHaveProperty("show_distance");
    expect(exportImageScene(photo(state, { hasDistanceOrigin: false })).show_distance).toBe(false);
  });

  it("sends the anchor unless it is hidden on this photo", () => {
    const anchor = { pixelX: 500, pixelY: 600, lat: 1, lon: 2, name: "12 Harbour Road", address: "" };
    expect(exportImageScene(photo({ anchor }, { logoPath: "/logos/a.png" })).anchor).toEqual({
      name: "12 Harbour Road", x: 500, y: 600, label_offset_y: 0, calibrated: false, logo_path: "/logos/a.png",
    });
    const calibrated = exportImageScene(photo({ anchor, anchorLabelOffset: -30, calibration: { yawOffset: 0, pitchOffset: 0 } })).anchor;
    expect(calibrated).toMatchObject({ label_offset_y: -30, calibrated: true, logo_path: null });
    expect(exportImageScene(photo({ anchor, anchorHidden: true })).anchor).toBeNull();
    expect(exportImageScene(photo({ anchor: { ...anchor, pixelX: NaN } })).anchor).toBeNull();
  });

  it("sends a closed boundary of 3 points or more with its effects and the texts that show", () => {
    const text = {
      enabled: true, content: "Lot 12", fontSize: 24, fontId: "bundled:inter", color: "#FFF", showBackground: true, bgColor: "#000",
      bgOpacity: 0.5, offsetX: 4, offsetY: -2, rotation: 10,
    };
    const marker = closedBoundary({
      outside: { color: "#000000", opacity: 0.4, effect: "blur" },
      texts: [text, { ...text, content: "" }, { ...text, enabled: false }, { ...text, content: "Area", rotation: undefined as unknown as number }],
    });
    const b = exportImageScene(photo({ blockMarker: marker })).block_marker!;
    expect(b).toMatchObject({
      points: [{ x: 0, y: 0, smooth: false }, { x: 100, y: 0, smooth: true }, { x: 50, y: 80, smooth: false }],
      stroke_color: "#ffffff", stroke_width: 3, fill_color: "#00ff00", fill_opacity: 0.2,
      outside_blur_on: true, outside_bw_on: false, outside_blur: 24,
    });
    expect(b.texts.map((t) => [t.content, t.color, t.rotation, t.offset_x])).toEqual([["Lot 12", "#ffffff", 10, 4], ["Area", "#ffffff", 0, 4]]);
    // The switches win over the older single effect.
    const both = closedBoundary({ outside: { color: "#000", opacity: 1, effect: "blur", effectBlur: false, effectBw: true, blurAmount: 40 } });
    expect(exportImageScene(photo({ blockMarker: both })).block_marker).toMatchObject({ outside_blur_on: false, outside_bw_on: true, outside_blur: 40 });
    expect(exportImageScene(photo({ blockMarker: closedBoundary({ closed: false }) })).block_marker).toBeNull();
    expect(exportImageScene(photo({ blockMarker: closedBoundary({ points: [{ x: 0, y: 0 }, { x: 9, y: 9 }] }) })).block_marker).toBeNull();
  });

  it("sends free texts only when one has content", () => {
    const t = { id: "ft-1", x: 10, y: 20, content: "", fontSize: 16, fontId: "bundled:inter", color: "#fff", showBackground: false, bgColor: "#000", bgOpacity: 0.6, rotation: 15 };
    expect(exportImageScene(photo({ freeTexts: [t] }))).not.toHaveProperty("free_texts");
    expect(exportImageScene(photo({ freeTexts: [t, { ...t, content: "Hi" }] })).free_texts).toEqual([
      { content: "Hi", font_size: 16, color: "#ffffff", show_background: false, bg_color: "#000000", bg_opacity: 0.6, x: 10, y: 20, rotation: 15, font_id: "bundled:inter" },
    ]);
  });

  it("sends tone only when a value is not 0, and a whole rating from 0 to 5", () => {
    const zero = { version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
    expect(exportImageScene(photo({ adjustments: zero })).adjustments).toBeNull();
    expect(exportImageScene(photo({ adjustments: { ...zero, enabled: false, tint: 3 } })).adjustments).toEqual({ ...zero, enabled: false, tint: 3 });
    const rating = (own: number | undefined, xmp: number | null) =>
      exportImageScene(photo({ rating: own }, { exif: { image_width: 1, image_height: 1, xmp_rating: xmp, source_crop: null } })).rating;
    expect([rating(3, 5), rating(undefined, 4), rating(undefined, null), rating(undefined, -1), rating(9, null)]).toEqual([3, 4, 0, 0, 5]);
  });

  it("sends both crop forms and the coordinate space", () => {
    const source = { cx: 2000, cy: 1500, w: 3000, h: 2000, angle_deg: 4, orig_w: 5000, orig_h: 4000 };
    const exif = { image_width: 4000, image_height: 3000, xmp_rating: null, source_crop: source };
    const own = { cx: 10, cy: 20, w: 30, h: 40, angleDeg: -5 };
    const withOwn = exportImageScene(photo({ crop: own }, { exif }));
    expect(withOwn.crop).toEqual({ cx: 10, cy: 20, w: 30, h: 40, angle_deg: -5, coords_only: false });
    expect(withOwn.source_crop).toEqual({ cx: 2000, cy: 1500, w: 3000, h: 2000, angle_deg: 4, coords_only: false });
    const carried = exportImageScene(photo({}, { exif }));
    expect(carried.crop).toEqual({ cx: 2000, cy: 1500, w: 3000, h: 2000, angle_deg: 4, coords_only: true });
    expect(carried.source_crop).toBeNull();
    expect(exportImageScene(photo({ crop: own })).source_crop).toBeNull();
    expect(exportImageScene(photo({})).crop).toBeNull();
    expect(withOwn).toMatchObject({ coord_width: 4000, coord_height: 3000 });
    expect(exportImageScene(photo({}, { space: null }))).not.toHaveProperty("coord_width");
  });

  it("places a DNG's picture through its default crop, as the export of an earlier crop", () => {
    const picture = { cx: 1758, cy: 1164, w: 3456, h: 2304, angle_deg: 0, orig_w: 3516, orig_h: 2328 };
    const exif = { image_width: 3516, image_height: 2328, xmp_rating: null, source_crop: null, picture_crop: picture };
    const space = { width: 3516, height: 2328 };
    const carried = exportImageScene(photo({}, { exif, space }));
    expect(carried.crop).toEqual({ cx: 1758, cy: 1164, w: 3456, h: 2304, angle_deg: 0, coords_only: true });
    expect(carried.source_crop).toBeNull();
    const own = { cx: 1000, cy: 900, w: 800, h: 600, angleDeg: 0 };
    expect(exportImageScene(photo({ crop: own }, { exif, space })).source_crop).toEqual({
      cx: 1758, cy: 1164, w: 3456, h: 2304, angle_deg: 0, coords_only: false,
    });
  });
});
