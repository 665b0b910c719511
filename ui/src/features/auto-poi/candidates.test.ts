import { describe, expect, it } from "vitest";
import { autoPoiCandidates, autoPoiScore } from "./candidates";

const ALL = ["schools", "shopping", "parks", "lifestyle", "transport", "landmarks"];

describe("candidates from an answer", () => {
  it("drops non-objects, missing or repeated ids and positions that are not finite; keeps a missing name empty", () => {
    const pois = [
      null,
      "x",
      [1],
      { name: "no id", lat: 1, lon: 2 },
      { id: "", lat: 1, lon: 2 },
      { id: "a", lat: 1, lon: 2, types: ["cafe"] },
      { id: "a", lat: 5, lon: 6, name: "repeat" },
      { id: "b", lat: "1", lon: 2 },
      { id: "c", lat: 1, lon: Infinity },
      { id: "d", lat: 1 },
      { id: 42, lat: 3, lon: 4, categoryId: "shopping", rating: 4.5, userRatingCount: "12", relevance: null, address: 7 },
    ];
    expect(autoPoiCandidates(pois, ALL, 1500)).toEqual([
      { id: "a", name: "", address: null, lat: 1, lon: 2, categoryId: "lifestyle", rating: null, userRatingCount: null, relevance: null, popularityRank: null, types: ["cafe"] },
      { id: "42", name: "", address: null, lat: 3, lon: 4, categoryId: "shopping", rating: 4.5, userRatingCount: null, relevance: null, popularityRank: null },
    ]);
  });

  it("takes the answer's category, else the one of its types, and drops categories not asked for", () => {
    const pois = [
      { id: "1", lat: 0, lon: 0, categoryId: "hospitals", types: ["school"] },
      { id: "2", lat: 0, lon: 0, types: ["school"] },
      { id: "3", lat: 0, lon: 0, types: ["lodging"] },
      { id: "4", lat: 0, lon: 0, categoryId: "", types: ["train_station"] },
    ];
    expect(autoPoiCandidates(pois, ["schools", "landmarks", "transport"], 1500).map((c) => [c.id, c.categoryId])).toEqual([
      ["2", "schools"],
      ["3", "landmarks"],
      ["4", "transport"],
    ]);
  });

  // A place the provider files under parks that is really a gym or a café.
  const park = (name: string, types: string[] | undefined, distance: unknown = 800) => ({
    id: "p", name, lat: 0, lon: 0, categoryId: "parks", types, distance_meters: distance,
  });
  it.each([
    ["a gym in a sports complex", park("Fitness First", ["sports_complex", "gym"]), ALL, "lifestyle"],
    ["typed park too: stays a park", park("Fitness First", ["sports_complex", "park"]), ALL, "parks"],
    ["a fast-food chain: stays a park", park("KFC Drive-Thru", ["sports_complex", "restaurant"]), ALL, "parks"],
    ["a park word in the name: passes the park test", park("Fitness Reserve", ["sports_complex", "gym"]), ALL, "parks"],
    ["lifestyle not asked for", park("Fitness First", ["sports_complex", "gym"]), ["parks"], "parks"],
    ["no lifestyle type", park("Fitness First", ["sports_complex", "bowling_alley"]), ALL, "parks"],
    ["beyond the lifestyle reach", park("Fitness First", ["sports_complex", "gym"], 1501), ALL, "parks"],
    ["at the lifestyle reach", park("Fitness First", ["sports_complex", "gym"], 1500), ALL, "lifestyle"],
    ["no distance", park("Fitness First", ["sports_complex", "gym"], null), ALL, "parks"],
    ["a distance that is text", park("Fitness First", ["sports_complex", "gym"], "800"), ALL, "parks"],
    ["no types", park("Fitness First", undefined), ALL, "parks"],
    // A café typed only as such passes the park test (no sports complex), so it stays.
    ["a café without sports_complex", park("Bean There", ["cafe"]), ALL, "parks"],
  ])("park to lifestyle: %s", (_name, entry, requested, want) => {
    expect(autoPoiCandidates([entry], requested, 1500)[0]?.categoryId).toBe(want);
  });
});

describe("score", () => {
  const none = { relevance: null, rating: null, userRatingCount: null, popularityRank: null };
  const rankScore = (r: number) => Math.log(1001) * 3.5 * (1 - r / 20);
  it.each([
    ["relevance wins", { ...none, relevance: 0.3, rating: 5, userRatingCount: 900 }, 0.3],
    ["negative relevance still wins", { ...none, relevance: -2, popularityRank: 0 }, -2],
    ["rank when neither rating nor count", { ...none, popularityRank: 5 }, rankScore(5)],
    ["rank clamped below", { ...none, popularityRank: -4 }, rankScore(0)],
    ["rank clamped above", { ...none, popularityRank: 99 }, 0],
    ["rank ignored with a rating", { ...none, popularityRank: 0, rating: 4 }, 0],
    ["rank ignored with a count", { ...none, popularityRank: 0, userRatingCount: 9 }, Math.log(10) * 3.5],
    ["count and rating", { ...none, rating: 4.2, userRatingCount: 120 }, Math.log(121) * 4.2],
    ["negative count counts as 0", { ...none, rating: 4.2, userRatingCount: -5 }, 0],
    ["nothing at all", none, 0],
  ])("%s", (_name, c, want) => {
    expect(autoPoiScore(c)).toBeCloseTo(want, 12);
  });
});
