import { describe, expect, it } from "vitest";
import { cardAction, cardNotice, doneByItself, nextStage, sampleRestartStep, type Watched } from "./progress";
import type { StepId } from "./steps";

const idle: Watched = {
  flightData: true, localSession: false, hasImage: true, hasAnchor: false, calibrated: false, hasPlaces: false, hasEnabledPlaces: false,
  exportCount: 2, sampleOpen: false, exifRead: true, hasGps: true, gpsNotice: "no gps", exportDialogOpen: false,
  hasOrigin: false, noPoseNotice: null,
};

describe("advancing by itself", () => {
  it.each<[string, StepId, Partial<Watched>, boolean]>([
    ["an anchor ends calibrate", "calibrate", { hasAnchor: true }, true],
    ["a calibration ends calibrate", "calibrate", { calibrated: true }, true],
    ["calibrate waits", "calibrate", {}, false],
    ["a shoot origin ends address in flight-data mode", "address", { hasOrigin: true }, true],
    ["a calibration does not end it there", "address", { calibrated: true }, false],
    ["a calibration ends address in calibration mode", "address", { flightData: false, calibrated: true }, true],
    ["a shoot origin does not end it there", "address", { flightData: false, hasOrigin: true }, false],
    ["a place ends pois", "pois", { hasPlaces: true }, true],
    ["an export after the step began ends export", "export", { exportCount: 3 }, true],
    ["exports from before the step do not", "export", { exportCount: 2 }, false],
    ["info waits for its button", "info", { hasAnchor: true, hasPlaces: true, exportCount: 9 }, false],
    ["select waits for its button", "select", { hasEnabledPlaces: true }, false],
    ["style waits for its button", "style", { hasPlaces: true }, false],
  ])("%s", (_, step, w, done) => {
    expect(doneByItself(step, { ...idle, ...w }, 2)).toBe(done);
  });

  it.each<[StepId, boolean, string]>([
    ["info", true, "address"],
    ["info", false, "calibrate"],
    ["calibrate", false, "address"],
    ["style", true, "export"],
    ["export", true, "explore"],
    ["export", false, "explore"],
  ])("after %s (flight data %s) comes %s", (step, flightData, next) => {
    expect(nextStage(step, flightData)).toBe(next);
  });
});

describe("the card's action", () => {
  it.each<[StepId, boolean, object]>([
    ["info", false, { kind: "button", label: "Next" }],
    ["select", false, { kind: "gate", text: "Tick at least one place" }],
    ["select", true, { kind: "button", label: "Next" }],
    ["style", false, { kind: "button", label: "Looks good → next" }],
    ["pois", true, { kind: "try", text: "go ahead — try it" }],
    ["export", false, { kind: "try", text: "go ahead — try it" }],
  ])("%s with enabled places %s", (step, hasEnabledPlaces, action) => {
    expect(cardAction(step, { hasEnabledPlaces })).toEqual(action);
  });
});

describe("card notices", () => {
  const noPose = { noPoseNotice: "This photo has no altitude in its EXIF." };
  const noGps = { flightData: false, hasGps: false, gpsNotice: "This photo has no GPS data" };
  it.each<[string, StepId, "sample" | "own", Partial<Watched>, string | null]>([
    ["no pose during pois", "pois", "own", noPose, noPose.noPoseNotice],
    ["no pose during select", "select", "own", noPose, noPose.noPoseNotice],
    ["no pose during address: none", "address", "own", noPose, null],
    ["no pose on step 1", "info", "own", noPose, noPose.noPoseNotice],
    ["no GPS on step 1 in calibration mode", "info", "own", noGps, noGps.gpsNotice],
    ["no pose on the sample: none", "pois", "sample", noPose, null],
    ["a pose: none", "pois", "own", {}, null],
    ["no GPS during calibrate", "calibrate", "own", noGps, noGps.gpsNotice],
    ["no GPS during address", "address", "own", noGps, noGps.gpsNotice],
    ["no GPS during pois", "pois", "own", noGps, noGps.gpsNotice],
    ["no GPS during select: none", "select", "own", noGps, null],
    ["no GPS in flight-data mode: the GPS notice is not used", "calibrate", "own", { ...noGps, flightData: true }, null],
    ["metadata not read yet: none", "pois", "own", { ...noGps, exifRead: false }, null],
  ])("%s", (_, step, mode, w, notice) => {
    expect(cardNotice(step, mode, { ...idle, ...w })).toBe(notice);
  });

  it("the sample continues at address in flight-data mode, else at calibrate", () => {
    expect([sampleRestartStep(true), sampleRestartStep(false)]).toEqual(["address", "calibrate"]);
  });
});
