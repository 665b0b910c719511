import { describe, expect, it } from "vitest";
import { autoPoiCentre, categoryReachM, droneDistanceM, searchReachM } from "./autoPoiReach";

const M = 111320;
const drone = { lat: -33.87, lon: 151.2 };
/** A point `m` metres north of the drone. */
const north = (m: number) => ({ lat: drone.lat + m / M, lon: drone.lon });

describe("the Auto POI centre", () => {
  it.each([
    ["the address", { kind: "address", ...north(100), name: "a", address: "b" } as const, "address"],
    ["the shoot's point", { kind: "camera", ...north(100), from: "top" } as const, "shoot"],
    ["the drone for a drone origin", { kind: "drone" } as const, "drone"],
    ["the drone for an address without a point", { kind: "address", lat: 0, lon: 0, name: "a", address: "" } as const, "drone"],
    ["the drone without an origin", null, "drone"],
  ])("%s", (_name, origin, from) => {
    expect(autoPoiCentre(origin, drone)?.from).toBe(from);
  });

  it("cannot run without a point and without a drone position", () => {
    expect(autoPoiCentre({ kind: "drone" }, null)).toBeNull();
  });
});

describe("the search reach", () => {
  it.each([
    ["the drone as centre", null, [], 3500],
    ["a centre 1200 m from the drone", north(1200), [], 5000],
    ["a centre 2500 m away is capped", north(2500), [], 5500],
    ["a centre 100 m away", north(100), [], 4000],
    ["the farthest drone of the folder counts", north(100), [north(-900)], 4500],
  ])("%s", (_name, point, others, want) => {
    const c = point ? autoPoiCentre({ kind: "camera", ...point, from: "crossing" }, drone)! : autoPoiCentre(null, drone)!;
    expect(searchReachM(c, drone, others)).toBe(want);
  });

  it("measures the centre's distance from this photo's drone", () => {
    expect(droneDistanceM(autoPoiCentre({ kind: "camera", ...north(1000), from: "top" }, drone)!, drone)).toBeCloseTo(1000, -1);
    expect(droneDistanceM(autoPoiCentre(null, drone)!, drone)).toBe(0);
  });

  it.each([
    ["parks take the whole reach", "parks", "near", 5500, 5500],
    ["lifestyle stays within its tier", "lifestyle", "near", 5500, 1500],
    ["a wide tier is cut to the reach", "landmarks", "wide", 4000, 4000],
    ["a category without a tier row uses its search radius", "unknown", undefined, 5500, 2500],
  ])("%s", (_name, id, tier, reach, want) => {
    expect(categoryReachM(id, tier, reach)).toBe(want);
  });
});
