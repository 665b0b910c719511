// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deriveCamera, describeCamera, haversineKm, projectPoint, unprojectPoint, type Camera } from "../camera";
import { footprintOf, footprintPoints, footprintRadius, gridFraction, type Footprint } from "./footprint";
import { applyHomography, canvasToImage } from "./homography";
import { pairsInFrame } from "./service";

const camera = (over: Parameters<typeof describeCamera>[0] = {}): Camera => {
  const cam = deriveCamera(describeCamera(over));
  if (!cam) throw new Error("fixture camera");
  return cam;
};

const footprint = (cam: Camera): Footprint => {
  const fp = footprintOf(cam);
  if ("status" in fp) throw new Error(`${fp.reason} ${fp.detail}`);
  return fp;
};

/** The canvas pixel over a ground point, straight from the box (the inverse of the canvas mapping). */
function canvasPixelOf(fp: Footprint, lat: number, lon: number) {
  const [west, south, east, north] = fp.bbox;
  return { i: ((lon - west) * fp.canvasWidth) / (east - west), j: ((north - lat) * fp.canvasHeight) / (north - south) };
}

describe("footprint", () => {
  it("spans the padded ground rectangle of a camera looking straight down", () => {
    // 13.2 × 8.8 mm sensor behind 8.8 mm, 4000 × 3000 px, 100 m up: the grid
    // reaches 0.45 of the frame each way, 67.5 m east-west and 45 m north-south.
    const cam = camera({ gimbalPitch: -90, gimbalYaw: 0, lat: -33.86, lon: 151.2 });
    const fp = footprint(cam);
    const [west, south, east, north] = fp.bbox;
    const k = 111320 * Math.cos((cam.lat * Math.PI) / 180);
    expect((east - west) * k).toBeCloseTo(135 * 1.6, 6);
    expect((north - south) * 111320).toBeCloseTo(90 * 1.6, 6);
    expect((west + east) / 2).toBeCloseTo(cam.lon, 9);
    expect((south + north) / 2).toBeCloseTo(cam.lat, 9);
    expect(fp.metresPerPixel).toBe(0.25);
    expect([fp.canvasWidth, fp.canvasHeight]).toEqual([864, 576]);
  });

  it.each([
    // altitude, pitch → metres per pixel from the longer side over 3000 px
    { altitude: 80, pitch: -20 },
    { altitude: 120, pitch: -45 },
    { altitude: 200, pitch: -60 },
  ])("keeps the grid's ground points within max(300, 6 × altitude), boxed with the camera: $altitude m, $pitch°", ({ altitude, pitch }) => {
    const cam = camera({ altitudeRel: altitude, gimbalPitch: pitch, gimbalYaw: 211 });
    const fp = footprint(cam);
    const [west, south, east, north] = fp.bbox;
    expect(cam.lon > west && cam.lon < east && cam.lat > south && cam.lat < north).toBe(true);
    // The kept points are exactly the grid's ground points within the radius (great-circle distance as the
    // independent measure), and each lies inside the box.
    const radiusKm = footprintRadius(altitude) / 1000;
    const within: string[] = [];
    for (let r = 0; r < 7; r++)
      for (let c = 0; c < 9; c++) {
        const g = unprojectPoint(cam, gridFraction(c, 9) * 4000, gridFraction(r, 7) * 3000);
        if (typeof g !== "string" && haversineKm(cam.lat, cam.lon, g.lat, g.lon) <= radiusKm) within.push(`${g.lat},${g.lon}`);
      }
    const kept = footprintPoints(cam);
    expect(kept.map((g) => `${g.lat},${g.lon}`)).toEqual(within);
    expect(kept.length).toBeGreaterThanOrEqual(8);
    for (const g of kept) expect(g.lon > west && g.lon < east && g.lat > south && g.lat < north).toBe(true);
    expect(fp.metresPerPixel).toBeCloseTo(Math.max(0.25, Math.max(fp.widthM, fp.heightM) / 3000), 12);
    expect(fp.canvasWidth).toBe(Math.max(64, Math.round(fp.widthM / fp.metresPerPixel)));
    expect(fp.canvasHeight).toBe(Math.max(64, Math.round(fp.heightM / fp.metresPerPixel)));
    expect(Math.max(fp.canvasWidth, fp.canvasHeight)).toBeLessThanOrEqual(3000);
  });

  it("refuses a footprint wider than 0.6 m per canvas pixel, naming its extent", () => {
    const r = footprintOf(camera({ altitudeRel: 250, gimbalPitch: -30 }));
    expect(r).toMatchObject({ status: "failed", reason: "footprint-degenerate" });
    const m = /^extent (\d+)x(\d+)m$/.exec((r as { detail: string }).detail);
    expect(m).not.toBeNull();
    expect(Math.max(Number(m![1]), Number(m![2]))).toBeGreaterThan(1800);
  });

  it.each([
    // Looking up from 100 m: at 14° only part of the lowest grid row lands within 600 m, at 16° none.
    { pitch: 14, some: true },
    { pitch: 16, some: false },
  ])("refuses fewer than 8 ground points, naming how many: pitch $pitch°", ({ pitch, some }) => {
    const cam = camera({ gimbalPitch: pitch });
    let within = 0;
    for (let r = 0; r < 7; r++)
      for (let c = 0; c < 9; c++) {
        const g = unprojectPoint(cam, gridFraction(c, 9) * 4000, gridFraction(r, 7) * 3000);
        if (typeof g !== "string" && haversineKm(cam.lat, cam.lon, g.lat, g.lon) <= 0.6) within++;
      }
    expect(within > 0).toBe(some);
    expect(within).toBeLessThan(8);
    expect(footprintOf(cam)).toEqual({ status: "failed", reason: "footprint-degenerate", detail: `${within} grid pts` });
  });
});

describe("canvas-to-photo homography", () => {
  it.each([
    { name: "plain", over: {} },
    { name: "turned heading", over: { gimbalYaw: 137.5, gimbalPitch: -22 } },
    { name: "southern, west of Greenwich", over: { lat: -41.29, lon: -72.6, gimbalYaw: -80 } },
    { name: "far north", over: { lat: 69.65, lon: 18.95, gimbalYaw: 300, altitudeRel: 60 } },
    { name: "cropped", over: { cropLeft: 0.1, cropRight: 0.85, cropTop: 0.05, cropBottom: 0.9 } },
    { name: "straightened", over: { cropAngle: 7.5, gimbalYaw: 45 } },
    { name: "cropped and straightened", over: { cropLeft: 0.2, cropRight: 0.9, cropTop: 0, cropBottom: 0.8, cropAngle: -12 } },
  ])("puts every ground point on the pixel the camera model projects it to: $name", ({ over }) => {
    const cam = camera(over);
    const fp = footprint(cam);
    const h = canvasToImage(cam, fp.bbox, fp.canvasWidth, fp.canvasHeight);
    expect(h).toHaveLength(9);
    const [west, south, east, north] = fp.bbox;
    let checked = 0;
    for (let a = 0; a <= 10; a++)
      for (let b = 0; b <= 10; b++) {
        const lon = west + ((east - west) * a) / 10;
        const lat = south + ((north - south) * b) / 10;
        const p = projectPoint(cam, lat, lon, 0);
        // Within the photo: far outside it the pixel grows without bound near the camera's own plane.
        if (!p || !p.visible) continue;
        const { i, j } = canvasPixelOf(fp, lat, lon);
        const q = applyHomography(h, i, j);
        expect(q).not.toBeNull();
        expect(Math.abs(q!.u - p.x)).toBeLessThan(1e-6);
        expect(Math.abs(q!.v - p.y)).toBeLessThan(1e-6);
        checked++;
      }
    expect(checked).toBeGreaterThan(25);
  });

  it("drops canvas points behind the camera and keeps only pairs inside the photo", () => {
    const cam = camera({ gimbalYaw: 0, gimbalPitch: -30 });
    const fp = footprint(cam);
    const h = canvasToImage(cam, fp.bbox, fp.canvasWidth, fp.canvasHeight);
    const at = (lat: number, lon: number) => ({ ...canvasPixelOf(fp, lat, lon), lat, lon });
    const seen = unprojectPoint(cam, 1000, 2000) as { lat: number; lon: number };
    const behind = at(cam.lat - 100 / 111320, cam.lon); // 100 m south of a camera looking north
    const beside = at(seen.lat, cam.lon + 400 / (111320 * Math.cos((cam.lat * Math.PI) / 180))); // ahead, off the right edge
    expect(applyHomography(h, behind.i, behind.j)).toBeNull();
    const kept = pairsInFrame(
      [seen, behind, beside].map((g) => {
        const { i, j } = canvasPixelOf(fp, g.lat, g.lon);
        return { x: i, y: j, lat: g.lat, lon: g.lon };
      }),
      h,
      cam.imageWidth,
      cam.imageHeight,
    );
    expect(kept).toHaveLength(1);
    expect(kept[0]!.u).toBeCloseTo(1000, 6);
    expect(kept[0]!.v).toBeCloseTo(2000, 6);
  });
});
