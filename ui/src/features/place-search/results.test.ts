import { describe, expect, it } from "vitest";
import { discoverResults, isAdded, sortResults } from "./results";

const poi = (id: unknown, extra: Record<string, unknown> = {}) => ({ id, name: `P${id}`, lat: 1, lon: 2, categoryId: "parks", ...extra });

describe("POI Search results", () => {
  it("takes each place once, with a position, in a selected category, and orders by relevance then distance", () => {
    const answer = [
      poi("a", { relevance: 0.2, distance_meters: 900 }),
      poi("a", { relevance: 9 }), // a repeat: the first one stands
      poi("b", { distance_meters: 50 }), // no relevance: counts as -1
      poi("c", { relevance: 0.2, distance_meters: 300 }),
      poi("d", { relevance: 0.2 }), // no distance: counts as 99999 m
      poi("e", { lat: "1" }),
      poi("", {}),
      poi("f", { categoryId: undefined, types: ["hospital"] }), // not selected
      poi("g", { categoryId: undefined, types: ["playground"], relevance: -0.5 }),
      poi("h", { relevance: -1, distance_meters: 10 }),
      "junk",
      null,
    ];
    const r = discoverResults(answer, ["parks", "schools"]);
    expect(r.map((x) => x.placeId)).toEqual(["c", "a", "d", "g", "h", "b"]);
    expect(r.find((x) => x.placeId === "g")).toMatchObject({ categoryId: "parks", address: "", distanceMeters: null });
  });

  it("keeps a place without a name with an empty one", () => {
    expect(discoverResults([{ id: 5, lat: 1, lon: 2, types: ["school"] }], ["schools"])).toEqual([
      { placeId: "5", name: "", address: "", lat: 1, lon: 2, categoryId: "schools", distanceMeters: null, rating: null, userRatingCount: null, relevance: null },
    ]);
  });

  it.each([
    ["relevance", ["b", "a", "c", "d"]],
    ["distance", ["c", "a", "b", "d"]],
    ["name", ["a", "b", "c", "d"]],
  ] as const)("sorts the shown list by %s", (by, want) => {
    const base = discoverResults(
      [
        poi("b", { name: "Éclair Park", relevance: 5, distance_meters: 700 }),
        poi("a", { name: "echo reserve", relevance: 1, distance_meters: 200 }),
        poi("c", { name: "Zebra Oval", relevance: 0, distance_meters: 100 }),
        poi("d", { name: "zoo", relevance: -3 }),
      ],
      ["parks"],
    );
    // Names ignore case and accents: "echo" < "Éclair" < "Zebra" < "zoo" (code units would put "Zebra" first).
    expect(sortResults(base, by).map((x) => x.placeId)).toEqual(want);
    expect(base.map((x) => x.placeId)).toEqual(["b", "a", "c", "d"]);
  });

  it.each([
    [{ placeId: "x", lat: 9, lon: 9 }, true],
    [{ placeId: "y", lat: 1, lon: 2 }, false], // another provider id at the same spot is another place
    [{ lat: 1.00009, lon: 1.99991 }, true],
    [{ lat: 1.00011, lon: 2 }, false],
  ])("an enabled place %j marks the result added: %s", (place, want) => {
    expect(isAdded({ placeId: "x", lat: 1, lon: 2 }, [place])).toBe(want);
  });
});
