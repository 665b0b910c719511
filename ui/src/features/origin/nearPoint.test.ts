import { describe, expect, it } from "vitest";
import { nearPoint } from "./nearPoint";

const at = (lat: number, lon: number) => ({ lat, lon });

describe("nearPoint", () => {
  it.each([
    ["the median of an odd count", [at(-33.1, 151.1), at(-33.3, 151.3), at(-33.2, 151.5)], at(-33.2, 151.3)],
    ["the mean of the middle two for an even count", [at(10, 20), at(10.2, 20.4), at(10.4, 20.2), at(10.6, 20.6)], at(10.3, 20.3)],
    ["photos more than 50 km away are dropped when most are close", [at(-33.87, 151.2), at(-33.871, 151.201), at(-33.872, 151.202), at(-37.8, 144.9)], at(-33.871, 151.201)],
    ["nothing is dropped when no majority is close", [at(-33.87, 151.2), at(-37.8, 144.9)], at(-35.835, 148.05)],
    ["invalid positions are left out", [at(-33.87, 151.2), at(0.2, 0.3), at(Number.NaN, 1), at(95, 10)], at(-33.87, 151.2)],
  ])("%s", (_name, positions, want) => {
    const p = nearPoint(positions)!;
    expect(p.lat).toBeCloseTo(want.lat, 9);
    expect(p.lon).toBeCloseTo(want.lon, 9);
  });

  it("has no point when every position is within a degree of 0° 0°", () => {
    expect(nearPoint([at(0.5, 0.5), at(-0.2, 0.9), null])).toBeNull();
  });
});
