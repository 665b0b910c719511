// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import type { ArrangeScene, Box } from "../arrange";
import type { AutoPoiCandidate } from "./candidates";
import { selectAutoPoiPins } from "./choose";
import { choiceOptionsFor, HOUSE_PIN_ID } from "./scene";

const poi = (id: string, x: number, y: number): ProjectedPoi => ({ id, name: `Place ${id}`, x, y, visible: true, distance: 1234, bearing: 0 });

function sceneOf(state: PhotoEditState, style: Partial<typeof LABEL_STYLE_DEFAULTS> = {}): ArrangeScene {
  return {
    imageWidth: 4000,
    imageHeight: 3000,
    state,
    places: [],
    labelStyle: { ...LABEL_STYLE_DEFAULTS, ...style },
    anchorStyle: { mode: "pin", showAddress: true, logoSize: 100 },
    sourceCrop: null,
    units: "metric",
    metricKm: true,
    engine: "webkit",
    measure: (text, font) => text.length * Number(/ ([\d.]+)px/.exec(font)![1]) * 0.55,
    svgMeasure: (text, font) => text.length * Number(/ ([\d.]+)px/.exec(font)![1]) * 0.6,
  };
}

const cand = (id: string, u: number, v: number, extra: Partial<AutoPoiCandidate> = {}): AutoPoiCandidate => ({
  id, name: `Place ${id}`, address: null, lat: 0, lon: 0, categoryId: "shopping", rating: null, userRatingCount: null,
  relevance: 1, popularityRank: null, u, v, visible: true, distanceM: 900, ...extra,
});

const state: PhotoEditState = {
  enabledPoiIds: ["shown", "off"],
  projectedPois: [poi("shown", 2000, 2000), poi("off", 3000, 2000), poi("other", 1000, 2000)],
  poiBaseOffsets: { shown: { x: 10, y: 0 } },
};
state.projectedPois![1]!.visible = false;

describe("choice options from the photo", () => {
  const extra = { horizonV: 900, housePin: { u: 1500, v: 2500 }, distanceText: () => "1.2km", travelTimesShown: false };

  it("reserves the house pin and the shown pins at their dots, and blocks what they draw", () => {
    const o = choiceOptionsFor(sceneOf(state), extra);
    expect(o.reserved).toEqual([{ id: HOUSE_PIN_ID, u: 1500, v: 2500 }, { id: "shown", u: 2010, v: 2000 }]);
    const kinds = o.blocked!.map((a) => a.kind);
    expect(kinds).toContain("label");
    expect(kinds).toContain("dot");
    expect([o.arrange, o.imageWidth, o.imageHeight, o.horizonV]).toEqual([true, 4000, 3000, 900]);
    expect(o.dotRect).not.toBeNull();
    expect(choiceOptionsFor(sceneOf(state, { showBaseDots: false }), extra).dotRect).toBeNull();
  });

  it("measures labels with the display name, the distance and room for travel times", () => {
    const plain = choiceOptionsFor(sceneOf(state), extra).labelBox!;
    const travel = choiceOptionsFor(sceneOf(state), { ...extra, travelTimesShown: true }).labelBox!;
    const noDistance = choiceOptionsFor(sceneOf(state, { showDistance: false }), { ...extra, travelTimesShown: true }).labelBox!;
    const c = cand("x", 0, 0, { name: "Mall" });
    expect(travel(c)!.width).toBeGreaterThan(plain(c)!.width);
    expect(noDistance(c)!.height).toBeLessThan(plain(c)!.height);
    // A starred place shows its own name; a found one its provider's.
    const starred = { ...c, starred: 1 as const, customName: "Our favourite shopping centre" };
    expect(plain(starred)!.width).toBeGreaterThan(plain(c)!.width);
    expect(plain({ ...c, customName: "Our favourite shopping centre" })!.width).toBe(plain(c)!.width);
  });

  it("places a new pin's label clear of the labels already drawn", () => {
    const o = choiceOptionsFor(sceneOf(state), extra);
    const pins = selectAutoPoiPins([cand("new", 2300, 2010)], { ...o, maxPins: 1 + o.reserved!.length });
    expect(pins.map((p) => p.id)).toEqual(["new"]);
    const size = o.labelBox!(cand("new", 0, 0))!;
    const p = pins[0]!;
    const x = 2300 + p.labelDx, y = 2010 + (p.labelDy ?? 0);
    const box: Box = [x - size.width / 2, y - size.height, x + size.width / 2, y];
    for (const a of o.blocked!.filter((b) => b.kind === "label")) {
      const r = a.rect;
      expect(box[0] < r[2] && r[0] < box[2] && box[1] < r[3] && r[1] < box[3]).toBe(false);
    }
  });
});
