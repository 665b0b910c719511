// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  anchorOffsets,
  deriveCamera,
  legacyPitchOffset,
  legacyYawOffset,
  pointsOffsets,
  projectPoint,
  solvePoseFromAnchor,
  solvePoseFromPoints,
  unprojectPoint,
  wrapAngle,
  type CameraDescription,
  type ImagePlace,
  type LatLon,
  type Logger,
} from ".";
import { describeCamera } from "./fixtures";

const truthOf = (over: Partial<CameraDescription> = {}): CameraDescription =>
  describeCamera({ lat: -33.86, lon: 151.21, altitudeRel: 95, gimbalYaw: 215, gimbalPitch: -38, ...over });

const cropped = { cropLeft: 0.1, cropTop: 0.05, cropRight: 0.8, cropBottom: 0.9, cropAngle: 12.5 };

/** The ground point the true camera sees at (u, v). */
function seen(truth: CameraDescription, u: number, v: number): ImagePlace {
  const g = unprojectPoint(deriveCamera(truth)!, u, v);
  if (typeof g !== "object") throw new Error(`no ground at ${u},${v}: ${g}`);
  return { u, v, lat: g.lat, lon: g.lon };
}

const turned = (t: CameraDescription, dyaw: number, dpitch: number): CameraDescription => ({
  ...t,
  gimbalYaw: t.gimbalYaw! + dyaw,
  gimbalPitch: t.gimbalPitch! + dpitch,
});

// The solve stops once the ray lies within 1e-7 rad of the anchor (6e-6°),
// so it recovers a pose to a few millionths of a degree.
const POSE_TOL = 1e-5;

describe("solvePoseFromAnchor", () => {
  it.each([
    ["small turn", truthOf(), 1200, 1800, -7, 3],
    ["cropped and turned frame", truthOf(cropped), 2100, 2000, 10, -5],
    ["across north", truthOf({ gimbalYaw: 4 }), 3400, 2200, -11, 6],
    ["steep", truthOf({ gimbalPitch: -70 }), 2900, 900, 8, -4],
  ])("recovers a camera turned by a known yaw and pitch: %s", (_, truth, u, v, dyaw, dpitch) => {
    const anchor = seen(truth, u, v);
    const reading = deriveCamera(turned(truth, dyaw, dpitch))!;
    const pose = solvePoseFromAnchor(reading, anchor)!;
    expect(pose).not.toBeNull();
    expect(Math.abs(wrapAngle(pose.yawDeg - truth.gimbalYaw!))).toBeLessThan(POSE_TOL);
    expect(Math.abs(pose.pitchDeg - truth.gimbalPitch!)).toBeLessThan(POSE_TOL);
  });

  it("refuses a pose beyond its limits unless the second heading vouches for it", () => {
    const truth = truthOf();
    const anchor = seen(truth, 1500, 2000);
    const cases: [number, number, object, boolean][] = [
      [-13, 0, {}, false],
      [-11, 0, {}, true],
      [0, 9, {}, false],
      [0, 7, {}, true],
      [-25, 0, { maxYawCorrectionDeg: 24 }, false],
      [-25, 0, { maxYawCorrectionDeg: 26 }, true],
      [-13, 0, { altYawRefDeg: truth.gimbalYaw! + 5 }, true],
      [-13, 0, { altYawRefDeg: truth.gimbalYaw! + 15 }, false],
      [-13, 0, { reference: { yawDeg: truth.gimbalYaw!, pitchDeg: truth.gimbalPitch! } }, true],
      [0, 12, { maxPitchCorrectionDeg: 13 }, true],
    ];
    for (const [dyaw, dpitch, limits, solved] of cases) {
      const pose = solvePoseFromAnchor(deriveCamera(turned(truth, dyaw, dpitch))!, anchor, limits);
      expect([dyaw, dpitch, limits, pose !== null]).toEqual([dyaw, dpitch, limits, solved]);
      if (pose) expect(Math.abs(pose.pitchDeg - truth.gimbalPitch!)).toBeLessThan(POSE_TOL);
    }
  });

  it("gives the camera's own pose for an anchor straight ahead at the principal point", () => {
    for (const t of [truthOf(), truthOf(cropped)]) {
      const cam = deriveCamera(t)!;
      const pose = solvePoseFromAnchor(cam, seen(t, cam.cx, cam.cy))!;
      expect(Math.abs(wrapAngle(pose.yawDeg - cam.yawDeg))).toBeLessThan(1e-9);
      expect(Math.abs(pose.pitchDeg - cam.pitchDeg)).toBeLessThan(1e-9);
    }
  });

  it("refuses an anchor within a metre and a pixel that is not a number", () => {
    const low = deriveCamera(truthOf({ altitudeRel: 0.5, gimbalPitch: -90 }))!;
    expect(solvePoseFromAnchor(low, { u: 2000, v: 1500, lat: -33.86, lon: 151.21 })).toBeNull();
    const t = truthOf();
    const a = seen(t, 2000, 2000);
    expect(solvePoseFromAnchor(deriveCamera(t)!, { ...a, u: NaN })).toBeNull();
  });

  // One anchor fits two poses exactly (the pitch has a mirror root). Looking
  // straight down from 100 m at a point 33 m away, the true pose (6°, -92°)
  // and its mirror (-42.4°, -76.6°) both lie within 45°/30° of the reading.
  it("refuses when the anchor's second fitting pose lies within reach too", () => {
    const truth = truthOf({ lat: 0, lon: 0, altitudeRel: 100, gimbalYaw: 6, gimbalPitch: -92 });
    const anchor = seen(truth, 1200, 1800);
    const reading = deriveCamera(turned(truth, -6, 2))!;
    const wide = { maxYawCorrectionDeg: 45, maxPitchCorrectionDeg: 30 };
    expect(solvePoseFromAnchor(reading, anchor, wide)).toBeNull();
    // Both poses do put the anchor on the pixel.
    for (const pose of [
      { yawDeg: 6, pitchDeg: -92 },
      { yawDeg: -42.404, pitchDeg: -76.579 },
    ]) {
      const p = projectPoint({ ...reading, ...pose }, anchor.lat, anchor.lon)!;
      expect(Math.hypot(p.x - 1200, p.y - 1800)).toBeLessThan(1);
    }
    // Within the default limits only the true pose is in reach.
    const pose = solvePoseFromAnchor(reading, anchor)!;
    expect(Math.abs(pose.yawDeg - 6)).toBeLessThan(POSE_TOL);
    expect(Math.abs(pose.pitchDeg + 92)).toBeLessThan(POSE_TOL);
  });

  it("answers offsets from the gimbal reading through anchorOffsets", () => {
    const truth = truthOf();
    const anchor = seen(truth, 2600, 1900);
    const reading = turned(truth, -5, 2);
    const off = anchorOffsets(reading, { lat: truth.lat!, lon: truth.lon! }, anchor, anchor, { baseYawOffsetDeg: 1 })!;
    expect(off.yawOffset).toBeCloseTo(4, 6);
    expect(off.pitchOffset).toBeCloseTo(-2, 6);
    expect(anchorOffsets({ ...reading, focalLength: null }, { lat: 0, lon: 0 }, anchor, anchor)).toBeNull();
  });
});

describe("solvePoseFromPoints", () => {
  const truth = truthOf({ gimbalPitch: -30, altitudeRel: 110 });
  const pixels: [number, number][] = [
    [300, 1700], [1000, 2900], [1800, 1650], [2600, 2400], [3700, 1800],
    [500, 2600], [2200, 1300], [3100, 1500], [1400, 2200], [3500, 2800],
  ];
  const places = pixels.map(([u, v]) => seen(truth, u, v));
  const reading = deriveCamera(turned(truth, 3, -2))!;

  it("drops two points 60 px off and recovers the pose from the other eight", () => {
    const points = places.map((p, i) => (i === 2 || i === 7 ? { ...p, u: p.u + 60 } : p));
    const r = solvePoseFromPoints(reading, points)!;
    expect(r.inlierCount).toBe(8);
    expect(Math.abs(wrapAngle(r.yawDeg - truth.gimbalYaw!))).toBeLessThan(0.01);
    expect(Math.abs(r.pitchDeg - truth.gimbalPitch!)).toBeLessThan(0.01);
    expect(r.altitude).toBeUndefined();
    expect(r.residualsPx).toHaveLength(10);
    expect(r.residualsPx[2]).toBeGreaterThan(50);
  });

  it("solves the altitude only when asked and the distances spread", () => {
    const wrongAltitude = { ...reading, altitude: 100 };
    const r = solvePoseFromPoints(wrongAltitude, places, { solveAltitude: true })!;
    expect(r.altitude).toBeDefined();
    expect(Math.abs(r.altitude! - 110)).toBeLessThan(0.05);
    expect(Math.abs(r.pitchDeg - truth.gimbalPitch!)).toBeLessThan(0.01);
    expect(solvePoseFromPoints(wrongAltitude, places)!.altitude).toBeUndefined();

    // Points on a circle around the camera do not tell the altitude.
    const cam = deriveCamera(truth)!;
    const ring = [200, 1100, 2000, 2900, 3800].flatMap((u) => {
      const bearing = (truth.gimbalYaw! + ((u - 2000) / 2000) * 35) * (Math.PI / 180);
      const lat = truth.lat! + (300 * Math.cos(bearing)) / 111320;
      const lon = truth.lon! + (300 * Math.sin(bearing)) / (111320 * Math.cos((truth.lat! * Math.PI) / 180));
      const p = projectPoint(cam, lat, lon)!;
      return [{ u: p.x, v: p.y, lat, lon }];
    });
    expect(solvePoseFromPoints(reading, ring, { solveAltitude: true })!.altitude).toBeUndefined();
    // Nor does a camera below 20 m.
    const low = { ...deriveCamera(truthOf({ altitudeRel: 15, gimbalPitch: -30 }))! };
    const lowPlaces = pixels.map(([u, v]) => seen(truthOf({ altitudeRel: 15, gimbalPitch: -30 }), u, v));
    expect(solvePoseFromPoints(low, lowPlaces, { solveAltitude: true })!.altitude).toBeUndefined();
  });

  it("refuses a fit whose angular error exceeds the rms limit", () => {
    const noisy = places.map((p, i) => ({ ...p, u: p.u + (i % 2 ? 12 : -12), v: p.v + (i % 3 ? 9 : -9) }));
    const r = solvePoseFromPoints(reading, noisy)!;
    expect(r.rmsPx).toBeGreaterThan(10);
    expect(solvePoseFromPoints(reading, noisy, { maxRmsDeg: 0.2 })).toBeNull();
  });

  it("counts a point behind the camera as an outlier", () => {
    const behind: ImagePlace = { u: 2000, v: 2000, lat: truth.lat! + 0.003, lon: truth.lon! + 0.003 };
    expect(projectPoint(deriveCamera(truth)!, behind.lat, behind.lon)).toBeNull();
    const r = solvePoseFromPoints(reading, [...places, behind])!;
    expect(r.inlierCount).toBe(10);
    expect(r.residualsPx[10]).toBeCloseTo(Math.hypot(500, 500), 6);
    expect(Math.abs(r.pitchDeg - truth.gimbalPitch!)).toBeLessThan(0.01);
  });

  it("needs enough points, within its limits", () => {
    expect(solvePoseFromPoints(reading, places.slice(0, 1))).toBeNull();
    expect(solvePoseFromPoints(deriveCamera(turned(truth, 20, 0))!, places)).toBeNull();
    expect(solvePoseFromPoints(deriveCamera(turned(truth, 20, 0))!, places, { maxYawCorrectionDeg: 25 })).not.toBeNull();
    const off = pointsOffsets(turned(truth, 3, -2), { lat: truth.lat!, lon: truth.lon! }, places)!;
    expect(off.yawOffset).toBeCloseTo(-3, 4);
    expect(off.pitchOffset).toBeCloseTo(2, 4);
    expect(off.inlierCount).toBe(10);
  });
});

describe("legacy formulas", () => {
  const lines: string[] = [];
  const log: Logger = { info: (l) => lines.push(l), warn: (l) => lines.push(`WARN ${l}`) };
  const input = (anchor: LatLon, drone: { lat: number | null; lon: number | null }) => ({
    anchorWorld: anchor,
    anchorImage: { u: 1000, v: 2000 },
    droneGps: drone,
    exif: truthOf(),
  });

  it("log their inputs and give up with a warning when a value is missing", () => {
    lines.length = 0;
    expect(legacyYawOffset(input({ lat: -33.86, lon: 151.22 }, { lat: -33.86, lon: 151.21 }), log)).not.toBeNull();
    expect(lines[0]).toMatch(/^\[Migration\] Legacy yaw inputs: \{"anchor"/);
    lines.length = 0;
    expect(legacyPitchOffset(input({ lat: -33.86, lon: 151.22 }, { lat: null, lon: 151.21 }), log)).toBeNull();
    expect(lines).toHaveLength(2);
    expect(lines[1]).toBe("WARN [Migration] Legacy pitch offset: a required value is missing");
    expect(legacyYawOffset(input({ lat: 0, lon: 0 }, { lat: -33.86, lon: 151.21 }), log)).toBeNull();
  });

  it("add the 3.4° heading bias and the crop's shift", () => {
    // Anchor due east at the frame's centre column: bearing 90 - gimbal - 3.4.
    const plain = legacyYawOffset(
      { ...input({ lat: 0.001, lon: 0.01 }, { lat: 0.001, lon: 0 }), anchorImage: { u: 2000, v: 1500 } },
      log,
    )!;
    expect(plain).toBeCloseTo(wrapAngle(90 - 215 - 3.4), 6);
    const shifted = legacyYawOffset(
      {
        ...input({ lat: 0.001, lon: 0.01 }, { lat: 0.001, lon: 0 }),
        anchorImage: { u: 2000, v: 1500 },
        exif: truthOf({ cropLeft: 0.2, cropRight: 1 }),
      },
      log,
    )!;
    const hfov = (2 * Math.atan(13.2 / 17.6) * 180) / Math.PI;
    expect(shifted).toBeCloseTo(plain - 0.1 * hfov, 6);
  });
});

