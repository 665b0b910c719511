import { describe, expect, it } from "vitest";
import { clipToWindow, hitsMarkedPoint, holeOf, markedPixel, movedEnough, placeCard, type Box } from "./geometry";

const win = { width: 1400, height: 900 };
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe("card placement", () => {
  it.each<[string, Box | null, "left" | "below", object]>([
    ["left of a panel, top at the target's", box(1000, 120, 380, 600), "left", { left: 644, top: 120 }],
    ["left, top clamped to 16 px", box(1000, -40, 380, 600), "left", { left: 644, top: 16 }],
    ["left, top clamped to the height less 256 px", box(1000, 800, 380, 80), "left", { left: 644, top: 644 }],
    ["no room on the left (373 px needed): centred below", box(372, 100, 200, 50), "left", { left: 302, top: 166 }],
    ["just enough room on the left", box(373, 100, 200, 50), "left", { left: 17, top: 100 }],
    ["below, centred on the target", box(600, 40, 100, 30), "below", { left: 480, top: 86 }],
    ["below, kept 16 px inside the right edge", box(1300, 40, 90, 30), "below", { left: 1044, top: 86 }],
    ["below, kept 16 px inside the left edge", box(0, 40, 60, 30), "below", { left: 16, top: 86 }],
    ["exactly 240 px fit below", box(600, 600, 100, 44), "below", { left: 480, top: 660 }],
    ["above when 240 px do not fit below", box(600, 600, 100, 45), "below", { left: 480, bottom: 316 }],
    ["above needs 240 px too: a photo as tall as the window keeps the card inside its top", box(0, 48, 1000, 820), "left", { left: 330, top: 64 }],
    ["no target: centred", null, "left", { left: 530, top: 310 }],
  ])("%s", (_, target, placement, pos) => {
    expect(placeCard(target, placement, win)).toEqual(pos);
  });

  it("without a target the top stays at least 24 px in a low window", () => {
    expect(placeCard(null, "below", { width: 800, height: 300 })).toEqual({ left: 230, top: 24 });
  });
});

describe("spotlight", () => {
  it("the hole is the target grown by 6 px on each side", () => {
    expect(holeOf(box(100, 50, 200, 80))).toEqual(box(94, 44, 212, 92));
  });

  it.each<[string, Box | null, Box | null, boolean]>([
    ["less than half a pixel everywhere", box(10, 10, 100, 100), box(10.49, 9.6, 100.3, 99.55), false],
    ["half a pixel to the left", box(10, 10, 100, 100), box(10.5, 10, 100, 100), true],
    ["half a pixel taller", box(10, 10, 100, 100), box(10, 10, 100, 100.5), true],
    ["the target appears", null, box(0, 0, 1, 1), true],
    ["the target goes", box(0, 0, 1, 1), null, true],
    ["still no target", null, null, false],
  ])("%s", (_, a, b, moved) => {
    expect(movedEnough(a, b)).toBe(moved);
  });
});

describe("the marked point", () => {
  const [w, h] = [4000, 3000];
  it("lies at 44 % / 78.5 % of the photo", () => {
    expect(markedPixel(w, h)).toEqual({ x: 1760, y: 2355 });
  });

  it.each<[string, number, number, boolean]>([
    ["on the point", 1760, 2355, true],
    ["10 % of the width to the right", 2160, 2355, true],
    ["10 % of the width diagonally", 1760 + 282, 2355 + 282, true],
    ["just over 10 % below", 1760, 2756, false],
    ["12 % to the left", 1280, 2355, false],
  ])("%s", (_, x, y, hit) => {
    expect(hitsMarkedPoint({ x, y }, w, h)).toBe(hit);
  });
});

describe("the hole kept inside the window", () => {
  const win = { width: 1280, height: 800 };
  it.each<[string, Box, Box | null]>([
    ["a panel at the right edge, grown past it", { left: 900, top: 50, width: 392, height: 760 }, { left: 900, top: 50, width: 380, height: 750 }],
    ["inside: unchanged", { left: 10, top: 20, width: 100, height: 50 }, { left: 10, top: 20, width: 100, height: 50 }],
    ["past the top left", { left: -6, top: -6, width: 50, height: 40 }, { left: 0, top: 0, width: 44, height: 34 }],
    ["wholly outside: none", { left: 1300, top: 10, width: 20, height: 20 }, null],
  ])("%s", (_, hole, want) => {
    expect(clipToWindow(hole, win)).toEqual(want);
  });
});
