// @vitest-environment node
// The interface's camera model against the vector file the native geometry
// tests read too: same pixels, same ground points, same calibrations.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  deriveCamera,
  initialBearing,
  legacyPitchOffset,
  legacyYawOffset,
  projectPoint,
  solvePoseFromAnchor,
  unprojectPoint,
  wrapAngle,
  type CameraDescription,
  type Logger,
} from ".";
import { solvePoseFromAnchorUnchecked } from "./solvers";

type Params = Record<string, unknown> & {
  projection_model: string | null;
  drone_lat: number;
  drone_lon: number;
  altitude: number;
  gimbal_yaw: number;
  gimbal_pitch: number;
};
interface Poi {
  id: string;
  name: string;
  lat: number;
  lon: number;
}
interface Projected extends Poi {
  x: number;
  y: number;
  visible: boolean;
  distance: number;
  bearing: number;
}
interface Answer {
  yaw_offset: number;
  pitch_offset: number;
  bearing: number;
  distance: number;
  solved: boolean;
}
interface VectorFile {
  project_pois_to_image: { name: string; params: Params & { pois: Poi[] }; answer: Projected[] }[];
  unproject_to_gps: { name: string; params: Params; clicks: [number, number][]; answers: ([number, number] | null)[] }[];
  calibrate_anchor: {
    name: string;
    params: Params & { anchor_lat: number; anchor_lon: number; click_x: number; click_y: number; flight_yaw: number | null };
    answer: Answer;
  }[];
}

const file = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../../tests/vectors/camera_geometry.json", import.meta.url)), "utf8"),
) as VectorFile;

const PX = 1e-6;
const DEG = 1e-6;
const LATLON = 1e-9;
const silent: Logger = { info: () => {}, warn: () => {} };
const opt = (v: unknown): number | null => (typeof v === "number" ? v : null);

function description(p: Params): CameraDescription {
  return {
    lat: p.drone_lat,
    lon: p.drone_lon,
    altitudeRel: p.altitude,
    altitudeAbs: null,
    gimbalYaw: p.gimbal_yaw,
    gimbalPitch: p.gimbal_pitch,
    flightYaw: opt(p.flight_yaw),
    focalLength: opt(p.focal_length),
    sensorWidth: opt(p.sensor_width),
    sensorHeight: opt(p.sensor_height),
    imageWidth: opt(p.image_width),
    imageHeight: opt(p.image_height),
    cropLeft: opt(p.crop_left),
    cropTop: opt(p.crop_top),
    cropRight: opt(p.crop_right),
    cropBottom: opt(p.crop_bottom),
    cropAngle: opt(p.crop_angle),
  };
}

const cameraOf = (p: Params) =>
  deriveCamera(description(p), { yawOffsetUser: opt(p.yaw_offset) ?? 0, pitchOffsetUser: opt(p.pitch_offset) ?? 0 });

const pinhole = <T extends { params: Params }>(cases: T[]) => cases.filter((c) => c.params.projection_model === "v2");

describe("vector file: pinhole projection", () => {
  const cases = pinhole(file.project_pois_to_image);
  it("covers the pinhole cameras", () => expect(cases.length).toBe(7));

  it.each(cases.map((c) => [c.name, c] as const))("%s", (_, c) => {
    const cam = cameraOf(c.params);
    expect(cam).not.toBeNull();
    const got = c.params.pois.flatMap((poi) => {
      const pr = projectPoint(cam!, poi.lat, poi.lon, 0);
      return pr && pr.visible ? [{ id: poi.id, ...pr }] : [];
    });
    expect(got.map((g) => g.id)).toEqual(c.answer.map((a) => a.id));
    got.forEach((g, i) => {
      const want = c.answer[i]!;
      expect(Math.abs(g.x - want.x)).toBeLessThan(PX);
      expect(Math.abs(g.y - want.y)).toBeLessThan(PX);
      expect(Math.abs(g.distance - want.distance)).toBeLessThan(1e-6);
      expect(Math.abs(g.bearing - want.bearing)).toBeLessThan(DEG);
    });
  });
});

describe("vector file: pinhole unprojection", () => {
  it.each(pinhole(file.unproject_to_gps).map((c) => [c.name, c] as const))("%s", (_, c) => {
    const cam = cameraOf(c.params)!;
    c.clicks.forEach(([x, y], i) => {
      const got = unprojectPoint(cam, x, y);
      const want = c.answers[i];
      if (!want) {
        expect(["horizon", "grazing"]).toContain(got);
        return;
      }
      expect(typeof got).toBe("object");
      const g = got as { lat: number; lon: number };
      expect(Math.abs(g.lat - want[0])).toBeLessThan(LATLON);
      expect(Math.abs(g.lon - want[1])).toBeLessThan(LATLON);
    });
  });

  it("finds ground points and refusals both", () => {
    const answers = pinhole(file.unproject_to_gps).flatMap((c) => c.answers);
    expect(answers.filter((a) => a !== null).length).toBeGreaterThan(50);
    expect(answers.filter((a) => a === null).length).toBeGreaterThan(5);
  });
});

describe("vector file: calibration", () => {
  const pin = pinhole(file.calibrate_anchor);

  // The command's rule: heading within 45 degrees of the gimbal's (or the
  // aircraft's), pitch within 30.
  it.each(pin.map((c) => [c.name, c] as const))("pinhole: %s", (_, c) => {
    const p = c.params;
    const cam = deriveCamera(description(p))!;
    const pose = solvePoseFromAnchor(
      cam,
      { u: p.click_x, v: p.click_y, lat: p.anchor_lat, lon: p.anchor_lon },
      { maxYawCorrectionDeg: 45, maxPitchCorrectionDeg: 30, altYawRefDeg: p.flight_yaw },
    );
    expect(pose !== null).toBe(c.answer.solved);
    if (!pose) return;
    expect(Math.abs(wrapAngle(pose.yawDeg - p.gimbal_yaw) - c.answer.yaw_offset)).toBeLessThan(DEG);
    expect(Math.abs(pose.pitchDeg - p.gimbal_pitch - c.answer.pitch_offset)).toBeLessThan(DEG);
    expect(Math.abs(initialBearing(p.drone_lat, p.drone_lon, p.anchor_lat, p.anchor_lon) - c.answer.bearing)).toBeLessThan(DEG);
  });

  // The one case the check for a second fitting pose changed. Looking straight
  // down, the generating pose (offsets +6°, -2°) and its mirror (-42.4°,
  // +13.4°) both put the anchor on the click and lie within 45°/30°: the
  // command now answers unsolved. Without the check the solve still gives
  // the generating pose.
  it("the changed case: nadir at the equator, click (1200, 1800)", () => {
    const c = pin.find((v) => v.name === "pinhole, nadir at the equator" && v.params.click_x === 1200)!;
    expect(c.answer.solved).toBe(false);
    const p = c.params;
    const cam = deriveCamera(description(p))!;
    const anchor = { u: p.click_x, v: p.click_y, lat: p.anchor_lat, lon: p.anchor_lon };
    const pose = solvePoseFromAnchorUnchecked(cam, anchor, { maxYawCorrectionDeg: 45, maxPitchCorrectionDeg: 30 })!;
    expect(Math.abs(pose.yawDeg - p.gimbal_yaw - 6)).toBeLessThan(1e-5);
    expect(Math.abs(pose.pitchDeg - p.gimbal_pitch + 2)).toBeLessThan(1e-5);
    const mirror = projectPoint({ ...cam, yawDeg: -42.404, pitchDeg: -76.579 }, p.anchor_lat, p.anchor_lon)!;
    expect(Math.hypot(mirror.x - 1200, mirror.y - 1800)).toBeLessThan(1);
  });

  // The field-of-view command and the legacy formulas are the same equations.
  // Its camera at (0, 0) is excepted: the formulas refuse an unset drone position.
  const fov = file.calibrate_anchor.filter((c) => c.params.projection_model !== "v2");
  it.each(fov.map((c) => [c.name, c] as const))("legacy formulas: %s", (_, c) => {
    const p = c.params;
    const input = {
      anchorWorld: { lat: p.anchor_lat, lon: p.anchor_lon },
      anchorImage: { u: p.click_x, v: p.click_y },
      droneGps: { lat: p.drone_lat, lon: p.drone_lon },
      exif: description(p),
    };
    const yaw = legacyYawOffset(input, silent);
    const pitch = legacyPitchOffset(input, silent);
    if (p.drone_lat === 0 && p.drone_lon === 0) {
      expect([yaw, pitch]).toEqual([null, null]);
      return;
    }
    expect(Math.abs(yaw! - c.answer.yaw_offset)).toBeLessThan(DEG);
    expect(Math.abs(pitch! - c.answer.pitch_offset)).toBeLessThan(DEG);
  });
});
