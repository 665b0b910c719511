// @vitest-environment node
import { describe, expect, it } from "vitest";
import { droneExif as exifOf } from "../camera";
import type { ExifData } from "../../domain/exif";
import {
  checkPositioning,
  consensusPositions,
  gpsBanners,
  gpsWarnings,
  isBeforeFix,
  isValidPosition,
  missingPositionSentence,
  moveAsideNoFix,
  placementWarnings,
  positioningFailureText,
  positioningNotices,
  positioningPhotoNotices,
  type PlacementInput,
} from ".";

const NO_FIX =
  "This photo's GPS position was recorded before the drone had a GPS fix, so nothing can be placed on it. Photos taken once the drone shows a GPS fix carry their real position.";
const HEMISPHERE =
  "This photo's GPS position has no N/S or E/W letters, so Velmorant can't tell which hemisphere it was taken in. Ask whoever edited the photo to keep the GPS letters, or open the original file from the drone.";
const BY_HAND = " To place them by hand, turn off Pins from flight data in Settings.";
const missing = (what: string) =>
  `This image is missing required positioning data: ${what}. Please upload a JPEG file with complete EXIF data.`;

describe("GPS position", () => {
  it.each([
    [47.37, 8.54, true],
    [-90, 180, true],
    [0.5, 0.5, false],
    [0.5, 12, true],
    [-0.99, 0.99, false],
    [90.01, 8, false],
    [10, -180.5, false],
    [NaN, 8, false],
    [null, 8, false],
    ["47", 8, false],
  ])("(%s, %s) valid: %s", (lat, lon, valid) => expect(isValidPosition(lat, lon)).toBe(valid));

  it("moves a position recorded before a fix aside and still knows it", () => {
    const raw = exifOf({ lat: 0.5, lon: 0.5, gps_source: "exif", gps_conflict: true, gps_conflict_with: "drone-dji" });
    const moved = moveAsideNoFix(raw);
    expect(moved).toMatchObject({
      lat: null,
      lon: null,
      gps_source: null,
      gps_conflict: false,
      gps_conflict_with: null,
      gps_no_fix: { lat: 0.5, lon: 0.5 },
    });
    expect([isBeforeFix(raw), isBeforeFix(moved), isBeforeFix(exifOf())]).toEqual([true, true, false]);
    const good = exifOf();
    expect(moveAsideNoFix(good)).toBe(good);
    expect(checkPositioning(moved, { sensorScale: 1 })).toMatchObject({ ok: false, reason: "gps-no-fix" });
  });

  it("leaves out positions far from the others only under a strict majority", () => {
    const at = (north: number) => ({ lat: 47.37 + north / 111195, lon: 8.54 });
    const four = [at(0), at(5), at(100), at(105)];
    expect(consensusPositions(four)).toEqual(four);
    const five = [at(0), at(5), at(10), at(100), at(105)];
    expect(consensusPositions(five)).toEqual([at(0), at(5), at(10)]);
    expect(consensusPositions([null, { lat: 0.2, lon: 0.1 }, at(0), undefined])).toEqual([at(0)]);
    expect(consensusPositions([])).toEqual([]);
  });

  it("lists the GPS notes in order with their texts", () => {
    const ids = (e: ExifData) => gpsWarnings(e).map((w) => `${w.severity}:${w.id}`);
    expect(ids(exifOf({ gps_unsigned: true, lat: 0.5, lon: 0.5 }))).toEqual(["error:gps-hemisphere-unknown", "error:gps-no-fix"]);
    expect(ids(exifOf({ gps_source: "drone-dji" }))).toEqual(["info:gps-from-flight-data"]);
    expect(ids(exifOf({ gps_source: "xmp-exif" }))).toEqual(["info:gps-from-xmp"]);
    expect(ids(exifOf({ gps_source: "drone-dji", lat: null }))).toEqual([]);
    expect(ids(exifOf({ gps_conflict: true, gps_conflict_with: "drone-dji", lat: null }))).toEqual([]);
    expect(gpsWarnings(exifOf({ gps_unsigned: true }))[0]).toEqual({
      id: "gps-hemisphere-unknown",
      severity: "error",
      title: "GPS Without Hemisphere",
      message: HEMISPHERE,
    });
    const conflict = (source: ExifData["gps_source"], other: string) =>
      gpsWarnings(exifOf({ gps_source: source, gps_conflict: true, gps_conflict_with: other }))
        .filter((w) => w.id === "gps-copies-disagree")
        .map((w) => [w.severity, w.title, w.message]);
    const text = (which: string, used: string) =>
      `This photo carries two GPS positions more than 1 km apart (${which}). Velmorant uses the ${used}; check the labels, or open the original file from the drone.`;
    expect(conflict("exif", "drone-dji")).toEqual([["warning", "GPS Copies Disagree", text("the camera's and the drone's", "camera's")]]);
    expect(conflict("exif", "xmp-exif")).toEqual([
      ["warning", "GPS Copies Disagree", text("the camera's and the copy an editing app kept", "camera's")],
    ]);
    expect(conflict("drone-dji", "xmp-exif")).toEqual([
      ["warning", "GPS Copies Disagree", text("the drone's flight data and the copy an editing app kept", "drone's")],
    ]);
  });

  it("shows banners without the two 'from' notes, with Missing Image Metadata when nothing explains it", () => {
    const ids = (e: ExifData) => gpsBanners(e).map((w) => w.id);
    expect(ids(exifOf({ gps_source: "drone-dji" }))).toEqual([]);
    expect(ids(exifOf({ lat: null, lon: null, gps_source: null }))).toEqual(["missing-metadata"]);
    expect(ids(exifOf({ lat: 0.5, lon: 0.5 }))).toEqual(["gps-no-fix"]);
    expect(gpsBanners(exifOf({ lat: null }))[0]).toEqual({
      id: "missing-metadata",
      severity: "error",
      title: "Missing Image Metadata",
      message: "EXIF data is incomplete or missing. POI positioning requires GPS and camera metadata from your drone.",
    });
  });

  it("says in one sentence why a position is missing", () => {
    expect(missingPositionSentence(exifOf({ gps_unsigned: true }))).toBe(HEMISPHERE);
    expect(missingPositionSentence(exifOf({ lat: 0.2, lon: 0.3 }))).toBe(NO_FIX);
    expect(missingPositionSentence(exifOf({ lat: null }))).toBe(
      "This photo has no GPS data — Velmorant needs the location EXIF that drones embed.",
    );
  });
});

describe("checkPositioning", () => {
  const failures: [string, Partial<ExifData>, string, string, string][] = [
    ["before a fix", { lat: 0.5, lon: 0.5 }, "gps-no-fix", NO_FIX, NO_FIX],
    [
      "no position",
      { lat: null, lon: null },
      "no-gps",
      missing("its GPS position"),
      "This photo has no GPS position in its EXIF, so places can't be positioned on it.",
    ],
    [
      "relative altitude 0 beside an absolute one",
      { altitude_relative: 0, altitude_absolute: 500 },
      "no-altitude",
      missing("its altitude"),
      "This photo has no altitude in its EXIF, so places can't be positioned on it." + BY_HAND,
    ],
    ["no altitude", { altitude_relative: null, altitude_absolute: 0 }, "no-altitude", missing("its altitude"), ""],
    ["negative relative altitude", { altitude_relative: -3 }, "no-altitude", missing("its altitude"), ""],
    [
      "aircraft heading only",
      { gimbal_yaw: null },
      "aircraft-heading-only",
      "This photo has the aircraft heading but no camera (gimbal) heading, so labels can't be placed on it yet.",
      "This photo has the aircraft heading but no camera (gimbal) heading, so places can't be positioned on it yet." + BY_HAND,
    ],
    [
      "no heading",
      { gimbal_yaw: null, flight_yaw: null },
      "no-gimbal-heading",
      missing("the camera (gimbal) heading"),
      "This photo has no camera (gimbal) heading in its EXIF, so places can't be positioned on it." + BY_HAND,
    ],
    [
      "no pitch",
      { gimbal_pitch: null },
      "no-gimbal-pitch",
      missing("the camera (gimbal) pitch"),
      "This photo has no camera (gimbal) pitch in its EXIF, so places can't be positioned on it." + BY_HAND,
    ],
    [
      "no pixel size",
      { image_width: 0 },
      "no-dimensions",
      missing("its pixel size"),
      "This photo has no pixel size in its EXIF, so places can't be positioned on it." + BY_HAND,
    ],
    [
      "unknown camera",
      { camera_model: "Skydio X10" },
      "unknown-camera",
      `The camera "Skydio X10" is not in Velmorant's camera list, so its field of view is unknown and labels can't be placed.`,
      `The camera "Skydio X10" is not in Velmorant's camera list, so its field of view is unknown and labels can't be placed.` + BY_HAND,
    ],
    [
      "no camera model",
      { camera_model: null },
      "unknown-camera",
      `The camera "unknown" is not in Velmorant's camera list, so its field of view is unknown and labels can't be placed.`,
      "",
    ],
  ];

  it.each(failures)("fails: %s", (_, over, reason, message, flightText) => {
    const r = checkPositioning(exifOf(over), { sensorScale: 1 });
    expect(r).toEqual({ ok: false, reason, message });
    if (r.ok) return;
    expect(positioningFailureText(r, false)).toBe(message);
    if (flightText) expect(positioningFailureText(r, true)).toBe(flightText);
    // A local session cannot calibrate by hand: the advice is left out.
    if (flightText) expect(positioningFailureText(r, true, false)).toBe(flightText.replace(BY_HAND, ""));
    expect(positioningNotices(r, true, false).some((n) => n.message.includes(BY_HAND.trim()))).toBe(false);
    const notices = positioningNotices(r, true);
    if (reason === "no-gps" || reason === "gps-no-fix") expect(notices).toEqual([]);
    else
      expect(notices).toEqual([
        {
          id: reason,
          severity: "error",
          title: reason === "unknown-camera" ? "Unknown Camera" : "Can't Position Places",
          message: positioningFailureText(r, true),
        },
      ]);
  });

  it.each([
    ["all readings", {}, "A", "flight", 2, "relative", []],
    [
      "no focal length",
      { focal_length: null },
      "A",
      "flight",
      2,
      "relative",
      [["focal-from-camera-db", "Focal Length Assumed", `No focal length in the EXIF: the DJI Phantom 4 Pro (1" sensor) default (8.8 mm) is used.`]],
    ],
    [
      "no aircraft heading",
      { flight_yaw: null },
      "B",
      "gimbal",
      null,
      "relative",
      [["heading-from-gimbal", "Heading From the Gimbal", "No aircraft (flight) heading in the EXIF: the gimbal heading is used, which can sit a few degrees off."]],
    ],
    ["headings 45° apart", { flight_yaw: 75 }, "A", "flight", 45, "relative", []],
    [
      "headings 50° apart",
      { flight_yaw: -20 },
      "B",
      "flight",
      -50,
      "relative",
      [["heading-divergent", "Headings Disagree", "The aircraft and gimbal headings differ by 50.0 degrees (more than 45): the aircraft heading is used, check the pins."]],
    ],
    [
      "GPS altitude",
      { altitude_relative: null },
      "C",
      "flight",
      2,
      "absolute",
      [["absolute-altitude", "GPS Altitude Used", "No relative (take-off) altitude in the EXIF: the GPS altitude is used, so pins can sit too high or too low."]],
    ],
  ] as const)("passes: %s", (_, over, confidence, headingSource, gap, altitudeSource, warnings) => {
    const r = checkPositioning(exifOf(over), { sensorScale: 1 });
    if (!r.ok) throw new Error(r.message);
    const p = r.pose;
    expect([p.confidence, p.headingSource, p.headingGapDeg, p.altitudeSource, p.sensorId]).toEqual([
      confidence,
      headingSource,
      gap,
      altitudeSource,
      "DJI_Phantom4Pro",
    ]);
    expect(p.warnings.map((w) => [w.code, w.message])).toEqual(warnings.map(([code, , m]) => [code, m]));
    expect(positioningNotices(r, true).map((n) => [n.id, n.title, n.message, n.severity])).toEqual(
      warnings.map(([code, title, m]) => [code, title, m, "warning"]),
    );
    // The camera looks along the aircraft's heading when there is one.
    const flight = exifOf(over).flight_yaw ?? 30;
    expect(p.headingDeg).toBeCloseTo(flight, 9);
    expect(p.camera.yawDeg).toBeCloseTo(flight, 9);
    expect(p.calibration).toEqual({ yawOffset: gap ?? 0, pitchOffset: 0 });
    expect(p.altitudeM).toBe(altitudeSource === "relative" ? 120 : 520);
    expect(p.pitchDeg).toBe(-30);
  });

  it("derives the field of view from the scaled sensor and refuses a scale out of range", () => {
    const r = checkPositioning(exifOf(), { sensorScale: 1.1 });
    if (!r.ok) throw new Error(r.message);
    expect(r.pose.hfovDeg).toBeCloseTo((2 * Math.atan((13.2 * 1.1) / 17.6) * 180) / Math.PI, 9);
    expect(() => checkPositioning(exifOf(), { sensorScale: 1.25 })).toThrow(
      new RangeError("sensorScale 1.25 is outside (0.8, 1.25)"),
    );
    expect(() => checkPositioning(exifOf(), { sensorScale: 0.8 })).toThrow(RangeError);
  });

  it("uses the crop only when the photo has one", () => {
    const crop = { crop_left: 0.2, crop_right: 0.8, crop_top: 0, crop_bottom: 1, crop_angle: 0 };
    const without = checkPositioning(exifOf({ ...crop, has_crop: false }), { sensorScale: 1 });
    const withCrop = checkPositioning(exifOf({ ...crop, has_crop: true }), { sensorScale: 1 });
    if (!without.ok || !withCrop.ok) throw new Error("check failed");
    expect(withCrop.pose.camera.fPxH).toBeCloseTo(without.pose.camera.fPxH / 0.6, 9);
  });
});

describe("placement warnings", () => {
  const drone = { lat: 47.37, lon: 8.54 };
  const north = (km: number) => ({ lat: drone.lat + (km / 6371) * (180 / Math.PI), lon: drone.lon });
  const input = (over: Partial<PlacementInput>): PlacementInput => ({
    exifFirst: true,
    drone,
    address: null,
    anchor: null,
    anchorIsHouse: false,
    units: "metric",
    ...over,
  });
  const ids = (over: Partial<PlacementInput>) => placementWarnings(input(over)).map((w) => w.id);

  it.each([
    [1.49, "metric", null],
    [1.51, "metric", "1.5km"],
    [1.51, "imperial", "0.9mi"],
    [3.2, "imperial", "2.0mi"],
  ] as const)("photographed address %s km away (%s)", (km, units, shown) => {
    const w = placementWarnings(input({ address: north(km), units }));
    if (!shown) return expect(w).toEqual([]);
    expect(w).toEqual([
      {
        id: "address-too-far",
        severity: "warning",
        title: "Photographed Address Seems Far",
        message: `The photographed address is ${shown} from the drone's GPS location. Double-check the address (or give this photo its own), or open the original file from the drone if this photo was edited.`,
      },
    ]);
    expect(ids({ address: north(km), exifFirst: false })).toEqual([]);
  });

  it.each([
    [1.51, false, "metric", "anchor-too-far", "The anchor point is 1.5km from the drone's GPS location. Double-check the provided address for best accuracy."],
    [1.51, true, "imperial", "anchor-too-far", "The anchor point is 0.9mi from the drone's GPS location. Double-check the provided address for best accuracy."],
    [1.49, false, "metric", null, ""],
    [0.121, false, "metric", null, ""],
    [
      0.119,
      false,
      "imperial",
      "anchor-too-close",
      `The anchor is only 119 m from the drone — close anchors amplify GPS error into large label offsets. For tighter labels, hit "Recalibrate" and pick a landmark farther away.`,
    ],
    [0.119, true, "metric", null, ""],
  ] as const)("anchor %s km away (flight data %s, %s)", (km, exifFirst, units, id, message) => {
    const anchor = { ...north(km), address: "1 Main St" };
    const w = placementWarnings(input({ anchor, exifFirst, units }));
    expect(w.map((x) => [x.id, x.message])).toEqual(id ? [[id, message]] : []);
    if (id) expect(w[0]!.title).toBe(id === "anchor-too-far" ? "Anchor Point Seems Far" : "Anchor Very Close to Drone");
    // Not for the house placed from the address, nor for an anchor without an address.
    expect(ids({ anchor, exifFirst, units, anchorIsHouse: true })).toEqual([]);
    expect(ids({ anchor: { ...anchor, address: "" }, exifFirst })).toEqual([]);
  });

  it("flags a synthesised address by mode", () => {
    const synthetic = "E" + "x".repeat(49);
    const placed = { ...north(0.3), address: "9 New Rd", placeId: synthetic };
    const flight = placementWarnings(input({ address: { ...north(0.3), placeId: synthetic } }));
    expect(flight).toEqual([
      {
        id: "synthetic-anchor",
        severity: "warning",
        title: "New Address — Pin May Be Approximate",
        message:
          "Google doesn't have an official record for this address yet, so its map position can be a few meters off and the house pin may sit beside the house. If it does, drag the pin onto the house.",
      },
    ]);
    expect(placementWarnings(input({ anchor: placed, exifFirst: false })).map((w) => w.message)).toEqual([
      "Google doesn't have an official record for this address yet, so its map position can be a few meters off. If calibration looks shifted, try re-searching the address or a nearby landmark.",
    ]);
    expect(ids({ anchor: placed })).toEqual(["synthetic-anchor"]);
    expect(ids({ anchor: placed, anchorIsHouse: true })).toEqual([]);
    expect(ids({ anchor: { ...placed, placeId: synthetic.slice(1) } })).toEqual([]);
    expect(ids({ anchor: { ...placed, placeId: "F" + synthetic.slice(1) } })).toEqual([]);
    // Both the address and the anchor synthesised: one notice.
    expect(ids({ address: { ...north(0.3), placeId: synthetic }, anchor: placed })).toEqual(["synthetic-anchor"]);
  });

  it("needs the drone's position for distances", () => {
    expect(ids({ drone: null, address: north(5) })).toEqual([]);
  });
});

describe("a photo's positioning notices", () => {
  const notices = (over: Partial<ExifData>, flightData = true) => {
    const exif = moveAsideNoFix(exifOf(over));
    const check = checkPositioning(exif, { sensorScale: 1 });
    return positioningPhotoNotices(exif, check, {
      exifFirst: flightData,
      drone: null,
      address: null,
      anchor: null,
      anchorIsHouse: false,
      units: "metric",
    }).map((n) => `${n.severity}:${n.title}`);
  };

  it.each([
    ["0.5/0.5", { lat: 0.5, lon: 0.5 }, ["error:GPS Recorded Before a Fix"]],
    ["no GPS", { lat: null, lon: null, gps_source: null }, ["error:Missing Image Metadata"]],
    ["GPS without hemisphere", { gps_unsigned: true }, ["error:GPS Without Hemisphere"]],
    ["copies disagree", { gps_conflict: true, gps_conflict_with: "xmp-exif" }, ["warning:GPS Copies Disagree"]],
    ["position from flight data", { gps_source: "drone-dji" }, []],
    ["position from XMP", { gps_source: "xmp-exif" }, []],
    ["unknown model", { camera_model: "Skydio X10" }, ["error:Unknown Camera"]],
    ["aircraft heading only", { gimbal_yaw: null }, ["error:Can't Position Places"]],
    ["relative altitude 0", { altitude_relative: 0 }, ["error:Can't Position Places"]],
    ["headings 50° apart", { flight_yaw: 80 }, ["warning:Headings Disagree"]],
    ["no focal length", { focal_length: null }, ["warning:Focal Length Assumed"]],
    ["GPS altitude and no aircraft heading", { altitude_relative: null, flight_yaw: null }, ["warning:Heading From the Gimbal", "warning:GPS Altitude Used"]],
  ] as const)("%s", (_, over, want) => {
    expect(notices(over)).toEqual(want);
  });
});
