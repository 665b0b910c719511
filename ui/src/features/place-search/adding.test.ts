import { describe, expect, it } from "vitest";
import { createBulkGuard, discoverCentre, resultsToAdd, splitForAdding } from "./adding";
import type { NearbyResult } from "./results";

const O = { lat: 1, lon: 1 }, A = { lat: 2, lon: 2 }, D = { lat: 3, lon: 3 };

describe("POI Search centre", () => {
  it.each([
    [{ flightData: true, origin: O, anchor: A, drone: D, calibrated: true }, O],
    [{ flightData: false, origin: O, anchor: A, drone: D, calibrated: true }, A],
    [{ flightData: true, origin: null, anchor: null, drone: D, calibrated: true }, D],
    [{ flightData: true, origin: null, anchor: null, drone: D, calibrated: false }, null],
    [{ flightData: false, origin: O, anchor: null, drone: null, calibrated: true }, null],
  ])("%j → %j", (p, want) => {
    expect(discoverCentre(p)).toEqual(want);
  });
});

describe("adding results", () => {
  const r = (placeId: string) => ({ placeId, name: placeId, lat: 0, lon: 0 }) as NearbyResult;
  const results = [r("a"), r("b"), r("c"), r("d")];

  it("adds the ticked results, or every one not yet added", () => {
    expect(resultsToAdd(results, { ticked: new Set(["c", "a"]) }, () => false).map((x) => x.placeId)).toEqual(["a", "c"]);
    expect(resultsToAdd(results, "all", (x) => x.placeId === "b").map((x) => x.placeId)).toEqual(["a", "c", "d"]);
  });

  it("adds places the project has by hand and the rest together", () => {
    const places = [{ id: "p1", placeId: "c" }, { id: "p2" }, { id: "p3", placeId: "a" }, { id: "p4", placeId: "a" }];
    const s = splitForAdding(results, places);
    expect(s.existing.map((e) => [e.result.placeId, e.place.id])).toEqual([["a", "p3"], ["c", "p1"]]);
    expect(s.fresh.map((x) => x.placeId)).toEqual(["b", "d"]);
  });

  it("ignores a second bulk add while one runs", async () => {
    const guard = createBulkGuard();
    let release!: () => void;
    const first = guard.run(() => new Promise<void>((res) => (release = res)));
    expect(guard.running).toBe(true);
    expect(await guard.run(async () => undefined)).toBe(false);
    release();
    expect(await first).toBe(true);
    expect(guard.running).toBe(false);
    await expect(guard.run(() => Promise.reject(new Error("x")))).rejects.toThrow("x");
    expect(guard.running).toBe(false);
  });
});
