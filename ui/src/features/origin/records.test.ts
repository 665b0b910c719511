import { describe, expect, it } from "vitest";
import type { ShootOrigin } from "../../domain/photoEdit";
import { distanceFrom, distanceOrigin, travelOrigin, type DistanceOriginInput } from "./records";

const drone = { lat: -33.87, lon: 151.2 };
const address: ShootOrigin = { kind: "address", lat: -33.871, lon: 151.201, name: "12 Main St", address: "12 Main St, Town" };
const camera: ShootOrigin = { kind: "camera", lat: -33.872, lon: 151.202, from: "crossing" };
const anchor = { lat: -33.873, lon: 151.203 };
const base: DistanceOriginInput = { drone, flightData: true };

describe("distanceOrigin", () => {
  it.each<[string, Partial<DistanceOriginInput>, ReturnType<typeof distanceOrigin>]>([
    ["an address point", { folder: address }, { from: "address", lat: address.lat, lon: 151.201 }],
    ["the photo's own origin before the folder's", { own: camera, folder: address }, { from: "camera", lat: -33.872, lon: 151.202 }],
    ["an address without a usable point falls to the house pin", { folder: { ...address, lat: 0, lon: 0 }, anchor }, { from: "anchor", ...anchor }],
    ["a camera origin without a usable point gives none, not the pin", { folder: { ...camera, lat: 0, lon: 0 }, anchor }, null],
    ["the drone, chosen", { folder: { kind: "drone" } }, { from: "drone", ...drone, chosen: true }],
    ["the drone chosen, without a valid position", { folder: { kind: "drone" }, drone: { lat: 0.5, lon: 0.5 } }, null],
    ["no origin: the pin", { anchor }, { from: "anchor", ...anchor }],
    ["no origin and no pin in flight-data mode", {}, null],
    ["calibration mode ignores origins: the anchor", { flightData: false, folder: address, anchor }, { from: "anchor", ...anchor }],
    ["calibration mode without an anchor: the drone", { flightData: false, folder: address }, { from: "drone", ...drone, chosen: false }],
    ["calibration mode without a drone position", { flightData: false, drone: null }, null],
  ])("%s", (_name, over, want) => {
    expect(distanceOrigin({ ...base, ...over })).toEqual(want);
  });
});

describe("distances and the travel origin", () => {
  const place = { lat: -33.88, lon: 151.21 };
  it("measures flat from a point and takes the projection's distance from the drone", () => {
    const fromPoint = distanceFrom({ from: "address", lat: -33.87, lon: 151.21 }, place, 5);
    expect(fromPoint).toBeCloseTo(1109, -1);
    expect(distanceFrom({ from: "drone", ...drone, chosen: true }, place, 777)).toBe(777);
    expect(distanceFrom(null, place, 777)).toBeNull();
  });

  it.each<[string, Parameters<typeof travelOrigin>[0], { lat: number; lon: number } | null]>([
    ["a point", { from: "camera", lat: 1, lon: 2 }, { lat: 1, lon: 2 }],
    ["the drone when chosen", { from: "drone", ...drone, chosen: true }, drone],
    ["not the drone as a mere fallback", { from: "drone", ...drone, chosen: false }, null],
    ["none", null, null],
  ])("%s", (_name, o, want) => expect(travelOrigin(o)).toEqual(want));
});
