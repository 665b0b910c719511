import { describe, expect, it } from "vitest";
import type { PhotoCrop } from "../../domain/photoEdit";
import {
  appliedCrop, aspectRatio, contain, corners, inside, moved, resized, rotated, startRect, straightenText, withAspect, withStraighten,
  type Bounds, type SourceCropLike,
} from "./cropRules";
import { resizeCursor } from "./CropOverlay";

const photo = { width: 1000, height: 800 };
const plain: Bounds = { photo, source: null };
const src: SourceCropLike = { cx: 500, cy: 400, w: 600, h: 400, angle_deg: 0 };
const withSource: Bounds = { photo, source: src };
const r = (cx: number, cy: number, w: number, h: number, angleDeg = 0): PhotoCrop => ({ cx, cy, w, h, angleDeg });
const rad = (d: number) => (d * Math.PI) / 180;

/** The exact largest factor for a rectangle centred in the photo. */
function exactFactor(w: number, h: number, deg: number) {
  const ex = (w * Math.cos(rad(deg)) + h * Math.sin(rad(deg))) / 2;
  const ey = (w * Math.sin(rad(deg)) + h * Math.cos(rad(deg))) / 2;
  return Math.min((photo.width / 2 + 0.5) / ex, (photo.height / 2 + 0.5) / ey);
}

describe("containment", () => {
  const ex30 = (300 * Math.cos(rad(30)) + 200 * Math.sin(rad(30))) / 2;
  it.each<[string, PhotoCrop, Bounds, PhotoCrop]>([
    ["0.4 px past the edge stays", r(500.4, 400, 1000, 800), plain, r(500.4, 400, 1000, 800)],
    ["0.6 px past the edge is shifted back", r(500.6, 400, 1000, 800), plain, r(500, 400, 1000, 800)],
    ["0.6 px past the top-left is shifted back", r(99.4, 99.4, 200, 200), plain, r(100, 100, 200, 200)],
    ["a 30° rectangle that fits is shifted by its rotated extent", r(50, 400, 300, 200, 30), plain, r(ex30, 400, 300, 200, 30)],
    ["inside the source crop stays", r(700, 400, 200, 200), withSource, r(700, 400, 200, 200)],
  ])("%s", (_name, input, b, want) => {
    const got = contain(input, b);
    for (const k of ["cx", "cy", "w", "h", "angleDeg"] as const) expect(got[k]).toBeCloseTo(want[k], 6);
  });

  it("shrinks a 30° whole-photo rectangle about its centre by the bisection's factor", () => {
    const got = contain(r(500, 400, 1000, 800, 30), plain);
    const f = exactFactor(1000, 800, 30);
    const found = got.w / 1000;
    // 22 halvings of [0.05, 1]: the factor lies just below the exact one.
    expect(found).toBeLessThanOrEqual(f);
    expect(f - found).toBeLessThan(0.95 / 2 ** 22);
    expect([got.cx, got.cy, got.h / 800, got.angleDeg]).toEqual([500, 400, found, 30]);
    expect(inside(got, plain)).toBe(true);
  });

  it("never shifts against a source crop: it shrinks about the centre instead", () => {
    // Right edge at 850, the source crop ends at 800: half-width 100 must become 50.5.
    const got = contain(r(750, 400, 200, 200), withSource);
    expect(got.cx).toBe(750);
    expect(got.cy).toBe(400);
    expect(got.w).toBeCloseTo(101, 4);
    expect(got.w).toBeLessThanOrEqual(101);
  });

  it("stops at the smallest factor when nothing fits", () => {
    expect(contain(r(950, 400, 200, 200), withSource).w).toBeCloseTo(200 * 0.05, 9);
  });

  it("checks a rotated source crop in its own frame", () => {
    const turned: Bounds = { photo, source: { ...src, angle_deg: 10 } };
    const got = contain(r(500, 400, 600, 400, 10), turned);
    expect(got).toEqual(r(500, 400, 600, 400, 10));
    expect(inside(r(500, 400, 600, 400, 0), turned)).toBe(false);
  });
});

describe("apply", () => {
  it.each<[string, PhotoCrop, SourceCropLike | null, boolean]>([
    ["the source crop within 2 px and 0.01°", r(501.9, 398.1, 598.1, 401.9, 0.01), src, true],
    ["the source crop 3 px off", r(503, 400, 600, 400), src, false],
    ["the source crop turned by 0.02°", r(500, 400, 600, 400, 0.02), src, false],
    ["the whole photo unrotated within 2 px", r(500, 400, 998.5, 801.9), null, true],
    ["the whole photo 3 px narrower", r(500, 400, 997, 800), null, false],
    ["the whole photo turned by 0.1°", r(500, 400, 1000, 800, 0.1), null, false],
    ["a smaller rectangle", r(400, 300, 600, 400), null, false],
  ])("%s → removed: %s", (_name, rect, source, removed) => {
    const got = appliedCrop(rect, photo, source);
    expect(got === null).toBe(removed);
    if (got) expect(got).toEqual(rect);
  });
});

describe("starting rectangle and aspect", () => {
  it("starts from the crop, else the source crop, else the whole photo", () => {
    expect(startRect(r(1, 2, 300, 300, 5), src, photo)).toEqual(r(1, 2, 300, 300, 5));
    expect(startRect(null, src, photo)).toEqual(r(500, 400, 600, 400, 0));
    expect(startRect(null, null, photo)).toEqual(r(500, 400, 1000, 800, 0));
  });

  it("sets h = w / ratio and keeps it inside; Original is the photo's own, 4/3 when unknown", () => {
    expect(aspectRatio("original", photo)).toBe(1.25);
    expect(aspectRatio("original", null)).toBeCloseTo(4 / 3, 12);
    expect(aspectRatio("free", photo)).toBeNull();
    expect(withAspect(r(500, 400, 400, 300), aspectRatio("9:16", photo), plain)).toEqual(r(500, 400, 400, 400 / (9 / 16)));
    // 1:1 of the whole photo would be 1000 tall: shrunk into the 800 px photo.
    const square = withAspect(r(500, 400, 1000, 800), 1, plain);
    expect(square.w).toBeCloseTo(square.h, 9);
    expect(square.h).toBeLessThanOrEqual(801);
    expect(square.h).toBeGreaterThan(800.99);
  });

  it("the Straighten slider's value is the negated angle, limited to ±45°, shown with one decimal", () => {
    expect(withStraighten(r(500, 400, 200, 200), 12.5, plain).angleDeg).toBe(-12.5);
    expect(withStraighten(r(500, 400, 200, 200), -60, plain).angleDeg).toBe(45);
    expect([straightenText(-12.54), straightenText(45), straightenText(0.01), straightenText(0)]).toEqual(["12.5°", "-45.0°", "0.0°", "0.0°"]);
  });
});

describe("frame gestures", () => {
  const start = r(500, 400, 400, 300);

  it("moves, sliding back along the edge", () => {
    expect(moved(start, 30, -20, plain)).toEqual(r(530, 380, 400, 300));
    expect(moved(start, 900, 0, plain)).toEqual(r(800, 400, 400, 300));
  });

  it("rotates with the pointer around the centre and stops at ±45°", () => {
    const from = { x: 700, y: 400 };
    expect(rotated(start, from, { x: 500, y: 600 }, plain).angleDeg).toBe(45);
    expect(rotated(start, from, { x: 600, y: 300 }, plain).angleDeg).toBeCloseTo(-45, 9);
    expect(rotated(start, from, { x: 700, y: 400 + 200 * Math.tan(rad(20)) }, plain).angleDeg).toBeCloseTo(20, 9);
  });

  it("gives each resize handle the cursor nearest its direction on the turned frame", () => {
    expect([resizeCursor("e", 0), resizeCursor("se", 0), resizeCursor("n", 0), resizeCursor("ne", 0)]).toEqual([
      "ew-resize", "nwse-resize", "ns-resize", "nesw-resize",
    ]);
    expect([resizeCursor("e", 44), resizeCursor("e", -20), resizeCursor("nw", 90)]).toEqual(["nwse-resize", "ew-resize", "nesw-resize"]);
  });

  it("keeps each side at least 200 px", () => {
    expect(resized(start, "e", -500, 0, null, plain)).toEqual(r(400, 400, 200, 300));
    expect(resized(start, "nw", 400, 400, null, plain)).toEqual(r(600, 450, 200, 200));
  });

  it("keeps the opposite corner of a turned frame in place", () => {
    const turned = r(500, 400, 400, 300, 30);
    const fixed = corners(turned)[0]!;
    const got = resized(turned, "se", 20, 10, null, plain);
    const after = corners(got)[0]!;
    expect(after.x).toBeCloseTo(fixed.x, 9);
    expect(after.y).toBeCloseTo(fixed.y, 9);
  });

  it("lets the other side follow a chosen aspect", () => {
    expect(resized(start, "e", 100, 0, 1, plain)).toEqual(r(550, 400, 500, 500));
    const corner = resized(start, "se", 40, 200, 16 / 9, plain);
    expect(corner.w / corner.h).toBeCloseTo(16 / 9, 9);
  });

  it("scales a resize past the edge back to the largest part that fits (20 steps)", () => {
    const got = resized(start, "e", 1000, 0, null, plain);
    const right = got.cx + got.w / 2;
    expect(right).toBeLessThanOrEqual(1000.5);
    expect(1000.5 - right).toBeLessThan(1000 / 2 ** 20);
    expect(got.cx - got.w / 2).toBe(300);
  });
});
