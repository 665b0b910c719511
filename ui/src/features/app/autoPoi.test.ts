// The app's Auto POI wiring: pin marks over the project's edits (keyed by full
// path) and the reason a photo without a pose is not run.
import { describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { pinMark } from "../auto-poi";
import { droneExif, type CameraSettings } from "../camera";
import { noPoseReason, pinMarkOf } from "./autoPoi";

const V2: CameraSettings = { sensorScale: 1, projectionModel: "v2" };
const moved: PhotoEditState = { poiOffsets: { p1: { x: 12, y: -30 } }, poiBaseOffsets: { p1: { x: 4, y: 0 } } };

describe("pin marks", () => {
  it("list photos by file name, so a moved folder keeps every pin's mark", () => {
    const place = { id: "p1", name: "Old Mill", lat: 47, lon: 8, address: "", customName: "The Mill" };
    const before = pinMarkOf("p1", place, false, { "/shoot/a.jpg": moved, "/shoot/b.jpg": {} });
    const after = pinMarkOf("p1", place, false, { "/archive/2026/shoot/a.jpg": moved, "/archive/2026/shoot/b.jpg": {} });
    expect(after).toBe(before);
    expect(before).toBe(pinMark("p1", place, false, { "a.jpg": moved, "b.jpg": {} }));
  });
});

describe("a photo without a pose", () => {
  it.each([
    ["a full pose", droneExif(), null],
    ["no GPS position", droneExif({ lat: null, lon: null }), "This photo has no GPS position in its EXIF, so places can't be positioned on it."],
    [
      "no altitude",
      droneExif({ altitude_relative: null, altitude_absolute: null }),
      "This photo has no altitude in its EXIF, so places can't be positioned on it. To place them by hand, turn off Pins from flight data in Settings.",
    ],
  ])("%s", (_name, exif, reason) => {
    expect(noPoseReason(exif, {}, V2)).toBe(reason);
  });
});
