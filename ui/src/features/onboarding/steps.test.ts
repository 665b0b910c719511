import { describe, expect, it } from "vitest";
import { STEPS, stepsFor, type StepId } from "./steps";

describe("step lists", () => {
  it.each([
    [true, ["info", "address", "pois", "select", "style", "export"]],
    [false, ["info", "calibrate", "address", "pois", "select", "style", "export"]],
  ])("flight data %s", (flightData, steps) => {
    expect(stepsFor(flightData)).toEqual(steps);
  });
});

describe("step cells", () => {
  // step, target, title, button, tab in flight-data mode, tab in calibration mode, placement
  it.each<[StepId, string, string, string | null, string | null, string | null, string]>([
    ["info", "#onboarding-exif", "Your photo, understood", "Next", "info", "info", "left"],
    ["calibrate", "#onboarding-viewer", "Drop your anchor", null, "poi-search", "calibrate", "left"],
    ["address", "#onboarding-anchor-address", "Name the spot", null, "poi-search", "calibrate", "left"],
    ["pois", "#onboarding-right-sidebar", "Find the places that sell", null, "poi-search", "poi-search", "left"],
    ["select", "#onboarding-right-sidebar", "Pick the ones that matter", "Next", "pois-in-image", "pois-in-image", "left"],
    ["style", "#onboarding-right-sidebar", "Make it yours", "Looks good → next", "profile", "profile", "left"],
    ["export", "#tour-export-btn", "Deliver", null, null, null, "below"],
  ])("%s", (step, target, title, button, tabFlight, tabCal, placement) => {
    const d = STEPS[step];
    expect([d.target, d.title, d.button, d.tab(true), d.tab(false), d.placement]).toEqual([
      target, title, button, tabFlight, tabCal, placement,
    ]);
  });
});

describe("texts per mode and run", () => {
  // Only the cells whose text depends on the mode or the run; [flight sample, flight own, cal sample, cal own] starts.
  it.each<[StepId, string, string, string, string]>([
    ["calibrate", "We've marked a known landmark", "Hit “Set Anchor Point”", "We've marked a known landmark", "Hit “Set Anchor Point”"],
    ["address", "Search “Riverstage” and select", "Search the photographed address", "Now tell Velmorant what you clicked", "Type the address of the spot"],
  ])("%s", (step, fs, fo, cs, co) => {
    const t = (flightData: boolean, sample: boolean) => STEPS[step].text({ flightData, sample });
    expect(t(true, true).startsWith(fs)).toBe(true);
    expect(t(true, false).startsWith(fo)).toBe(true);
    expect(t(false, true).startsWith(cs)).toBe(true);
    expect(t(false, false).startsWith(co)).toBe(true);
  });

  it("mentions Auto POI only in flight-data mode", () => {
    expect(STEPS.pois.text({ flightData: true, sample: true })).toContain("let Auto POI (5) pin the best ones");
    expect(STEPS.pois.text({ flightData: false, sample: true })).not.toContain("Auto POI");
  });

  it.each<[StepId, boolean, string | null]>([
    ["address", true, "Labels a little off? With Correct all POIs on"],
    ["address", false, "Need it tighter later?"],
    ["select", true, "drag the house pin upward"],
    ["select", false, "drag the anchor pin upward"],
    ["info", true, null],
    ["export", false, null],
  ])("extra line of %s (flight data %s)", (step, flightData, part) => {
    const extra = STEPS[step].extra({ flightData, sample: false });
    if (part === null) expect(extra).toBeNull();
    else expect(extra).toContain(part);
  });
});

describe("a local session (no address or place search)", () => {
  const texts = (step: StepId, flightData: boolean, sample: boolean, local: boolean) =>
    STEPS[step].text({ flightData, sample, local });

  it.each<[StepId, boolean, boolean, string]>([
    ["address", true, true, "Hit “Skip: measure from the shoot itself”"],
    ["address", true, false, "Hit “Skip: measure from the shoot itself”"],
    ["address", false, true, "turn on Pins from flight data in Settings"],
    ["pois", true, true, "hit “Add custom POI”, click the marked stage on the photo"],
    ["pois", true, false, "hit “Add custom POI”, click a place you know"],
    ["pois", false, false, "Once the photo is calibrated, add a place by hand"],
  ])("%s (flight data %s, sample %s) says what needs an account and leads through what works", (step, flightData, sample, part) => {
    const t = texts(step, flightData, sample, true);
    expect(t).toContain("needs a signed-in account");
    expect(t).toContain(part);
    expect(t).not.toMatch(/Search “Riverstage”|Auto POI|Pick categories/);
  });

  it("signed in, every text is the walkthrough's own wording", () => {
    for (const step of ["info", "calibrate", "address", "pois", "select", "style", "export"] as StepId[])
      for (const flightData of [true, false])
        for (const sample of [true, false])
          expect(texts(step, flightData, sample, false)).toBe(STEPS[step].text({ flightData, sample }));
    expect(texts("address", true, true, false)).toBe(
      "Search “Riverstage” and select it from the list: distances and travel times are measured from it.",
    );
  });

  it("the places step shows POIs in image instead of POI Search", () => {
    expect([STEPS.pois.tab(true, true), STEPS.pois.tab(false, true), STEPS.pois.tab(true, false)]).toEqual([
      "pois-in-image", "pois-in-image", "poi-search",
    ]);
  });

  it("step 1 on an own photo without a pose does not claim what it lacks", () => {
    expect(STEPS.info.text({ flightData: true, sample: false, unposed: true })).not.toContain("GPS, altitude and camera angle");
    expect(STEPS.info.text({ flightData: true, sample: false })).toContain("GPS, altitude and camera angle");
  });
});
