import { describe, expect, it } from "vitest";
import { droneExif, type CameraSettings } from "../camera";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { housePinStatus } from "./housePin";

const V2: CameraSettings = { sensorScale: 1, projectionModel: "v2" };
const exif = droneExif();
const M = 111320;
// The drone at 47.37, 8.54 looks along 30° and 30° down from 120 m: the ground there is ~208 m ahead.
const ahead = (m: number) => ({
  lat: 47.37 + (Math.cos(Math.PI / 6) * m) / M,
  lon: 8.54 + (Math.sin(Math.PI / 6) * m) / (M * Math.cos((47.37 * Math.PI) / 180)),
});
const address = (p: { lat: number; lon: number }): ShootOrigin => ({ kind: "address", ...p, name: "12 Main St", address: "12 Main St, Town" });
const handPin = { pixelX: 100, pixelY: 100, ...ahead(208), name: "house", address: "" };

describe("housePinStatus", () => {
  it.each<[string, PhotoEditState | undefined, ShootOrigin | null, typeof exif | null, ReturnType<typeof housePinStatus>]>([
    ["no address origin", {}, { kind: "drone" }, exif, null],
    ["placed from the address", {}, address(ahead(208)), exif, { pin: "address", labelMoved: false }],
    ["placed from the address, its label moved", { anchorLabelOffset: 12 }, address(ahead(208)), exif, { pin: "address", labelMoved: true }],
    ["placed by hand", { anchor: handPin }, address(ahead(208)), exif, { pin: "hand", labelMoved: true }],
    ["the address behind the drone", {}, address(ahead(-300)), exif, { pin: "outside", labelMoved: false }],
    ["a photo without angles", {}, address(ahead(208)), droneExif({ gimbal_pitch: null, gimbal_yaw: null, flight_yaw: null }), { pin: "no-pose", labelMoved: false }],
    ["the photo's own address", { origin: address(ahead(208)) }, null, exif, { pin: "address", labelMoved: false }],
  ])("%s", (_name, state, folder, e, want) => {
    expect(housePinStatus(e, state, folder, V2)).toEqual(want);
  });
});
