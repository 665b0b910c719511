import { describe, expect, it } from "vitest";
import { flatDistance, haversineKm } from "../camera";
import { estimateShootOrigin, groundPoint } from "./estimate";
import type { Shot } from "./shot";

const HOUSE = { lat: -33.8688, lon: 151.2093 };
const M = 111320;

/** A shot `r` metres from `target` on bearing `b` (degrees), looking back at it. */
function around(target: { lat: number; lon: number }, r: number, b: number, over: Partial<Shot> = {}): Shot {
  const rad = (b * Math.PI) / 180;
  const lat = target.lat + (Math.cos(rad) * r) / M;
  const lon = target.lon + (Math.sin(rad) * r) / (M * Math.cos((target.lat * Math.PI) / 180));
  return { lat, lon, yawDeg: (b + 180) % 360, pitchDeg: -30, altitude: 60, ...over };
}

const metresFrom = (p: { lat: number; lon: number }, q: { lat: number; lon: number }) =>
  haversineKm(p.lat, p.lon, q.lat, q.lon) * 1000;

describe("estimateShootOrigin: the crossing", () => {
  it("finds the point an orbit looks at", () => {
    const shots = [0, 120, 240].map((b) => around(HOUSE, 150, b));
    const e = estimateShootOrigin(shots);
    expect(e).toMatchObject({ kind: "one", from: "crossing", shotsUsed: 3, shotsTotal: 3 });
    if (e.kind !== "one") throw new Error("no answer");
    expect(metresFrom(e, HOUSE)).toBeLessThan(0.5);
    if (e.from === "crossing") expect(e.maxMissM).toBeLessThan(0.5);
  });

  it("drops the shot that looks elsewhere and solves with the rest", () => {
    const good = [0, 90, 180, 270].map((b) => around(HOUSE, 200, b));
    const stray = { ...around(HOUSE, 200, 45), yawDeg: 45 + 180 + 70 };
    const e = estimateShootOrigin([stray, ...good]);
    expect(e).toMatchObject({ kind: "one", from: "crossing", shotsUsed: 4, shotsTotal: 5 });
    if (e.kind === "one") expect(metresFrom(e, HOUSE)).toBeLessThan(0.5);
  });

  // A pinwheel: three shots around the house, each moved sideways by `miss` metres in the same
  // turning sense, so by symmetry the crossing stays on the house and every line misses it by `miss`.
  const pinwheel = (r: number, miss: number) =>
    [0, 120, 240].map((b) => {
      const s = around(HOUSE, r, b);
      const side = ((b + 90) * Math.PI) / 180;
      return {
        ...s,
        lat: s.lat + (Math.cos(side) * miss) / M,
        lon: s.lon + (Math.sin(side) * miss) / (M * Math.cos((HOUSE.lat * Math.PI) / 180)),
      };
    });

  it.each([
    ["every along inside 30..800 m", 150, 0, true],
    ["along just under 30 m", 29, 0, false],
    ["along just over 30 m", 31, 0, true],
    ["along just under 800 m", 790, 0, true],
    ["a miss of 99 m is tolerated", 300, 99, true],
    ["a miss of 101 m is not", 300, 101, false],
  ])("%s", (_name, r, miss, crosses) => {
    const e = estimateShootOrigin(pinwheel(r, miss), 2000);
    if (!crosses) return expect(e).toEqual({ kind: "none", reason: "no-crossing" });
    expect(e).toMatchObject({ kind: "one", from: "crossing", shotsUsed: 3 });
    if (e.kind === "one" && e.from === "crossing") {
      expect(metresFrom(e, HOUSE)).toBeLessThan(1);
      expect(e.maxMissM).toBeCloseTo(miss, 0);
    }
  });

  it("drops a shot whose along is out of range before the one with the largest miss", () => {
    // Four clean lines plus one from 900 m away that passes through the house exactly.
    const shots = [...[0, 90, 180, 270].map((b) => around(HOUSE, 200, b)), around(HOUSE, 900, 45)];
    expect(estimateShootOrigin(shots, 2000)).toMatchObject({ kind: "one", shotsUsed: 4, shotsTotal: 5 });
  });

  it.each([
    ["three photos at one spot looking three ways cross nowhere in front of them", [0, 90, 225].map((y) => ({ ...HOUSE, yawDeg: y, pitchDeg: -30, altitude: 60 }))],
    ["two shots are not enough", [0, 90].map((b) => around(HOUSE, 150, b))],
    ["lines within 15° of each other", [0, 5, 10].map((b) => around(HOUSE, 150, b, { yawDeg: 180 }))],
    ["parallel lines have no solution", [0, 1, 2].map((i) => ({ lat: HOUSE.lat, lon: HOUSE.lon + i * 0.001, yawDeg: 0, pitchDeg: -30, altitude: 60 }))],
  ])("no crossing: %s", (_name, shots) => {
    expect(estimateShootOrigin(shots)).toEqual({ kind: "none", reason: "no-crossing" });
  });
});

describe("estimateShootOrigin: centre, spread and top-down shots", () => {
  it("answers the spread when a photo lies farther than the limit from the middle", () => {
    const orbit = [0, 120, 240].map((b) => around(HOUSE, 150, b));
    const far = around(HOUSE, 1200, 90);
    const e = estimateShootOrigin([...orbit, far]);
    expect(e.kind).toBe("spread");
    if (e.kind === "spread") expect(e.spreadM).toBeGreaterThan(1000);
    // The same shots with a wider limit cross again.
    expect(estimateShootOrigin([...orbit, far], 2000).kind).toBe("one");
  });

  it("uses only the top-down shots when there are some", () => {
    const oblique = [0, 120, 240].map((b) => around(HOUSE, 150, b));
    const above = { lat: HOUSE.lat + 10 / M, lon: HOUSE.lon, yawDeg: 0, pitchDeg: -85, altitude: 60 };
    const e = estimateShootOrigin([...oblique, above]);
    expect(e).toMatchObject({ kind: "one", from: "top", topShots: 1 });
    if (e.kind === "one") expect(metresFrom(e, groundPoint(above))).toBeLessThan(1e-6);
  });

  it.each([
    ["no shots", []],
    ["only shots without a valid position or angles", [
      { lat: 0.2, lon: 0.3, yawDeg: 0, pitchDeg: -30, altitude: 60 },
      { ...HOUSE, yawDeg: Number.NaN, pitchDeg: -30, altitude: 60 },
      { ...HOUSE, yawDeg: 10, pitchDeg: Number.POSITIVE_INFINITY, altitude: 60 },
    ]],
  ])("none: %s", (_name, shots) => {
    expect(estimateShootOrigin(shots as Shot[])).toEqual({ kind: "none", reason: "no-shots" });
  });
});

describe("groundPoint", () => {
  const from = { ...HOUSE, yawDeg: 90, pitchDeg: -30, altitude: 60 };
  it.each([
    ["meets the ground in front", from, 60 / Math.tan(Math.PI / 6)],
    ["looking nearly level goes 400 m out", { ...from, pitchDeg: -1 }, 400],
    ["a far ground point is pulled back to 400 m", { ...from, pitchDeg: -5, altitude: 100 }, 400],
    ["no height above the ground goes 400 m out", { ...from, altitude: 0 }, 400],
    ["straight down stays below the drone", { ...from, pitchDeg: -90 }, 0],
  ])("%s", (_name, shot, metres) => {
    const p = groundPoint(shot);
    expect(flatDistance(shot.lat, shot.lon, p.lat, p.lon)).toBeCloseTo(metres, -0.3);
    if (metres > 0) expect(p.lat).toBeCloseTo(shot.lat, 9); // due east
  });

  it("keeps the longitude within -180..180 across the date line", () => {
    const p = groundPoint({ lat: 10, lon: 179.999, yawDeg: 90, pitchDeg: -1, altitude: 60 });
    expect(p.lon).toBeLessThan(-179.99);
  });
});
