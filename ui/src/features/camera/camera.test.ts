// @vitest-environment node
import { describe, expect, it } from "vitest";
import { KEYS, settingsReader, type KeyValueStorage } from "../../domain/settings";
import {
  CAMERA_DATABASE,
  buildProjectionParams,
  cameraFromExif,
  deriveCamera,
  findCamera,
  flatDistance,
  haversineKm,
  horizonY,
  initialBearing,
  localOffset,
  projectPoint,
  readCameraSettings,
  unprojectPoint,
  wrapAngle,
  type CameraSettings,
  type Logger,
} from ".";
import { describeCamera, droneExif as exifOf } from "./fixtures";

function recordingLog() {
  const lines: string[] = [];
  const log: Logger = { info: (l) => lines.push(l), warn: (l) => lines.push(`WARN ${l}`) };
  return { lines, log };
}

const storage = (values: Record<string, string>): KeyValueStorage => ({
  getItem: (k) => values[k] ?? null,
  setItem: () => {},
  removeItem: () => {},
});

const V2: CameraSettings = { sensorScale: 1, projectionModel: "v2" };

describe("camera database", () => {
  it("has the 22 rows with unique ids", () => {
    expect(CAMERA_DATABASE).toHaveLength(22);
    expect(new Set(CAMERA_DATABASE.map((r) => r.id)).size).toBe(22);
  });

  it.each([
    ["DJI FC8282", "DJI_Air3_Wide", "FC8282"],
    ["FC3582", "DJI_Mini3Pro", "FC3582"],
    // Row order wins over the longer match of a later row.
    ["DJI FC8284 MavicAir3", "DJI_Air3_Wide", "Air3"],
    ["  hasselblad l1d-20c  ", "DJI_Mavic2Pro_L1D20c", "L1D-20c"],
    ["DJI Mavic 3 Classic", "DJI_Mavic3_Classic", "Mavic 3 Classic"],
    ["Phantom 4", "DJI_Phantom4", "Phantom 4"],
    ["FC6310S", "DJI_Phantom4Pro", "FC6310"],
  ])("%s finds %s", (model, id, key) => {
    const row = findCamera([model]);
    expect(row?.id).toBe(id);
    expect(row?.matchedKey).toBe(key);
  });

  it("finds nothing for unknown or empty texts", () => {
    expect(findCamera(["Skydio X10"])).toBeNull();
    expect(findCamera(["", "   ", null, undefined])).toBeNull();
    expect(findCamera([])).toBeNull();
  });

  it("searches every text for each match string before the next string", () => {
    // "FC2204" (row 11) in the second text, "Mini 2" (row 20) in the first: row 11 comes first.
    expect(findCamera(["DJI Mini 2", "FC2204"])?.id).toBe("DJI_Mavic2Zoom");
  });
});

describe("settings read once", () => {
  it("takes the sensor scale only strictly inside (0.8, 1.25) and logs the legacy model once", () => {
    const cases: [Record<string, string>, number, string, string[]][] = [
      [{ [KEYS.sensorScale]: "1.25" }, 1, "v2", []],
      [{ [KEYS.sensorScale]: "0.8" }, 1, "v2", []],
      [{ [KEYS.sensorScale]: "1.1" }, 1.1, "v2", []],
      [{ [KEYS.sensorScale]: "abc", [KEYS.projectionModel]: "v1" }, 1, "v1", ["Projection model: LEGACY V1 (desktop escape flag)"]],
      [{ [KEYS.projectionModel]: "v3" }, 1, "v2", []],
      // Read again by another feature: announced once a run.
      [{ [KEYS.projectionModel]: "v1" }, 1, "v1", []],
    ];
    for (const [values, scale, model, logged] of cases) {
      const { lines, log } = recordingLog();
      const s = readCameraSettings(settingsReader(storage(values)), log);
      expect([s.sensorScale, s.projectionModel, lines]).toEqual([scale, model, logged]);
      expect(Object.isFrozen(s)).toBe(true);
    }
  });
});

describe("camera description and request fields", () => {
  it("fills the gaps of the metadata with the defaults", () => {
    const d = cameraFromExif(
      exifOf({ gimbal_yaw: null, gimbal_pitch: null, focal_length: null, image_width: 0, image_height: null as unknown as number, flight_yaw: null }),
      { sensorScale: 1.1, projectionModel: "v2" },
    );
    expect(d).toMatchObject({ gimbalYaw: 0, gimbalPitch: -45, flightYaw: null, focalLength: 8.8, imageWidth: 5280, imageHeight: 3956 });
    expect(d.sensorWidth).toBeCloseTo(13.2 * 1.1, 12);
    expect(d.sensorHeight).toBeCloseTo(8.8 * 1.1, 12);
  });

  it("takes the crop only when the photo says it has one", () => {
    const crop = { crop_left: 0.1, crop_top: 0.2, crop_right: 0.9, crop_bottom: 0.8, crop_angle: 5 };
    expect(cameraFromExif(exifOf({ ...crop, has_crop: false }), V2)).toMatchObject({ cropLeft: null, cropAngle: null });
    expect(cameraFromExif(exifOf({ ...crop, has_crop: true }), V2)).toMatchObject({ cropLeft: 0.1, cropBottom: 0.8, cropAngle: 5 });
  });

  it("builds the shared request fields and logs the camera", () => {
    const { lines, log } = recordingLog();
    const p = buildProjectionParams(exifOf({ focal_length: null }), { sensorScale: 1.1, projectionModel: "v1" }, log);
    expect(p).toMatchObject({ projection_model: "v1", drone_lat: 47.37, altitude: 120, gimbal_yaw: 30, focal_length: 8.8 });
    expect(p.sensor_width).toBeCloseTo(14.52, 12);
    // The logged sensor is the unscaled one.
    expect(lines).toEqual([`Camera: DJI Phantom 4 Pro (1" sensor) | Sensor: 13.20×8.80mm | FL: 8.8mm (DB default)`]);

    const unknown = recordingLog();
    const q = buildProjectionParams(exifOf({ camera_model: "Thing", altitude_relative: null, focal_length: 4.5 }), V2, unknown.log);
    expect([q.altitude, q.sensor_width, q.sensor_height]).toEqual([520, 9.6, 7.2]);
    expect(unknown.lines).toEqual(["Camera: Unknown Camera | Sensor: 9.60×7.20mm | FL: 4.5mm (EXIF)"]);

    const none = buildProjectionParams(exifOf({ altitude_relative: null, altitude_absolute: null }), V2, unknown.log);
    expect(none.altitude).toBe(80);
  });
});

describe("geodesy", () => {
  it("measures distances and bearings", () => {
    expect(haversineKm(0, 0, 1, 0)).toBeCloseTo(111.195, 3);
    expect(haversineKm(10, 179.9, 10, -179.9)).toBeCloseTo(21.9, 1);
    expect(flatDistance(0, 0, 0, 1)).toBeCloseTo(111412.84 - 93.5, 6);
    expect(initialBearing(0, 0, 0, 1)).toBeCloseTo(90, 9);
    expect(initialBearing(0, 0, -1, 0)).toBeCloseTo(180, 9);
    expect(initialBearing(0, 0, 0, -1)).toBeCloseTo(270, 9);
  });

  it.each([
    [180, -180],
    [-180, -180],
    [540, -180],
    [359, -1],
    [-190, 170],
    [725, 5],
  ])("wraps %d to %d", (a, want) => expect(wrapAngle(a)).toBe(want));

  it("wraps the longitude difference of the local frame across the antimeridian", () => {
    const o = localOffset({ lat: 0, lon: 179.9995, altitude: 60 }, 0, -179.9995, 0);
    expect(o.east).toBeCloseTo(0.001 * 111320, 6);
    expect(o.up).toBe(-60);
  });
});

const base = describeCamera();

describe("deriveCamera", () => {
  it.each([
    ["no latitude", { lat: null }],
    ["no focal length", { focalLength: 0 }],
    ["no sensor width", { sensorWidth: null }],
    ["no image height", { imageHeight: 0 }],
    ["no gimbal yaw", { gimbalYaw: null }],
    ["no gimbal pitch", { gimbalPitch: null }],
  ] as const)("gives up with %s", (_, over) => {
    expect(deriveCamera({ ...base, ...over })).toBeNull();
  });

  it("places the camera with its options and defaults", () => {
    const cam = deriveCamera(
      { ...base, sensorHeight: 0, altitudeRel: null, altitudeAbs: 300 },
      { baseYawOffsetDeg: 2, yawOffsetUser: 3, horizontalAdjust: 1, pitchOffsetUser: -4, verticalAdjust: 1 },
      { lat: 1, lon: 2 },
    )!;
    expect(cam).toMatchObject({ lat: 1, lon: 2, altitude: 300, yawDeg: 4, pitchDeg: -35, cropAngle: 0 });
    // Sensor height unknown: 3/4 of the width, so fPxV = 3000 / 2 / (9.9 / 17.6).
    expect(cam.fPxH).toBeCloseTo(4000 / 2 / (13.2 / 17.6), 9);
    expect(cam.fPxV).toBeCloseTo(3000 / 2 / (9.9 / 17.6), 9);
    expect(deriveCamera({ ...base, altitudeRel: null })!.altitude).toBe(80);
  });

  it("widens both fields of view with fovAdjust, the vertical one in proportion", () => {
    const cam = deriveCamera(base, { fovAdjust: 2 })!;
    const hfov = (2 * Math.atan(13.2 / 17.6) * 180) / Math.PI + 2;
    const vfov = (2 * Math.atan(8.8 / 17.6) * 180) / Math.PI + (2 * 8.8) / 13.2;
    expect(cam.fPxH).toBeCloseTo(2000 / Math.tan((hfov * Math.PI) / 360), 9);
    expect(cam.fPxV).toBeCloseTo(1500 / Math.tan((vfov * Math.PI) / 360), 9);
  });

  it("scales the focal length by the crop and follows its centre", () => {
    const full = deriveCamera(base)!;
    const cam = deriveCamera({ ...base, cropLeft: 0.1, cropRight: 0.8, cropTop: 0.05, cropBottom: 0.9, cropAngle: 12.5 })!;
    expect(cam.fPxH).toBeCloseTo(full.fPxH / 0.7, 9);
    expect(cam.fPxV).toBeCloseTo(full.fPxV / 0.85, 9);
    expect(cam.cx).toBeCloseTo((0.4 / 0.7) * 4000, 9);
    expect(cam.cy).toBeCloseTo((0.45 / 0.85) * 3000, 9);
    expect(cam.cropAngle).toBe(12.5);
  });
});

describe("projection, unprojection and the horizon", () => {
  const cam = deriveCamera(base)!;

  it("answers null behind the camera and marks the frame's edges visible", () => {
    expect(projectPoint(cam, base.lat! - 0.01, base.lon!, 0)).toBeNull();
    const ahead = projectPoint(cam, base.lat! + 0.001, base.lon!, 0)!;
    expect(ahead.x).toBeCloseTo(2000, 9);
    expect(ahead.bearing).toBe(0);
    expect(ahead.distance).toBeCloseTo(111.32, 9);
    // A point on the left edge is visible; one just beyond is not.
    const g = unprojectPoint(cam, 0, 2000) as { lat: number; lon: number };
    expect(projectPoint(cam, g.lat, g.lon)!.x).toBeCloseTo(0, 6);
    const west = projectPoint(cam, base.lat! + 0.001, base.lon! - 0.001, 0)!;
    expect(west.bearing).toBeGreaterThan(180);
    expect(west.bearing).toBeLessThan(360);
  });

  it("tells the horizon from a grazing ray", () => {
    const level = deriveCamera({ ...base, gimbalPitch: 0 })!;
    const row = (deg: number) => level.cy + level.fPxV * Math.tan((deg * Math.PI) / 180);
    expect(unprojectPoint(level, 2000, row(-1))).toBe("horizon");
    expect(unprojectPoint(level, 2000, row(1))).toBe("grazing");
    expect(typeof unprojectPoint(level, 2000, row(3))).toBe("object");
    // 3 degrees down from 1310 m reaches the ground 25 km away.
    const high = deriveCamera({ ...base, gimbalPitch: 0, altitudeRel: 25000 * Math.tan((3 * Math.PI) / 180) })!;
    expect(unprojectPoint(high, 2000, row(3))).toBe("grazing");
    expect(unprojectPoint(level, NaN, 10)).toBe("horizon");
  });

  it("puts the horizon where ground gives way to sky, in a turned frame too", () => {
    for (const c of [
      deriveCamera({ ...base, gimbalPitch: -10 })!,
      deriveCamera({ ...base, gimbalPitch: -10, cropLeft: 0.1, cropRight: 0.9, cropTop: 0.1, cropBottom: 0.8, cropAngle: 8 })!,
    ]) {
      for (const x of [300, 2000, 3700]) {
        const y = horizonY(c, x);
        expect(unprojectPoint(c, x, y - 0.5)).toBe("horizon");
        expect(unprojectPoint(c, x, y + 0.5)).not.toBe("horizon");
      }
    }
    expect(horizonY(cam)).toBeCloseTo(horizonY(cam, 2000), 12);
  });
});
