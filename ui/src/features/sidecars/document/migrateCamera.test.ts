/// <reference types="vite/client" />
// @vitest-environment node
// The migration with the real camera model wired in, as the persistence wires
// it. The camera model is its own feature; this file runs once it is present.
import { describe, expect, it } from "vitest";
import type { Anchor } from "../../../domain/photoEdit";
import { migrateCalibration, type CalibrationSolvers, type CameraDescriptionLike } from "./index";

type Desc = CameraDescriptionLike & Record<string, unknown>;
interface CameraModule {
  deriveCamera(d: Desc, o?: Record<string, number>): unknown;
  projectPoint(cam: unknown, lat: number, lon: number): { x: number; y: number } | null;
  solvePoseFromAnchor: CalibrationSolvers<Desc>["solvePoseFromAnchor"];
  legacyYawOffset(i: unknown, log: unknown): number | null;
  legacyPitchOffset(i: unknown, log: unknown): number | null;
}
interface PositioningModule {
  isValidPosition(lat: unknown, lon: unknown): boolean;
}

const cameraFiles = import.meta.glob<CameraModule>("../../camera/index.ts");
const positioningFiles = import.meta.glob<PositioningModule>("../../positioning/index.ts");
const present = Object.keys(cameraFiles).length > 0 && Object.keys(positioningFiles).length > 0;

async function solvers(): Promise<{ cam: CameraModule; real: CalibrationSolvers<Desc> }> {
  const cam = await Object.values(cameraFiles)[0]!();
  const pos = await Object.values(positioningFiles)[0]!();
  const quiet = { info: () => {}, warn: () => {} };
  return {
    cam,
    real: {
      isValidPosition: pos.isValidPosition,
      deriveCamera: (d) => cam.deriveCamera(d),
      solvePoseFromAnchor: cam.solvePoseFromAnchor,
      legacyYawOffset: (i) => cam.legacyYawOffset(i, quiet),
      legacyPitchOffset: (i) => cam.legacyPitchOffset(i, quiet),
    },
  };
}

/** A Mini 3 Pro 80 m up over Sydney, looking north-east and down. */
const desc: Desc = {
  lat: -33.85, lon: 151.2, altitudeRel: 80, altitudeAbs: null, gimbalYaw: 40, gimbalPitch: -30, flightYaw: null,
  focalLength: 6.7, sensorWidth: 9.6, sensorHeight: 7.2, imageWidth: 4000, imageHeight: 3000,
  cropLeft: null, cropTop: null, cropRight: null, cropBottom: null, cropAngle: null,
};

describe.runIf(present)("the migration with the camera model", () => {
  /** The anchor where a camera turned by (yaw, pitch) sees the ground point. */
  async function anchorSeenWith(yaw: number, pitch: number): Promise<Anchor> {
    const { cam } = await solvers();
    const lat = -33.8485;
    const lon = 151.2025;
    const turned = cam.deriveCamera(desc, { yawOffsetUser: yaw, pitchOffsetUser: pitch });
    const p = cam.projectPoint(turned, lat, lon)!;
    return { pixelX: p.x, pixelY: p.y, lat, lon, name: "Home", address: "" };
  }

  it.each([
    [5, -2, "anchor-solved"],
    [-30, 10, "anchor-solved"],
    [50, 0, "carried-approximate"],
    [0, -35, "carried-approximate"],
  ])("a legacy document whose anchor needs %d° of yaw and %d° of pitch: %s", async (yaw, pitch, outcome) => {
    const { real } = await solvers();
    const anchor = await anchorSeenWith(yaw, pitch);
    const r = migrateCalibration({ calibration: { yawOffset: 1, pitchOffset: 1 }, anchor, fineTune: { yawFineTune: 1, pitchFineTune: 1 } }, desc, "v2", real);
    expect(r.outcome).toBe(outcome);
    if (outcome === "anchor-solved") {
      expect(r.calibration!.yawOffset).toBeCloseTo(yaw, 3);
      expect(r.calibration!.pitchOffset).toBeCloseTo(pitch, 3);
      expect(r.fineTune).toBeNull();
    } else expect(r.calibration).toEqual({ yawOffset: 4.4, pitchOffset: 1 });
  });

  it("solves 50° from the gimbal when the flight yaw is near", async () => {
    const { real } = await solvers();
    const r = migrateCalibration({ calibration: null, anchor: await anchorSeenWith(50, 0), fineTune: null }, { ...desc, flightYaw: 85 }, "v2", real);
    expect(r.outcome).toBe("anchor-solved");
    expect(r.calibration!.yawOffset).toBeCloseTo(50, 3);
  });

  it("a pinhole document read under the legacy model takes the legacy formulas", async () => {
    const { cam, real } = await solvers();
    const anchor = await anchorSeenWith(5, -2);
    const r = migrateCalibration({ projectionModel: "v2", calibration: { yawOffset: 5, pitchOffset: -2 }, anchor, fineTune: { yawFineTune: 1, pitchFineTune: 0 } }, desc, "v1", real);
    const input = { anchorWorld: { lat: anchor.lat, lon: anchor.lon }, anchorImage: { u: anchor.pixelX, v: anchor.pixelY }, droneGps: { lat: desc.lat, lon: desc.lon }, exif: desc };
    const quiet = { info: () => {}, warn: () => {} };
    expect(r.outcome).toBe("anchor-solved");
    expect(r.calibration).toEqual({ yawOffset: cam.legacyYawOffset(input, quiet), pitchOffset: cam.legacyPitchOffset(input, quiet) });
    expect(r.fineTune).toBeNull();
  });

  it("a photo taken before a GPS fix is carried over", async () => {
    const { real } = await solvers();
    const r = migrateCalibration({ calibration: { yawOffset: 178, pitchOffset: 0 }, anchor: await anchorSeenWith(5, -2), fineTune: null }, { ...desc, lat: 0.1, lon: 0.2 }, "v2", real);
    expect(r.outcome).toBe("carried-approximate");
    expect(r.calibration!.yawOffset).toBeCloseTo(-178.6, 9);
  });
});
