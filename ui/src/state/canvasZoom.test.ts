import { describe, expect, it } from "vitest";
import {
  VIEW_PADDING,
  clampZoom,
  scrollPan,
  wheelZoomFactor,
  zoomAbout,
  zoomedRect,
  type Point,
  type Zoom,
  type ZoomFrame,
} from "./canvasZoom";

// A 4:3 photo fitted in a 1000 × 600 view: full height, slack at the sides.
const H = 600 - 2 * VIEW_PADDING;
const W = (H * 4) / 3;
const frame: ZoomFrame = { view: { width: 1000, height: 600 }, fit: { left: (1000 - W) / 2, top: VIEW_PADDING, width: W, height: H } };
const fitted: Zoom = { percent: 100, pan: { x: 0, y: 0 } };

/** The photo's share (0..1 across and down) under a stage point. */
function under(z: Zoom, p: Point): Point {
  const r = zoomedRect(frame, z);
  return { x: (p.x - r.left) / r.width, y: (p.y - r.top) / r.height };
}

describe("clampZoom", () => {
  it.each([
    [10, 50],
    [50, 50],
    [137.5, 137.5],
    [200, 200],
    [400, 200],
    [Number.NaN, 100],
  ])("%s %% → %s %%", (p, want) => expect(clampZoom(p)).toBe(want));
});

describe("zoomAbout keeps the anchor's photo point in place", () => {
  const from150 = zoomAbout(frame, fitted, 150, { x: 300, y: 200 });
  it.each([
    ["from the fit, at the photo's left edge (slack side)", fitted, 130, { x: frame.fit.left + 1, y: 300 }],
    ["from the fit, at the top left corner", fitted, 200, { x: frame.fit.left + 2, y: VIEW_PADDING + 2 }],
    ["from the fit, bottom right", fitted, 175, { x: frame.fit.left + W - 5, y: 580 }],
    ["further in from 150 %", from150, 200, { x: 720, y: 90 }],
    ["out from 150 % near the centre", from150, 120, { x: 520, y: 310 }],
    ["by default the view's centre", from150, 180, undefined],
  ])("%s", (_name, from, to, anchor) => {
    const a = anchor ?? { x: 500, y: 300 };
    const after = zoomAbout(frame, from, to, anchor);
    expect(after.percent).toBe(to);
    const before = under(from, a);
    const now = under(after, a);
    expect(now.x * zoomedRect(frame, after).width).toBeCloseTo(before.x * zoomedRect(frame, after).width, 6);
    expect(now.y * zoomedRect(frame, after).height).toBeCloseTo(before.y * zoomedRect(frame, after).height, 6);
  });

  it("clamps to 50..200 % and centres a photo that fits", () => {
    expect(zoomAbout(frame, fitted, 500, { x: 100, y: 100 }).percent).toBe(200);
    expect(zoomAbout(frame, from150, 20, { x: 100, y: 100 })).toEqual({ percent: 50, pan: { x: 0, y: 0 } });
    expect(zoomAbout(frame, from150, 100, { x: 900, y: 500 })).toEqual(fitted);
  });

  it("a zoom out never leaves the view's centre off the photo", () => {
    // Zoomed in at the far left, then out about a point right of the photo.
    const left = zoomAbout(frame, fitted, 200, { x: frame.fit.left, y: 300 });
    const out = zoomAbout(frame, left, 105, { x: 990, y: 300 });
    const r = zoomedRect(frame, out);
    expect(r.left).toBeLessThanOrEqual(500);
    expect(r.left + r.width).toBeGreaterThanOrEqual(500);
  });
});

describe("wheelZoomFactor", () => {
  it.each([
    [0, 0, 1],
    [10, 0, Math.exp(-0.1)],
    [-20, 0, Math.exp(0.2)],
    [100, 0, Math.exp(-0.32)],
    [-100, 0, Math.exp(0.32)],
    [1, 1, Math.exp(-0.16)],
    [3, 1, Math.exp(-0.32)],
    [-1, 1, Math.exp(0.16)],
  ])("delta %s (mode %s) × %s", (delta, mode, want) => expect(wheelZoomFactor(delta, mode)).toBeCloseTo(want, 12));
});

describe("scrollPan", () => {
  const z200: Zoom = { percent: 200, pan: { x: 0, y: 0 } };

  it("lets the photo scroll until its edges meet the view's padding, no further", () => {
    const far = scrollPan(frame, z200, { x: -1e6, y: -1e6 });
    const r = zoomedRect(frame, { ...z200, pan: far });
    expect(r.left).toBeCloseTo(VIEW_PADDING, 9);
    expect(r.top).toBeCloseTo(VIEW_PADDING, 9);
    const back = zoomedRect(frame, { ...z200, pan: scrollPan(frame, z200, { x: 1e6, y: 1e6 }) });
    expect(back.left + back.width).toBeCloseTo(1000 - VIEW_PADDING, 9);
    expect(back.top + back.height).toBeCloseTo(600 - VIEW_PADDING, 9);
  });

  it("does not scroll a side that fits, and never pushes a zoom's pan further out", () => {
    // 105 %: the width (757 × 1.05) still fits the 968-px view across.
    expect(scrollPan(frame, { percent: 105, pan: { x: 0, y: 0 } }, { x: 50, y: 0 }).x).toBe(0);
    const outside: Zoom = { percent: 105, pan: { x: 60, y: 0 } };
    expect(scrollPan(frame, outside, { x: -10, y: 0 }).x).toBe(60);
    expect(scrollPan(frame, outside, { x: 15, y: 0 }).x).toBe(45);
  });
});
