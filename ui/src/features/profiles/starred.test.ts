import { describe, expect, it } from "vitest";
import type { Favorite } from "../../state/favorites";
import { initialTicks, starredNote, starredRows } from "./starred";

const fav = (key: string, over: Partial<Favorite> = {}): Favorite => ({ key, name: key, lat: 0, lon: 0, address: "", addedAt: 1, ...over });

describe("starred places near the shoot", () => {
  it("near means shown in the photo and within 2500 m, landmarks within their search radius", () => {
    const rows = starredRows(
      [fav("a"), fav("b"), fav("c", { categoryId: "landmarks", customName: "Tower" }), fav("d", { categoryId: "landmarks" }), fav("e")],
      new Map([["a", 2500], ["b", 2501], ["c", 20000], ["d", 35001]]),
      "metric",
    );
    expect(rows.map((r) => [r.key, r.name, r.distanceText, r.near])).toEqual([
      ["a", "a", "2.5km", true],
      ["b", "b", "2.5km", false],
      ["c", "Tower", "20.0km", true],
      ["d", "d", "35.0km", false],
      ["e", "e", null, false],
    ]);
  });

  it("the note states the reach in the user's units", () => {
    expect(starredNote("metric")).toBe("Starred places count within 2.5km (landmarks: their own range).");
    expect(starredNote("imperial")).toBe("Starred places count within 1.6mi (landmarks: their own range).");
  });

  it.each<[string, string[] | undefined, string[], string[], boolean]>([
    ["near ones only", undefined, [], ["n"], false],
    ["a stored far one shows all", ["f"], [], ["n", "f"], true],
    ["one switched on in a photo", undefined, ["f"], ["n", "f"], true],
  ])("ticks at opening: %s", (_n, stored, enabled, ticked, all) => {
    const rows = [
      { key: "n", name: "n", distanceText: "1m", near: true },
      { key: "f", name: "f", distanceText: null, near: false },
    ];
    const r = initialTicks(rows, stored, new Set(enabled));
    expect([[...r.ticked], r.showAll]).toEqual([ticked, all]);
  });
});
