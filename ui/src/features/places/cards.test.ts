import { describe, expect, it } from "vitest";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { ProjectPlace } from "../../state/project";
import { cardTags, chipCounts, orderedCards, placeCards } from "./cards";

const place = (id: string, categoryId?: string): ProjectPlace => ({
  id, name: id, lat: 1, lon: Number(id.charCodeAt(0)), address: "", ...(categoryId ? { categoryId } : {}),
});
const seen = (id: string, distance: number, visible = true): ProjectedPoi => ({ id, name: id, x: 1, y: 1, visible, distance, bearing: 123.5 });

// A photo with seven places, each in one of the situations the tab tells apart:
//   a  in reach, shown                  e  lifestyle place 1600 m away (out of reach), shown
//   b  in reach, hidden, starred        f  behind the camera (projection not visible)
//   c  in reach, shown, starred         g  in reach, hidden, label moved
//   d  not projected at all
const places = ["a", "b", "c", "d", "e", "f", "g"].map((id) => place(id, id === "e" ? "lifestyle" : undefined));
const state: PhotoEditState = {
  enabledPoiIds: ["a", "c", "e", "d"],
  projectedPois: [seen("a", 500), seen("b", 9000), seen("c", 10000), seen("e", 1600), seen("f", 100, false), seen("g", 20)],
  poiOffsets: { g: { x: 5, y: 5 } },
  poiBaseOffsets: { e: { x: 1, y: 0 } },
};
const starred = new Set([places[1]!, places[2]!, places[3]!].map((p) => `ll:${p.lat.toFixed(5)},${p.lon.toFixed(5)}`));
const cards = placeCards(places, state, starred, {});

describe("the tab's chips and cards", () => {
  it("counts each chip", () => {
    expect(chipCounts(cards)).toEqual({ all: 7, "on-frame": 4, "off-frame": 3, adjusted: 2 });
  });

  it.each([
    ["all", ["c", "a", "b", "g", "d", "e", "f"]],
    ["on-frame", ["c", "a", "b", "g"]],
    ["off-frame", ["d", "e", "f"]],
    ["adjusted", ["g", "e"]],
  ] as const)("orders %s", (chip, ids) => {
    expect(orderedCards(cards, chip).map((c) => c.place.id)).toEqual(ids);
  });

  const tags = (id: string, distanceText: string | null = "500m", hasPose = true) =>
    cardTags(cards.find((c) => c.place.id === id)!, { hasPose, units: "metric", distanceText }).map((t) => t.text);
  it.each([
    ["a", "500m", ["Visible: 500m • 124°"]],
    ["a", null, ["Visible • 124°"]],
    ["b", "500m", ["Disabled in this image"]],
    ["d", "500m", ["Not in frame"]],
    ["e", "500m", ["Too far: 1.6km", "Adjusted"]],
    ["f", "500m", ["Not in frame"]],
    ["g", "500m", ["Adjusted", "Disabled in this image"]],
  ])("tags of %s (distance text %j)", (id, text, expected) => expect(tags(id, text)).toEqual(expected));

  it("says nothing about the frame for a photo without a pose", () => expect(tags("d", null, false)).toEqual([]));

  it("knows which cards can have their position reset", () => {
    expect(cards.filter((c) => c.hasOffsets).map((c) => c.place.id)).toEqual(["e", "g"]);
  });
});
