// The pin choice on a 1000 × 600 photo whose horizon is row 200, so the
// eligible band is u 40..960 and v 207.2..570; dots must stay 70 px apart
// across or 21 px apart down.
import { describe, expect, it } from "vitest";
import type { Box, PlaceArea } from "../arrange";
import type { AutoPoiCandidate } from "./candidates";
import { leftOutCounts, pinsWanted, selectAutoPoiPins, type LabelSize, type PinChoiceOptions } from "./choose";

const W = 1000, H = 600;
const base: PinChoiceOptions = { imageWidth: W, imageHeight: H, horizonV: 200 };

function cand(id: string, u: number, v: number, extra: Partial<AutoPoiCandidate> = {}): AutoPoiCandidate {
  return {
    id, name: id, address: null, lat: 0, lon: 0, categoryId: "shopping",
    rating: null, userRatingCount: null, relevance: 1, popularityRank: null,
    u, v, visible: true, distanceM: 1000, ...extra,
  };
}
const starred = (id: string, u: number, v: number, rank: 0 | 1, extra: Partial<AutoPoiCandidate> = {}) =>
  cand(id, u, v, { starred: rank, categoryId: "schools", name: "", ...extra });
/** n candidates far apart in a row, `extra` on each. */
const row = (prefix: string, n: number, v: number, extra: Partial<AutoPoiCandidate> = {}) =>
  Array.from({ length: n }, (_, i) => cand(`${prefix}${i}`, 80 + i * 100, v, { relevance: 10 - i, ...extra }));

const ids = (cs: AutoPoiCandidate[], o: Partial<PinChoiceOptions> = {}) => selectAutoPoiPins(cs, { ...base, ...o }).map((p) => p.id);

describe("pins wanted", () => {
  it.each([
    [undefined, 0, 6], [NaN, 0, 6], [Infinity, 0, 6], [2, 0, 3], [3.4, 0, 3], [5.5, 0, 6], [9.6, 0, 8],
    [6, 4, 2], [6, 8, 0], [3, 5, 0], [8, 3, 5],
  ])("asked %s with %d reserved: %d", (asked, reserved, want) => {
    expect(pinsWanted(asked, reserved)).toBe(want);
  });
});

describe("eligibility and order (dots only)", () => {
  const far = { distanceM: 3600 };
  it.each<[string, AutoPoiCandidate[], Partial<PinChoiceOptions>, string[]]>([
    ["3600 m is beyond the default 3500 m", [cand("far", 300, 400, far), cand("ok", 600, 400, { distanceM: 3500, relevance: 0 })], {}, ["ok"]],
    ["3600 m is within a wider maximum", [cand("far", 300, 400, far)], { maxDistanceM: 4000 }, ["far"]],
    ["a starred place before a much better found one, profile places first",
      [cand("found", 100, 300, { relevance: 99 }), starred("mine", 700, 300, 1, { distanceM: 10 }), starred("profile", 400, 300, 0, { distanceM: 2000 })], {},
      ["profile", "mine", "found"]],
    ["starred ties by distance, then id",
      [starred("b", 100, 300, 1), starred("a", 300, 300, 1), starred("c", 500, 300, 1, { distanceM: 900 })], {}, ["c", "a", "b"]],
    ["u at 3.5 % or 96.5 % of the width is out, 4.5 % and 95.5 % are in",
      [cand("l", 35, 300), cand("r", 965, 300), cand("l2", 45, 400), cand("r2", 955, 400)], {}, ["l2", "r2"]],
    ["v must be 1.2 % of the height below the horizon and above 95 %",
      [cand("high", 300, 206.5), cand("low", 500, 575), cand("h2", 100, 208), cand("l2", 700, 565)], {}, ["h2", "l2"]],
    ["a tilted horizon is taken at the candidate's column",
      [cand("left", 100, 205), cand("mid", 500, 205)], { horizonV: (u: number) => 100 + u * 0.2 }, ["left"]],
    ["no horizon, no pin", [cand("x", 300, 400)], { horizonV: () => NaN }, []],
    ["not visible, or a position or distance that is not finite",
      [cand("hidden", 100, 300, { visible: false }), cand("nan", NaN, 300), cand("nod", 500, 300, { distanceM: NaN }), cand("ok", 700, 300)], {}, ["ok"]],
    ["a found school needs a school word; a starred one does not",
      [cand("Shed", 100, 300, { categoryId: "schools", name: "Kids Shed" }), cand("Hill High", 400, 300, { categoryId: "schools", name: "Hill High" }), starred("fav", 700, 300, 1, { name: "Kids Shed" })], {},
      ["fav", "Hill High"]],
    ["dots 6 % across and 3 % down: only the better one",
      [cand("worse", 560, 418, { relevance: 1 }), cand("better", 500, 400, { relevance: 2 })], {}, ["better"]],
    ["dots 6.9 % across and 3.4 % down: still too close",
      [cand("worse", 569, 420.4, { relevance: 1 }), cand("better", 500, 400, { relevance: 2 })], {}, ["better"]],
    ["dots 8 % across, or 4 % down, are both pinned",
      [cand("a", 500, 400, { relevance: 3 }), cand("b", 580, 400, { relevance: 2 }), cand("c", 500, 424, { relevance: 1 })], {}, ["a", "b", "c"]],
    ["equal scores go by distance, then by id",
      [cand("b", 100, 300, { distanceM: 500 }), cand("a", 300, 300, { distanceM: 500 }), cand("c", 500, 300, { distanceM: 400 })], {}, ["c", "a", "b"]],
    ["schools (3) and parks (1), the best school above the park: school, park, school, school",
      [
        cand("s1", 100, 300, { categoryId: "schools", name: "One School", relevance: 9 }),
        cand("s2", 300, 300, { categoryId: "schools", name: "Two School", relevance: 5 }),
        cand("s3", 500, 300, { categoryId: "schools", name: "Three School", relevance: 4 }),
        cand("p1", 700, 300, { categoryId: "parks", name: "Bay Park", relevance: 8 }),
      ], { maxPins: 4 }, ["s1", "p1", "s2", "s3"]],
    ["categories go by their best candidates, then by id",
      [cand("shop", 100, 300, { relevance: 5 }), cand("land", 300, 300, { categoryId: "landmarks", relevance: 9 }), cand("tr", 500, 300, { categoryId: "transport", relevance: 5 })], {},
      ["land", "shop", "tr"]],
    ["a category passed over keeps its turn with its next candidate",
      [starred("fav", 500, 400, 1), cand("near", 510, 405, { relevance: 9 }), cand("next", 800, 300, { relevance: 1 }), cand("land", 100, 300, { categoryId: "landmarks", relevance: 5 })], { maxPins: 3 },
      ["fav", "next", "land"]],
    ["the pins stop at the count asked for", row("r", 9, 300), { maxPins: 4 }, ["r0", "r1", "r2", "r3"]],
    // A run asks for its count plus the pins already shown.
    ["with the count 6, a house pin and 3 shown pins, 4 more at most (8 in all)", row("r", 9, 300),
      { maxPins: 6 + 4, reserved: [{ id: "house", u: 500, v: 560 }, { id: "x", u: 100, v: 560 }, { id: "y", u: 300, v: 560 }, { id: "z", u: 700, v: 560 }] },
      ["r0", "r1", "r2", "r3"]],
    ["8 shown: none", row("r", 9, 300), { maxPins: 3 + 8, reserved: Array.from({ length: 8 }, (_, i) => ({ id: `s${i}`, u: 60 + i * 110, v: 560 })) }, []],
    ["a reserved dot keeps candidates away; a reserved place is not pinned again",
      [cand("close", 520, 410), cand("held", 100, 300), cand("ok", 800, 300)], { reserved: [{ id: "held", u: 500, v: 400 }] }, ["ok"]],
  ])("%s", (_name, cs, o, want) => {
    expect(ids(cs, o)).toEqual(want);
  });
});

describe("labels without the free-place search", () => {
  const size = (width: number, height = 30): (() => LabelSize) => () => ({ width, height });
  it.each<[string, AutoPoiCandidate[], Partial<PinChoiceOptions>, string[]]>([
    ["boxes 8 px apart (4 px margin each) both stand", [cand("a", 400, 300, { relevance: 2 }), cand("b", 500, 300)], { labelBox: size(92) }, ["a", "b"]],
    ["boxes closer than both margins: the better one", [cand("a", 400, 300, { relevance: 2 }), cand("b", 500, 300)], { labelBox: size(93) }, ["a"]],
    ["a box as wide as the frame less its margins still fits", [cand("a", 500, 300)], { labelBox: size(992) }, ["a"]],
    ["a box wider does not", [cand("a", 500, 300)], { labelBox: size(993) }, []],
    ["a box taller than its dot's height does not", [cand("a", 500, 300), cand("b", 100, 400)], { labelBox: size(50, 350) }, ["b"]],
    ["a reserved pin's label is in the way", [cand("a", 500, 300)], { labelBox: size(80), reserved: [{ id: "r", u: 420, v: 330, labelWidth: 80, labelHeight: 40 }] }, []],
    ["a reserved pin without a size takes only its dot", [cand("a", 500, 300)], { labelBox: size(80), reserved: [{ id: "r", u: 420, v: 330 }] }, ["a"]],
  ])("%s", (_name, cs, o, want) => {
    expect(ids(cs, o)).toEqual(want);
  });

  it("pushes a label inside the frame and says by how much", () => {
    const pins = selectAutoPoiPins([cand("l", 45, 300), cand("r", 950, 300)], { ...base, labelBox: size(100) });
    expect(pins.map((p) => [p.id, p.labelDx, p.labelDy])).toEqual([
      ["l", 9, undefined], // left edge at -5, pushed to the 4 px margin
      ["r", -4, undefined],
    ]);
  });

  it("a reserved label pushed inside the frame blocks what its push covers", () => {
    // The reserved label at u 20 would span -30..70; pushed, it spans 4..104, and with both margins
    // it keeps a label off up to 112: one at u 150 (100..200) is in the way, one at u 165 is not.
    const o = { ...base, labelBox: size(100), reserved: [{ id: "r", u: 20, v: 560, labelWidth: 100, labelHeight: 30 }] };
    expect(ids([cand("a", 150, 555)], o)).toEqual([]);
    expect(ids([cand("a", 165, 555)], o)).toEqual(["a"]);
  });
});

describe("left out", () => {
  const counts = (cs: AutoPoiCandidate[], o: Partial<PinChoiceOptions>) => {
    const opts = { ...base, ...o };
    return leftOutCounts(cs, opts, selectAutoPoiPins(cs, opts));
  };
  it.each<[string, AutoPoiCandidate[], Partial<PinChoiceOptions>, { cover: number; notFit: number }]>([
    ["nothing left out", row("r", 3, 300), { labelBox: () => ({ width: 50, height: 20 }) }, { cover: 0, notFit: 0 }],
    ["labels that would cover each other", row("r", 4, 300), { labelBox: () => ({ width: 150, height: 20 }), maxPins: 3 }, { cover: 1, notFit: 0 }],
    ["a label too tall for its dot", [cand("a", 200, 300), cand("tall", 600, 250)], { labelBox: (c) => ({ width: 60, height: c.id === "tall" ? 260 : 20 }) }, { cover: 0, notFit: 1 }],
    ["both kinds",
      [cand("a", 200, 300, { relevance: 3 }), cand("b", 300, 300, { relevance: 2 }), cand("tall", 700, 250)],
      { labelBox: (c) => ({ width: 150, height: c.id === "tall" ? 260 : 20 }) }, { cover: 1, notFit: 1 }],
    ["no more than the pins wanted", row("r", 8, 300), { labelBox: () => ({ width: 900, height: 20 }), maxPins: 3 }, { cover: 2, notFit: 0 }],
    ["places too close even as dots are not counted", [cand("a", 500, 300, { relevance: 2 }), cand("b", 520, 305)], { labelBox: () => ({ width: 40, height: 20 }) }, { cover: 0, notFit: 0 }],
  ])("%s", (_name, cs, o, want) => {
    expect(counts(cs, o)).toEqual(want);
  });
});

describe("labels with the free-place search", () => {
  const dotRect: Box = [-4, -4, 4, 4];
  const arrange = (labelBox: (c: AutoPoiCandidate) => LabelSize, extra: Partial<PinChoiceOptions> = {}): PinChoiceOptions => ({
    ...base, arrange: true, lineWidth: 2, dotRect, labelBox, ...extra,
  });
  const rects = (pins: ReturnType<typeof selectAutoPoiPins>, cs: AutoPoiCandidate[], size: LabelSize): Box[] =>
    pins.map((p) => {
      const c = cs.find((x) => x.id === p.id)!;
      const x = c.u! + p.labelDx, y = c.v! + (p.labelDy ?? 0);
      return [x - size.width / 2, y - size.height, x + size.width / 2, y];
    });
  const overlap = (a: Box, b: Box) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

  it("finds room for labels that would collide centred, and none of them overlap", () => {
    const size = { width: 160, height: 30 };
    const cs = [cand("a", 450, 400, { relevance: 3 }), cand("b", 530, 400, { relevance: 2 }), cand("c", 610, 400)];
    const pins = selectAutoPoiPins(cs, arrange(() => size));
    expect(pins.map((p) => p.id)).toEqual(["a", "b", "c"]);
    expect(pins.some((p) => p.labelDy !== undefined)).toBe(true);
    const boxes = rects(pins, cs, size);
    for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) expect(overlap(boxes[i]!, boxes[j]!)).toBe(false);
    // Without the search only the first fits.
    expect(ids(cs, { labelBox: () => size })).toEqual(["a"]);
  });

  it("moves an earlier label off a new dot it covers, all or nothing", () => {
    const size = { width: 200, height: 40 };
    // b's dot (560, 370) lies under a's centred label (353..553 × 360..400, with the margin) yet is far
    // enough from a's dot.
    const cs = [cand("a", 453, 400, { relevance: 2 }), cand("b", 560, 370)];
    const pins = selectAutoPoiPins(cs, arrange(() => size));
    expect(pins.map((p) => p.id)).toEqual(["a", "b"]);
    const aBox = rects(pins, cs, size)[0]!;
    expect(aBox[0] > 564 || aBox[2] < 556 || aBox[1] > 374 || aBox[3] < 366).toBe(true);

    // Under a fixed label as well, the new dot is not placed and a stays where it was.
    const blocked: PlaceArea[] = [{ kind: "label", rect: [567, 340, 640, 372] }];
    const held = selectAutoPoiPins(cs, arrange(() => size, { blocked }));
    expect(held.map((p) => [p.id, p.labelDx, p.labelDy])).toEqual([["a", 0, undefined]]);
  });

  it("a label that cannot stand anywhere in the frame makes its place ineligible", () => {
    expect(ids([cand("a", 500, 300)], arrange(() => ({ width: 995, height: 30 })))).toEqual([]);
    expect(ids([cand("a", 500, 300)], arrange(() => ({ width: 500, height: 30 })))).toEqual(["a"]);
  });

  it("keeps clear of blocked areas", () => {
    const size = { width: 100, height: 30 };
    const blocked: PlaceArea[] = [{ kind: "marker", rect: [440, 250, 560, 300] }];
    const pins = selectAutoPoiPins([cand("a", 500, 300)], arrange(() => size, { blocked }));
    expect(pins).toHaveLength(1);
    const box = rects(pins, [cand("a", 500, 300)], size)[0]!;
    expect(overlap(box, blocked[0]!.rect)).toBe(false);
  });
});
