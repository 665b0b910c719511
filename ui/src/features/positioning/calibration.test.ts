// @vitest-environment node
import { describe, expect, it } from "vitest";
import { droneExif as exifOf, type CameraSettings, type Logger } from "../camera";
import type { PhotoEditState } from "../../domain/photoEdit";
import {
  CALIBRATION_FAILED,
  applyCalibrationAnswer,
  calibrationFailureHint,
  calibrationFailureToast,
  calibrationRequest,
  createLatestOnly,
  customPoiRequest,
  placePendingAnchor,
  projectionRequest,
  resetCalibration,
  stillPendingAt,
} from ".";
import { customPoiName } from "../places";

const V2: CameraSettings = { sensorScale: 1, projectionModel: "v2" };
const quiet: Logger = { info: () => {}, warn: () => {} };

describe("projection requests", () => {
  it("send the POIs and the calibration less the fine tune", () => {
    const state: PhotoEditState = { calibration: { yawOffset: 4, pitchOffset: -1 }, yawFineTune: 1.5, pitchFineTune: -0.5 };
    const r = projectionRequest(exifOf(), [{ id: "a", name: "School", lat: 47.4, lon: 8.5 }], state, V2, quiet);
    expect(r).toMatchObject({ projection_model: "v2", drone_lat: 47.37, yaw_offset: 2.5, pitch_offset: -0.5 });
    expect(r.pois).toEqual([{ id: "a", name: "School", lat: 47.4, lon: 8.5 }]);
    expect(projectionRequest(exifOf(), [], undefined, V2, quiet)).toMatchObject({ yaw_offset: 0, pitch_offset: 0 });
  });

  it("apply only each photo's latest answer, whatever order they arrive in", () => {
    const seq = createLatestOnly();
    const a1 = seq.begin("a.jpg");
    const a2 = seq.begin("a.jpg");
    const b1 = seq.begin("b.jpg");
    expect([seq.isLatest("a.jpg", a2), seq.isLatest("a.jpg", a1), seq.isLatest("b.jpg", b1)]).toEqual([true, false, true]);
    const a3 = seq.begin("a.jpg");
    expect([seq.isLatest("a.jpg", a2), seq.isLatest("a.jpg", a3)]).toEqual([false, true]);
  });
});

describe("anchor calibration", () => {
  const calibrated: PhotoEditState = {
    calibration: { yawOffset: 3, pitchOffset: 1 },
    calibrationSource: "exif",
    migrationOutcome: "carried-approximate",
    projectedPois: [],
    rating: 4,
  };
  const place = { lat: 47.372, lon: 8.542, name: "Town Hall", address: "1 Main St", placeId: "p-1" };

  it("places a pending anchor, clearing the calibration outside flight-data mode", () => {
    const pending = placePendingAnchor(calibrated, 1200.5, 800, false);
    expect(pending).toEqual({ rating: 4, anchor: { pixelX: 1200.5, pixelY: 800, lat: 0, lon: 0, name: "", address: "" } });
    const kept = placePendingAnchor(calibrated, 1200.5, 800, true);
    expect(kept).toMatchObject({ calibration: calibrated.calibration, calibrationSource: "exif", projectedPois: [] });
    expect(kept).not.toHaveProperty("migrationOutcome");
    expect([stillPendingAt(pending, 1200.5, 800), stillPendingAt(pending, 1200, 800), stillPendingAt(calibrated, 0, 0)]).toEqual([
      true,
      false,
      false,
    ]);
  });

  it("sends the click, the address and the aircraft heading", () => {
    const r = calibrationRequest(exifOf({ flight_yaw: null }), place, { x: 10, y: 20 }, V2, quiet);
    expect(r).toMatchObject({ anchor_lat: 47.372, anchor_lon: 8.542, click_x: 10, click_y: 20, flight_yaw: null, gimbal_yaw: 30 });
  });

  it("stores a solved answer and nothing for an unsolved one", () => {
    const pending = placePendingAnchor(calibrated, 1000, 900, false);
    expect(applyCalibrationAnswer(pending, place, { yaw_offset: 2, pitch_offset: -1, solved: false }, false, 4000)).toBeNull();
    const s = applyCalibrationAnswer(pending, place, { yaw_offset: 2, pitch_offset: -1 }, false, 4000)!;
    expect(s).toEqual({
      rating: 4,
      anchor: { pixelX: 1000, pixelY: 900, lat: 47.372, lon: 8.542, name: "Town Hall", address: "1 Main St", placeId: "p-1" },
      anchorLabelOffset: -176,
      calibration: { yawOffset: 2, pitchOffset: -1 },
    });
    // Flight-data mode: the calibration and its source stay; a set label offset too.
    const flight = applyCalibrationAnswer(
      { ...placePendingAnchor(calibrated, 1000, 900, true), anchorLabelOffset: -90 },
      { ...place, placeId: null },
      { yaw_offset: 9, pitch_offset: 9, solved: true },
      true,
      4000,
    )!;
    expect(flight).toMatchObject({ calibration: { yawOffset: 3, pitchOffset: 1 }, calibrationSource: "exif", anchorLabelOffset: -90 });
    expect(flight.anchor).not.toHaveProperty("placeId");
  });

  it("explains an unsolved anchor when it can", () => {
    const exif = exifOf({ flight_yaw: 32 });
    const away = (km: number) => ({ ...place, lat: 47.37 + (km / 6371) * (180 / Math.PI), lon: 8.54 });
    const far = calibrationFailureHint(away(30), exif)!;
    expect(far).toBe(
      `The address found ("1 Main St") is about 30 km from where this photo was taken — it may be a different suburb with the same street name. Search again including the suburb, and pick the closest entry from the list.`,
    );
    expect(calibrationFailureHint({ ...away(5.44), address: "" }, exif)).toContain(`("Town Hall") is about 5.4 km`);
    expect(calibrationFailureHint(away(150), exif)).toContain("about 150 km from where this photo was taken — it may be a different state or city");
    expect(calibrationFailureHint(away(1.9), exif)).toBeNull();
    expect(calibrationFailureHint(away(1.9), exifOf({ gimbal_yaw: 10.4, flight_yaw: 50.6 }))).toBe(
      "That point doesn't fit either of this photo's heading readings (camera 10° vs aircraft 51°, 40° apart — the metadata itself looks inconsistent). Double-check the clicked spot and the selected address.",
    );
    expect(calibrationFailureHint(away(1.9), exifOf({ gimbal_yaw: 170, flight_yaw: -170 }))).toBeNull();
    expect(calibrationFailureToast(far)).toEqual({ text: far, durationMs: 12_000 });
    expect(calibrationFailureToast(null)).toEqual({ text: CALIBRATION_FAILED, durationMs: 6_000 });
  });

  it("resets everything the calibration placed", () => {
    const full: PhotoEditState = {
      ...calibrated,
      anchor: { pixelX: 1, pixelY: 2, lat: 3, lon: 4, name: "a", address: "b" },
      poiOffsets: { a: { x: 1, y: 1 } },
      poiBaseOffsets: { a: { x: 1, y: 1 } },
      enabledPoiIds: ["a"],
      anchorLabelOffset: -50,
      yawFineTune: 1,
    };
    expect(resetCalibration(full)).toEqual({ rating: 4, yawFineTune: 1 });
  });

  it("places custom POIs only on a calibrated photo", () => {
    expect(customPoiRequest(exifOf(), {}, { x: 1, y: 2 }, V2, quiet)).toBeNull();
    const r = customPoiRequest(exifOf(), { calibration: { yawOffset: 2, pitchOffset: 1 }, pitchFineTune: 1 }, { x: 1, y: 2 }, V2, quiet);
    expect(r).toMatchObject({ click_x: 1, click_y: 2, yaw_offset: 2, pitch_offset: 0 });
    expect([customPoiName("  Barn "), customPoiName("   ")]).toEqual(["Barn", "Custom POI"]);
  });
});
