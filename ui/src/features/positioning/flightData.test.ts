// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { droneExif as exifOf, projectPoint, type CameraSettings } from "../camera";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import {
  CORRECT_ALL_REFUSAL,
  correctAllDrag,
  correctedLine,
  dragMovement,
  flightDataState,
  photoCamera,
  placeHousePin,
  resetToFlightData,
  withFlightDataCalibration,
  type PlaceRef,
} from ".";

const V2: CameraSettings = { sensorScale: 1, projectionModel: "v2" };

interface VectorCase {
  name: string;
  params: Record<string, unknown> & { pois: PlaceRef[] };
  answer: { id: string; x: number; y: number }[];
}
const vectors = (
  JSON.parse(
    readFileSync(fileURLToPath(new URL("../../../../tests/vectors/camera_geometry.json", import.meta.url)), "utf8"),
  ) as { project_pois_to_image: VectorCase[] }
).project_pois_to_image;

const addressOrigin = (p: { lat: number; lon: number }, over: Partial<ShootOrigin> = {}): ShootOrigin => ({
  kind: "address",
  lat: p.lat,
  lon: p.lon,
  name: "12 Lake Rd",
  address: "12 Lake Rd, Zurich",
  placeId: "place-12",
  ...over,
});

describe("the house pin", () => {
  // The vector file's cameras as photos: a Phantom 4 Pro (13.2 x 8.8 mm) with
  // an 8.8 mm lens, the heading from the gimbal alone.
  const photoOf = (c: VectorCase) =>
    exifOf({
      lat: c.params.drone_lat as number,
      lon: c.params.drone_lon as number,
      altitude_relative: c.params.altitude as number,
      gimbal_yaw: c.params.gimbal_yaw as number,
      gimbal_pitch: c.params.gimbal_pitch as number,
      flight_yaw: null,
    });

  it.each(["pinhole, oblique", "pinhole, heading and pitch offsets"])(
    "lands on the native projection's pixel: %s",
    (name) => {
      const c = vectors.find((v) => v.name === name)!;
      const state: PhotoEditState =
        c.params.yaw_offset !== undefined
          ? { calibration: { yawOffset: c.params.yaw_offset as number, pitchOffset: c.params.pitch_offset as number } }
          : {};
      for (const want of c.answer) {
        const poi = c.params.pois.find((p) => p.id === want.id)!;
        const s = placeHousePin(state, photoOf(c), addressOrigin(poi), V2);
        expect(Math.abs(s.anchor!.pixelX - want.x)).toBeLessThan(1e-6);
        expect(Math.abs(s.anchor!.pixelY - want.y)).toBeLessThan(1e-6);
        expect(s.anchorLabelOffset).toBe(-176);
        expect(s.anchor).toMatchObject({ lat: poi.lat, lon: poi.lon, name: "12 Lake Rd", placeId: "place-12", fromAddress: true });
      }
    },
  );

  it("is not placed out of frame, and an anchor at the address takes its name", () => {
    const exif = exifOf();
    const behind = addressOrigin({ lat: 47.36, lon: 8.53 });
    expect(placeHousePin({}, exif, behind, V2)).toEqual({});
    expect(placeHousePin({}, exif, { kind: "drone" }, V2)).toEqual({});
    // Not on a photo whose camera is unknown, though a fallback camera could project it.
    const ahead = addressOrigin({ lat: 47.3715, lon: 8.5412 });
    expect(placeHousePin({}, exif, ahead, V2).anchor).toBeDefined();
    expect(placeHousePin({}, exifOf({ camera_model: "Skydio X10" }), ahead, V2)).toEqual({});

    const anchor = { pixelX: 10, pixelY: 20, lat: 47.3705, lon: 8.5405, name: "Old", address: "Old St", placeId: "place-12" };
    const origin = addressOrigin({ lat: 47.3705, lon: 8.5405 });
    // Same place id far away, or a different id within 60 m: renamed.
    const far = { ...anchor, lat: 47.38 };
    expect(placeHousePin({ anchor: far }, exif, origin, V2).anchor).toMatchObject({ name: "12 Lake Rd", address: "12 Lake Rd, Zurich", lat: 47.38 });
    const near = { ...anchor, placeId: "other", lat: anchor.lat + 0.0004 };
    expect(placeHousePin({ anchor: near }, exif, origin, V2).anchor!.name).toBe("12 Lake Rd");
    const elsewhere = { ...anchor, placeId: "other", lat: anchor.lat + 0.0008 };
    const s = { anchor: elsewhere };
    expect(placeHousePin(s, exif, origin, V2)).toBe(s);
  });
});

describe("the state in flight-data mode", () => {
  it("gives a photo without state the flight-data calibration, the origin and the drone position", () => {
    const exif = exifOf({ flight_yaw: 35 });
    const folder = addressOrigin({ lat: 47.3715, lon: 8.5412 }, { scope: "photo" });
    const s = flightDataState(exif, undefined, folder, V2);
    expect(s.calibration).toEqual({ yawOffset: 5, pitchOffset: 0 });
    expect(s.calibrationSource).toBe("exif");
    expect(s.origin).not.toHaveProperty("scope");
    expect(s.dronePosition).toEqual({ lat: 47.37, lon: 8.54 });
    expect(s.anchor?.fromAddress).toBe(true);

    const own = addressOrigin({ lat: 47.3716, lon: 8.5413 });
    const mine = flightDataState(exif, { origin: own, rating: 3 }, folder, V2);
    expect(mine.origin).toMatchObject({ lat: 47.3716, scope: "photo" });
    expect(mine.rating).toBe(3);

    // A photo that fails the check gets nothing but what it has.
    const bare = flightDataState(exifOf({ gimbal_pitch: null }), undefined, null, V2);
    expect(bare).toEqual({ origin: null, dronePosition: { lat: 47.37, lon: 8.54 } });
  });

  it("keeps the flight-data calibration in step with the metadata, never over another", () => {
    const exif = exifOf({ flight_yaw: 40 });
    const stale: PhotoEditState = { calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif" };
    expect(withFlightDataCalibration(stale, exif, V2).calibration).toEqual({ yawOffset: 10, pitchOffset: 0 });
    const byHand: PhotoEditState = { calibration: { yawOffset: 2, pitchOffset: 1 } };
    expect(withFlightDataCalibration(byHand, exif, V2)).toBe(byHand);
    const current = withFlightDataCalibration({}, exif, V2);
    expect(withFlightDataCalibration(current, exif, V2)).toBe(current);
  });
});

describe("the corrected line and its Reset", () => {
  const exif = exifOf({ flight_yaw: 35 });

  it.each([
    [5.04, 0, null],
    [5.05, 0, "Corrected from the flight data: heading +0.1°, pitch +0.0°"],
    [5, -0.05, "Corrected from the flight data: heading +0.0°, pitch -0.1°"],
    [5, -0.04, null],
    [-2.25, 3.14, "Corrected from the flight data: heading -7.3°, pitch +3.1°"],
  ])("calibration (%s, %s)", (yaw, pitch, line) => {
    expect(correctedLine(exif, { calibration: { yawOffset: yaw, pitchOffset: pitch } })).toBe(line);
  });

  it("counts the fine tune out", () => {
    const s: PhotoEditState = { calibration: { yawOffset: 7, pitchOffset: 1 }, yawFineTune: 2, pitchFineTune: 1 };
    expect(correctedLine(exif, s)).toBeNull();
    expect(correctedLine(exif, {})).toBeNull();
  });

  it("goes back to the flight data with every hand-placed dot where it was", () => {
    const places: PlaceRef[] = [
      { id: "a", lat: 47.3712, lon: 8.5415 },
      { id: "b", lat: 47.3718, lon: 8.5409 },
      { id: "c", lat: 47.3709, lon: 8.5421 },
    ];
    const state: PhotoEditState = {
      calibration: { yawOffset: 9, pitchOffset: -2 },
      calibrationSource: "poi",
      yawFineTune: 1.5,
      pitchFineTune: -0.5,
      poiBaseOffsets: { a: { x: 40, y: -12 }, b: { x: 0, y: 0 } },
    };
    const screen = (s: PhotoEditState, id: string) => {
      const cam = photoCamera(exif, s, V2, true)!;
      const p = places.find((q) => q.id === id)!;
      const pr = projectPoint(cam, p.lat, p.lon)!;
      const o = s.poiBaseOffsets?.[id] ?? { x: 0, y: 0 };
      return { x: pr.x + o.x, y: pr.y + o.y };
    };
    const next = resetToFlightData(exif, state, places, V2);
    expect(next.calibration).toEqual({ yawOffset: 5, pitchOffset: 0 });
    expect(next.calibrationSource).toBe("exif");
    expect(next).not.toHaveProperty("yawFineTune");
    expect(correctedLine(exif, next)).toBeNull();
    const a0 = screen(state, "a");
    const a1 = screen(next, "a");
    expect(Math.hypot(a1.x - a0.x, a1.y - a0.y)).toBeLessThan(1e-6);
    // A dot without an offset follows the flight data.
    expect(next.poiBaseOffsets!.b).toEqual({ x: 0, y: 0 });
    // A photo that fails the check goes back to no calibration.
    const failing = resetToFlightData(exifOf({ altitude_relative: 0 }), state, places, V2);
    expect(failing).not.toHaveProperty("calibration");
    expect(failing).not.toHaveProperty("calibrationSource");
  });
});

describe("Correct all POIs", () => {
  const places: PlaceRef[] = [
    { id: "school", lat: 47.3722, lon: 8.5418 },
    { id: "park", lat: 47.3712, lon: 8.5432 },
    { id: "shop", lat: 47.3730, lon: 8.5405 },
  ];
  // The flight data says 30°, -30°; the camera really looked 10° right and 3° lower.
  const exif = exifOf({ flight_yaw: 30 });
  const start = withFlightDataCalibration({}, exif, V2);
  const truthState: PhotoEditState = { calibration: { yawOffset: 10, pitchOffset: -3 } };
  const seenAt = (id: string) => {
    const p = places.find((q) => q.id === id)!;
    const pr = projectPoint(photoCamera(exif, truthState, V2, true)!, p.lat, p.lon)!;
    return { x: pr.x, y: pr.y };
  };

  it("turns the camera so the dragged dot lands on its place, other hand-placed dots staying put", () => {
    const state: PhotoEditState = {
      ...start,
      yawFineTune: 0.7,
      migrationOutcome: "carried-approximate",
      poiBaseOffsets: { park: { x: 25, y: -40 }, school: { x: 3, y: 3 } },
    };
    const r = correctAllDrag({ exif, state, settings: V2, flightData: true, place: places[0]!, target: seenAt("school"), places });
    if (!r.ok) throw new Error(r.message);
    expect(r.state.calibration!.yawOffset).toBeCloseTo(10, 5);
    expect(r.state.calibration!.pitchOffset).toBeCloseTo(-3, 5);
    expect(r.state.calibrationSource).toBe("poi");
    expect(r.state).not.toHaveProperty("yawFineTune");
    expect(r.state).not.toHaveProperty("migrationOutcome");
    // The dragged dot sits on its place; the hand-placed park dot has not moved on screen.
    expect(r.state.poiBaseOffsets).not.toHaveProperty("school");
    const park = places[1]!;
    const before = projectPoint(photoCamera(exif, state, V2, true)!, park.lat, park.lon)!;
    const after = projectPoint(photoCamera(exif, r.state, V2, true)!, park.lat, park.lon)!;
    expect(after.x + r.state.poiBaseOffsets!.park!.x).toBeCloseTo(before.x + 25, 6);
    expect(after.y + r.state.poiBaseOffsets!.park!.y).toBeCloseTo(before.y - 40, 6);
  });

  it("refuses a turn of 60° unless the aircraft's heading lies within 45° of it", () => {
    const turned: PhotoEditState = { calibration: { yawOffset: 60, pitchOffset: 0 } };
    const target = (() => {
      const p = places[0]!;
      const pr = projectPoint(photoCamera(exif, turned, V2, false)!, p.lat, p.lon)!;
      return { x: pr.x, y: pr.y };
    })();
    const r = correctAllDrag({ exif, state: {}, settings: V2, flightData: false, place: places[0]!, target, places });
    expect(r).toEqual({ ok: false, message: CORRECT_ALL_REFUSAL });
    const withFlight = exifOf({ flight_yaw: 30 + 50 });
    const ok = correctAllDrag({ exif: withFlight, state: {}, settings: V2, flightData: false, place: places[0]!, target, places });
    if (!ok.ok) throw new Error(ok.message);
    expect(ok.state.calibration!.yawOffset).toBeCloseTo(60, 5);
    expect(CORRECT_ALL_REFUSAL).toBe(
      "No camera turn within 45 degrees of the flight heading, or 30 of pitch, puts that POI there. Reset to start again from the flight data, or turn Correct all POIs off to move that POI alone.",
    );
  });

  it("acts on the pointer after 3 screen pixels, along one axis with Shift", () => {
    const o = { x: 100, y: 100 };
    expect(dragMovement(o, { x: 102, y: 102 }, false, false)).toBeNull();
    expect(dragMovement(o, { x: 103, y: 101 }, false, false)).toEqual({ x: 3, y: 1 });
    expect(dragMovement(o, { x: 101, y: 101 }, false, true)).toEqual({ x: 1, y: 1 });
    expect(dragMovement(o, { x: 104, y: 107 }, true, false)).toEqual({ x: 0, y: 7 });
    expect(dragMovement(o, { x: 90, y: 96 }, true, false)).toEqual({ x: -10, y: 0 });
  });
});
