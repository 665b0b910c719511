// @vitest-environment node
import { describe, expect, it } from "vitest";
import { droneExif } from "../camera";
import type { PhotoEditState } from "../../domain/photoEdit";
import { cameraDescriptionOf, photoPositioningNotices } from "./noticeProvider";

const inputs = { settings: { sensorScale: 1, projectionModel: "v2" as const }, units: () => "metric" as const };
const ids = (exif = droneExif(), state?: PhotoEditState, flightData = false) =>
  photoPositioningNotices(exif, state, flightData, inputs).map((n) => n.id);
// 2 km north of the drone of droneExif().
const far = { pixelX: 1, pixelY: 2, lat: 47.388, lon: 8.54, name: "Hall", address: "1 Main St" };

describe("the photo's positioning notices", () => {
  it.each([
    ["metadata not read yet: nothing", undefined, undefined, false, []],
    ["a photo without GPS: missing metadata only", droneExif({ lat: null, lon: null }), undefined, false, ["missing-metadata"]],
    ["a far anchor: its warning", droneExif(), { anchor: far }, false, ["anchor-too-far"]],
    ["a pending anchor is no anchor yet", droneExif(), { anchor: { ...far, lat: 0, lon: 0, name: "", address: "" } }, false, []],
    ["the house pin placed from the address is not an anchor", droneExif(), { anchor: { ...far, fromAddress: true } }, false, []],
    [
      "an address origin of the photo far from the drone (flight-data mode)",
      droneExif(),
      { origin: { kind: "address", lat: 47.388, lon: 8.54, name: "Home", address: "1 Main St" } },
      true,
      ["address-too-far"],
    ],
    [
      "the pose's warnings follow the GPS notes",
      droneExif({ flight_yaw: null, gps_source: "exif", gps_conflict: true, gps_conflict_with: "drone-dji" }),
      undefined,
      true,
      ["gps-copies-disagree", "heading-from-gimbal"],
    ],
  ] as const)("%s", (_what, exif, state, flightData, want) => {
    expect(
      photoPositioningNotices(exif as never, state as PhotoEditState | undefined, flightData, inputs).map((n) => n.id),
    ).toEqual(want);
  });

  it("Info's camera: the list's description, or nothing for an unknown model", () => {
    expect(cameraDescriptionOf(droneExif())).toBe('DJI Phantom 4 Pro (1" sensor)');
    expect(cameraDescriptionOf(droneExif({ camera_model: "AV-3 Pro" }))).toBeNull();
    expect(ids()).toEqual([]);
  });
});

describe("the house pin placed by hand onto the photographed address", () => {
  const settings = { sensorScale: 1, projectionModel: "v2" as const };
  const address = { kind: "address" as const, lat: 47.388, lon: 8.54, name: "Home", address: "1 Main St", placeId: "P1" };
  const ids = (state: Parameters<typeof photoPositioningNotices>[1], flightData: boolean) =>
    photoPositioningNotices(droneExif(), state, flightData, { settings, units: () => "metric" }).map((n) => n.id);

  it.each([
    ["within 60 m of the address: only the address is far", { lat: 47.3882, lon: 8.54 }, ["address-too-far"]],
    ["with the address's place id, wherever it is", { lat: 47.4, lon: 8.54, placeId: "P1" }, ["address-too-far"]],
    ["another place: both are far", { lat: 47.4, lon: 8.54 }, ["address-too-far", "anchor-too-far"]],
  ])("%s", (_what, at, want) => {
    const anchor = { pixelX: 1, pixelY: 1, name: "pin", address: "x", ...at };
    expect(ids({ origin: address, anchor }, true)).toEqual(want);
  });

  it("an address without a usable point warns of nothing", () => {
    expect(ids({ origin: { ...address, lat: 0, lon: 0 } }, true)).toEqual([]);
  });
});
