// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import {
  ARRANGE_FAILED_LOG,
  applyArrangement,
  areaRect,
  arrangeLabels,
  arrangeResultLine,
  buildArrangeInput,
  canArrange,
  createArrangeCache,
  occupiedAreas,
  photoAreas,
  placeLabel,
  shouldApply,
  undoArrangement,
  type ArrangeScene,
} from ".";

const poi = (id: string, x: number, y: number, extra: Partial<ProjectedPoi> = {}): ProjectedPoi => ({
  id,
  name: `Place ${id}`,
  x,
  y,
  visible: true,
  distance: 1234,
  bearing: 0,
  ...extra,
});

function sceneOf(state: PhotoEditState, extra: Partial<ArrangeScene> = {}): ArrangeScene {
  return {
    imageWidth: 4000,
    imageHeight: 3000,
    state,
    places: [],
    labelStyle: LABEL_STYLE_DEFAULTS,
    anchorStyle: { mode: "pin", showAddress: true, logoSize: 100 },
    sourceCrop: null,
    units: "metric",
    metricKm: true,
    engine: "webkit",
    measure: (text, font) => text.length * Number(/ ([\d.]+)px/.exec(font)![1]) * 0.55,
    svgMeasure: (text, font) => text.length * Number(/ ([\d.]+)px/.exec(font)![1]) * 0.6,
    ...extra,
  };
}

describe("arrangement input from a photo", () => {
  const state: PhotoEditState = {
    projectedPois: [
      poi("a", 1000, 1500),
      poi("b", 1200, 1500),
      poi("hidden", 1300, 1500, { visible: false }),
      poi("off", 1400, 1500),
      poi("a", 1100, 1100),
      poi("nan", 500, 500),
      poi("outside", 3900, 100),
    ],
    enabledPoiIds: ["a", "b", "hidden", "nan", "outside"],
    poiOffsets: { a: { x: 0, y: -100 }, b: { x: 40, y: -60 }, nan: { x: NaN, y: 0 } },
    autoLabelOffsets: { a: { x: 0, y: -100 } },
    poiBaseOffsets: { b: { x: 5, y: 6 } },
    crop: { cx: 2000, cy: 1500, w: 3000, h: 2000, angleDeg: 0 },
    anchor: { pixelX: 2000, pixelY: 1600, lat: 0, lon: 0, name: "12 High St", address: "12 High St" },
    calibration: { yawOffset: 0, pitchOffset: 0 },
    freeTexts: [
      { id: "t1", x: 300, y: 300, content: "Sold", fontSize: 24, fontId: "bundled:inter", color: "#fff", showBackground: true, bgColor: "#000", bgOpacity: 1, rotation: 10 },
      { id: "t2", x: NaN, y: 300, content: "Lost", fontSize: 24, fontId: "bundled:inter", color: "#fff", showBackground: false, bgColor: "#000", bgOpacity: 1, rotation: 0 },
    ],
  };

  it("takes the enabled visible places inside the frame, once each, with usable offsets", () => {
    const { input, leftOut } = buildArrangeInput(sceneOf(state));
    expect(input.labels.map((l) => l.id)).toEqual(["a", "b"]);
    expect(leftOut).toEqual(["a", "nan", "outside"]);
    const [a, b] = input.labels;
    // An offset equal to its automatic one is the arrangement's own; another is placed by hand.
    expect(a!.fixed).toBe(false);
    expect(b!.fixed).toBe(true);
    expect(b!.dot).toEqual({ x: 1205, y: 1506 });
    expect(a!.lineWidth).toBe(6);
    expect(a!.dotBox).not.toBeNull();
    expect(input.crop).toEqual({ cx: 2000, cy: 1500, w: 3000, h: 2000, angleDeg: 0 });
    expect(input.obstacles.map((o) => `${o.kind} ${o.id}`)).toEqual(["marker house", "boundaryText free-text-t1"]);
  });

  it("gives Auto POI the photo's taken areas", () => {
    const areas = photoAreas(sceneOf({ ...state, crop: null }));
    expect(areas.map((a) => a.kind)).toEqual(["marker", "label", "leg", "dot", "label", "leg", "leg", "dot", "label", "dot", "text"]);
  });

  it("falls back to the crop the photo file records, and leaves the anchor out when hidden", () => {
    const { input } = buildArrangeInput(
      sceneOf({ ...state, crop: null, anchorHidden: true }, { sourceCrop: { cx: 10, cy: 20, w: 30, h: 40, angle_deg: 5 } }),
    );
    expect(input.crop).toEqual({ cx: 10, cy: 20, w: 30, h: 40, angleDeg: 5 });
    expect(input.obstacles.some((o) => o.kind === "marker")).toBe(false);
  });

  it("measures a custom name with visible text, and the name otherwise", () => {
    const measure = vi.fn(() => 50);
    buildArrangeInput(
      sceneOf(
        { projectedPois: [poi("a", 1000, 1500), poi("b", 1500, 1500)], enabledPoiIds: ["a", "b"] },
        { measure, places: [{ id: "a", name: "x", customName: "Our park" }, { id: "b", name: "y", customName: "  " }] },
      ),
    );
    const texts = measure.mock.calls.map((c) => (c as unknown as [string])[0]);
    expect(texts).toContain("Our park");
    expect(texts).toContain("y"); // the project place's own name
    expect(texts).toContain("1.25km");
  });

  it("produces an input that arranges: the overlapping pair is pulled apart", () => {
    const s: PhotoEditState = { projectedPois: [poi("p", 1000, 1500), poi("q", 1060, 1490)], enabledPoiIds: ["p", "q"] };
    const { input } = buildArrangeInput(sceneOf(s));
    const out = arrangeLabels(input);
    expect(out.inConflict).toEqual(["p", "q"]);
    expect(out.moved.length).toBeGreaterThan(0);
    expect(out.unplaced).toEqual([]);
    expect(arrangeLabels({ ...input, labels: input.labels.map((l) => ({ ...l, offset: Object.hasOwn(out.offsets, l.id) ? out.offsets[l.id]! : l.offset })) }).inConflict).toEqual([]);
  });
});

describe("result cache", () => {
  const input = { imageWidth: 100, imageHeight: 100, crop: null, labels: [], obstacles: [] };

  it("arranges again only when the input's text changes", () => {
    const arrange = vi.fn(arrangeLabels);
    const cache = createArrangeCache({ arrange });
    const first = cache.resultFor("/a.jpg", input);
    expect(cache.resultFor("/a.jpg", { ...input })).toBe(first);
    expect(arrange).toHaveBeenCalledTimes(1);
    cache.resultFor("/a.jpg", { ...input, imageWidth: 101 });
    cache.resultFor("/b.jpg", input);
    expect(arrange).toHaveBeenCalledTimes(3);
  });

  it("logs a failed arrangement and offers no action", () => {
    const log = vi.fn();
    const cache = createArrangeCache({ log });
    const bad = { ...input, labels: [1, 2].map(() => ({ id: "x", dot: { x: 1, y: 1 }, offset: null, fixed: false, box: [0, 0, 1, 1] as [number, number, number, number], lineWidth: 1, legReach: null })) };
    const result = cache.resultFor("/a.jpg", bad);
    expect(result).toBeNull();
    expect(canArrange(result)).toBe(false);
    expect(log).toHaveBeenCalledWith(ARRANGE_FAILED_LOG, expect.any(RangeError));
    cache.resultFor("/a.jpg", bad);
    expect(log).toHaveBeenCalledTimes(1);
  });
});

describe("applying and undoing", () => {
  const before: PhotoEditState = {
    poiOffsets: { a: { x: 3, y: 0 }, b: { x: 0, y: -50 }, c: { x: 9, y: 9 } },
    autoLabelOffsets: { b: { x: 0, y: -50 } },
  };

  it("writes both offsets, removes both for null, and undoes what was not moved since", () => {
    const applied = applyArrangement(before, { offsets: { a: { x: 120, y: 0 }, b: null } }, "button");
    expect(applied.poiOffsets).toEqual({ a: { x: 120, y: 0 }, c: { x: 9, y: 9 } });
    expect(applied.autoLabelOffsets).toEqual({ a: { x: 120, y: 0 } });
    expect(applied.undo).toEqual({
      trigger: "button",
      wrote: { a: { x: 120, y: 0 }, b: null },
      prev: { own: { a: { x: 3, y: 0 }, b: { x: 0, y: -50 } }, auto: { a: null, b: { x: 0, y: -50 } } },
    });
    const back = undoArrangement(applied, applied.undo, () => true);
    expect(back.poiOffsets).toEqual(before.poiOffsets);
    expect(back.autoLabelOffsets).toEqual(before.autoLabelOffsets);
    expect(back.line).toBe("Labels back where they were.");
  });

  it("counts the labels moved since, and skips those no longer in the project", () => {
    const applied = applyArrangement(before, { offsets: { a: { x: 120, y: 0 }, b: null, c: { x: 0, y: -40 } } }, "drag");
    // b's null and (0, 0) are the same; a was dragged meanwhile; c left the project.
    const later = { ...applied, poiOffsets: { ...applied.poiOffsets, a: { x: 130, y: 0 }, b: { x: 0, y: 0 } } };
    const back = undoArrangement(later, applied.undo, (id) => id !== "c");
    expect(back.movedSince).toBe(1);
    expect(back.poiOffsets.a).toEqual({ x: 130, y: 0 });
    expect(back.poiOffsets.b).toEqual({ x: 0, y: -50 });
    expect(back.poiOffsets.c).toEqual({ x: 0, y: -40 });
    expect(back.line).toBe("Labels back where they were, except 1 you moved since.");
  });

  it("keeps an id such as __proto__ as an entry of its own", () => {
    const offsets = JSON.parse('{"__proto__": {"x": 5, "y": -40}}') as Record<string, { x: number; y: number }>;
    const applied = applyArrangement({ poiOffsets: {}, autoLabelOffsets: {} }, { offsets }, "button");
    expect(Object.hasOwn(applied.poiOffsets, "__proto__")).toBe(true);
    expect(Object.getPrototypeOf(applied.poiOffsets)).toBe(Object.prototype);
    const back = undoArrangement(applied, applied.undo, () => true);
    expect(Object.keys(back.poiOffsets)).toEqual([]);
  });

  it("applies a drag's arrangement only when it moved something", () => {
    const base = { offsets: {}, moved: [], unplaced: [], handPlacedInConflict: [], conflicts: {}, inConflict: ["a"], operations: 0 };
    expect(shouldApply(base, "drag")).toBe(false);
    expect(shouldApply({ ...base, moved: ["a"] }, "drag")).toBe(true);
    expect(shouldApply(base, "button")).toBe(true);
    expect(canArrange({ ...base, inConflict: [] })).toBe(false);
  });
});

describe("result line", () => {
  const ids = (n: number) => Array.from({ length: n }, (_, i) => `p${i}`);
  it.each([
    [0, 0, 0, "No label overlaps another or crosses the edge of the photo."],
    [1, 0, 0, "Arranged 1 label."],
    [3, 0, 0, "Arranged 3 labels."],
    [2, 1, 0, "Arranged 2 labels. 1 label still overlaps another or crosses the edge of the photo: no free place within reach. Drag it, or hide a pin with the eye."],
    [0, 2, 1, "2 labels still overlap others or cross the edge of the photo: no free place within reach. Drag them, or hide a pin with the eye. 1 label you placed by hand stays where it is."],
    [0, 0, 1, "1 label you placed by hand stays where it is. Drag it, or hide a pin with the eye."],
    [4, 0, 2, "Arranged 4 labels. 2 labels you placed by hand stay where they are. Drag them, or hide a pin with the eye."],
  ])("%d moved, %d left, %d by hand", (moved, left, hand, line) => {
    expect(arrangeResultLine({ moved: ids(moved), unplaced: ids(left), handPlacedInConflict: ids(hand) })).toBe(line);
  });
});

describe("placeLabel and the taken areas", () => {
  const box: [number, number, number, number] = [-100, -40, 100, 0];
  const base = { dot: { x: 1000, y: 1500 }, box, lineWidth: 6, legReach: null, imageWidth: 4000, imageHeight: 3000 };

  it("takes the first free place, rounded, and avoids taken areas", () => {
    expect(placeLabel({ ...base, areas: [] })).toMatchObject({ offset: { x: 0, y: 0 }, box: [900, 1460, 1100, 1500], legs: [] });
    const areas = occupiedAreas({
      imageWidth: 4000,
      lineWidth: 1.5,
      anchor: null,
      pois: [{ dot: { x: 1000, y: 1460 }, offset: null, box: [-60, -40, 80, 0], dotBox: null }],
      texts: [],
    }).map(areaRect);
    const placed = placeLabel({ ...base, areas })!;
    // Half a box either way still meets the other label; a whole box toward the centre is free.
    expect(placed.offset).toEqual({ x: 216, y: 0 });
  });

  it("gives nothing when the dot lies under another label, or a number is not finite", () => {
    const label = { kind: "label" as const, rect: [950, 1450, 1050, 1510] as [number, number, number, number] };
    expect(placeLabel({ ...base, areas: [label] })).toBeNull();
    expect(placeLabel({ ...base, dot: { x: NaN, y: 1 }, areas: [] })).toBeNull();
  });

  it("builds symmetric areas standing on their bottom centre", () => {
    const areas = occupiedAreas({
      imageWidth: 2000,
      lineWidth: 1.5,
      anchor: { at: { x: 500, y: 600 }, box: [-12, -32, 20, 4] },
      pois: [{ dot: { x: 100, y: 200 }, offset: { x: 30, y: -50 }, box: [-40, -30, 20, 0], dotBox: [-5, -5, 5, 5] }],
      texts: [{ at: { x: 10, y: 20 }, box: [-8, -6, 8, 6] }],
    });
    expect(areas).toEqual([
      { u: 500, v: 604, w: 40, h: 36, kind: "marker" },
      { u: 130, v: 150, w: 80, h: 30, kind: "label" },
      { u: 100, v: 200, w: 3, h: 50, kind: "leg" },
      { u: 115, v: 151.5, w: 30, h: 3, kind: "leg" },
      { u: 100, v: 205, w: 10, h: 10, kind: "dot" },
      { u: 10, v: 26, w: 16, h: 12, kind: "text" },
    ]);
  });
});
