import { describe, expect, it } from "vitest";
import type { BlockMarker, PhotoEditState } from "../../../domain/photoEdit";
import {
  DEFAULT_BOUNDARY_STYLE,
  canUndo,
  clickAction,
  layStyle,
  nearestPoint,
  newBoundary,
  styleOf,
  undoPoint,
  withStyle,
} from "./record";

const marker = (points: number, texts = 0, closed = false): BlockMarker => ({
  id: "block-1",
  points: Array.from({ length: points }, (_, i) => ({ x: i * 10, y: i * 5 })),
  closed,
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4 },
  texts: Array.from({ length: texts }, () => ({}) as BlockMarker["texts"][number]),
});

const freeText = { id: "ft-1", x: 1, y: 2, content: "Lot 7" } as NonNullable<PhotoEditState["freeTexts"]>[number];

describe("a new boundary", () => {
  it("starts open at its first point with the current style, the folder's style over it, and no texts", () => {
    const current = layStyle(DEFAULT_BOUNDARY_STYLE, { stroke: { color: "#123456", width: 9 } });
    const m = newBoundary({ x: 5, y: 6 }, current, { fill: { color: "#00FF00", opacity: 0.3 }, outside: { effectBlur: true } }, 1700000000123);
    expect(m).toEqual({
      id: "block-1700000000123",
      points: [{ x: 5, y: 6 }],
      closed: false,
      stroke: { color: "#123456", width: 9 },
      fill: { color: "#00FF00", opacity: 0.3 },
      outside: { color: "#000000", opacity: 0.4, effectBlur: true, effectBw: false, blurAmount: 24 },
      texts: [],
    });
  });

  it("takes the defaults without a folder style", () => {
    expect(newBoundary({ x: 0, y: 0 }, DEFAULT_BOUNDARY_STYLE, null, 1)).toMatchObject({
      stroke: { color: "#FFFFFF", width: 3 },
      fill: { color: "#FFFFFF", opacity: 0 },
      outside: { color: "#000000", opacity: 0.4, effectBlur: false, effectBw: false, blurAmount: 24 },
    });
  });
});

describe("styles", () => {
  it.each([
    ["unusable fields keep the base", { stroke: { color: "", width: "9" }, fill: null, outside: { blurAmount: 0 } }, DEFAULT_BOUNDARY_STYLE],
    ["the older single effect stands in for the switches", { outside: { effect: "bw" } }, { ...DEFAULT_BOUNDARY_STYLE, outside: { ...DEFAULT_BOUNDARY_STYLE.outside, effectBw: true } }],
    ["the switches win over the older effect", { outside: { effect: "blur", effectBlur: false } }, DEFAULT_BOUNDARY_STYLE],
  ])("%s", (_name, over, want) => {
    expect(layStyle(DEFAULT_BOUNDARY_STYLE, over as never)).toEqual(want);
  });

  it("a style applied to a boundary keeps its points, texts and other fields and drops the older effect", () => {
    const m = { ...marker(3, 1, true), outside: { color: "#000000", opacity: 0.4, effect: "blur" as const, extra: 1 } };
    const s = { ...styleOf(m), stroke: { color: "#ff0000", width: 12 } };
    const out = withStyle(m, s);
    expect(out.points).toBe(m.points);
    expect(out.texts).toBe(m.texts);
    expect(out.stroke).toEqual({ color: "#ff0000", width: 12 });
    expect(out.outside).toEqual({ color: "#000000", opacity: 0.4, effectBlur: true, effectBw: false, blurAmount: 24, extra: 1 });
  });
});

describe("drawing clicks", () => {
  it.each([
    ["no boundary: the first point", null, null, "start"],
    ["2 points, right on the first: a third point", marker(2), 0, "add"],
    ["3 points, 25 px from the first: closes", marker(3), 25, "close"],
    ["3 points, 30 px from the first: closes", marker(3), 30, "close"],
    ["3 points, 31 px from the first: a fourth point", marker(3), 31, "add"],
  ])("%s", (_name, m, distance, want) => {
    expect(clickAction(m, distance)).toBe(want);
  });
});

describe("undo", () => {
  it.each([
    ["4 points with texts", marker(4, 2), true],
    ["3 points with a text", marker(3, 1), false],
    ["3 points without texts", marker(3), true],
    ["1 point without texts", marker(1), true],
    ["no boundary", null, false],
  ])("%s: may undo %s", (_name, m, want) => {
    expect(canUndo(m)).toBe(want);
  });

  it("takes the last point and leaves the ring open", () => {
    const s = undoPoint({ blockMarker: marker(4, 1, true), freeTexts: [freeText] });
    expect(s.blockMarker?.points).toHaveLength(3);
    expect(s.blockMarker?.closed).toBe(false);
    expect(s.freeTexts).toEqual([freeText]);
  });

  it("does nothing at 3 points with texts", () => {
    const s: PhotoEditState = { blockMarker: marker(3, 1) };
    expect(undoPoint(s)).toBe(s);
  });

  it("removes a boundary of one point, and the free texts stay", () => {
    expect(undoPoint({ blockMarker: marker(1), freeTexts: [freeText] })).toEqual({ blockMarker: null, freeTexts: [freeText] });
  });
});

describe("grabbing a point", () => {
  const pts = [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 104, y: 3 }];
  it.each([
    [{ x: 3, y: 4 }, 0],
    [{ x: 103, y: 2 }, 2],
    [{ x: 50, y: 50 }, null],
  ])("at %o: point %s", (at, want) => {
    expect(nearestPoint(pts, at, 10)).toBe(want);
  });
});
