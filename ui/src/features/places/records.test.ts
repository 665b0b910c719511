import { describe, expect, it } from "vitest";
import type { ProjectPlace } from "../../state/project";
import {
  autoPlaceId,
  distancePrefsOf,
  inReach,
  isAdjusted,
  labelDistanceText,
  matchesPlace,
  newPlaceId,
  placeKey,
  starredReach,
  starredReachNote,
  travelModeOf,
  type DistancePrefs,
  type TravelData,
} from "./records";

const place = (o: Partial<ProjectPlace>): ProjectPlace => ({ id: "p", name: "P", lat: 10, lon: 20, address: "", ...o });

describe("place keys and ids", () => {
  it.each([
    [{ placeId: "ChIJabc", lat: 1, lon: 2 }, "ChIJabc"],
    [{ lat: 51.123456, lon: -0.000004 }, "ll:51.12346,-0.00000"],
    [{ placeId: "", lat: -33.8, lon: 151.2 }, "ll:-33.80000,151.20000"],
  ])("placeKey(%j) = %s", (p, key) => expect(placeKey(p)).toBe(key));

  it("builds both id forms", () => {
    const seq = [0, 0.5, 0.999, 0.1];
    let i = 0;
    expect(newPlaceId(1700000000000, () => seq[i++]!)).toBe("poi-1700000000000-0iz3");
    expect(newPlaceId(5)).toMatch(/^poi-5-[0-9a-z]{4}$/);
    expect(autoPlaceId("ChIJx")).toBe("poi-place-ChIJx");
  });
});

describe("matching a place against the project", () => {
  it.each([
    ["same provider id", place({ placeId: "A" }), { placeId: "A", lat: 0, lon: 0 }, true],
    ["other provider id, same spot", place({ placeId: "A" }), { placeId: "B", lat: 10, lon: 20 }, false],
    ["project place with id, input without", place({ placeId: "A" }), { lat: 10, lon: 20 }, false],
    ["no id, within 0.0001° on both axes", place({}), { placeId: "B", lat: 10.00009, lon: 19.99991 }, true],
    ["no id, latitude off by 0.00011°", place({}), { lat: 10.00011, lon: 20 }, false],
    ["no id, longitude off by 0.00011°", place({}), { lat: 10, lon: 20.00011 }, false],
  ])("%s", (_n, project, input, expected) => expect(matchesPlace(project, input)).toBe(expected));
});

describe("adjusted on a photo", () => {
  it.each([
    ["nothing stored", {}, false],
    ["label where Auto POI put it", { poiOffsets: { p: { x: 4, y: 5 } }, autoLabelOffsets: { p: { x: 4, y: 5 } } }, false],
    ["label moved from its automatic place", { poiOffsets: { p: { x: 4, y: 6 } }, autoLabelOffsets: { p: { x: 4, y: 5 } } }, true],
    ["label offset without an automatic one", { poiOffsets: { p: { x: 0, y: 0 } } }, true],
    ["automatic offset only (label back to its default)", { autoLabelOffsets: { p: { x: 1, y: 1 } } }, true],
    ["dot moved", { poiBaseOffsets: { p: { x: 0, y: 3 } } }, true],
    ["another place moved", { poiBaseOffsets: { q: { x: 0, y: 3 } }, poiOffsets: { q: { x: 1, y: 1 } } }, false],
  ])("%s", (_n, state, expected) => expect(isAdjusted(state, "p")).toBe(expected));
});

describe("reach", () => {
  const poi = (distance: number) => ({ id: "p", name: "P", x: 0, y: 0, visible: true, distance, bearing: 0 });
  it.each([
    [undefined, 10000, {}, true],
    [undefined, 10001, {}, false],
    ["lifestyle", 1500, {}, true],
    ["lifestyle", 1501, {}, false],
    ["lifestyle", 2900, { lifestyle: "wide" }, true],
    ["schools", 5500, {}, true],
  ] as const)("category %s at %d m (%j)", (cat, d, radius, expected) =>
    expect(inReach(poi(d), cat, radius)).toBe(expected));
  it("a place that is not projected is never in reach", () => expect(inReach(undefined, undefined, {})).toBe(false));

  it.each([
    [undefined, {}, 2500],
    ["hospitals", {}, 2500],
    ["landmarks", {}, 35000],
    ["landmarks", { landmarks: "wide" }, 49000],
  ] as const)("starred reach of %s %j is %d m", (cat, radius, m) => expect(starredReach(cat, radius)).toBe(m));

  it("states the starred reach in the user's units", () => {
    expect(starredReachNote("metric")).toBe("Starred places count within 2.5km (landmarks: their own range).");
    expect(starredReachNote("imperial")).toBe("Starred places count within 1.6mi (landmarks: their own range).");
  });
});

describe("a label's distance text", () => {
  const origin = { lat: 51.50012, lon: -0.12049 };
  const travel = (mode: "drive" | "walk"): TravelData => ({
    mode,
    times: new Map([["51.500,-0.120|p", { seconds: 720, meters: 1234 }]]),
    noRoute: new Set(),
  });
  const prefs = (o: Partial<DistancePrefs>): DistancePrefs => ({
    units: "metric",
    metricKm: true,
    distanceMeasure: "route",
    distanceDisplay: "distance",
    ...o,
  });
  it.each([
    ["route metres once known (default preferences)", prefs({}), travel("drive"), "1.25km"],
    ["straight distance before the route arrives", prefs({}), null, "850m"],
    ["straight measure ignores travel data", prefs({ distanceMeasure: "straight" }), travel("drive"), "850m"],
    ["drive time", prefs({ distanceDisplay: "driveTime" }), travel("drive"), "12 min drive"],
    ["walk time", prefs({ distanceDisplay: "walkTime", distanceMeasure: "straight" }), travel("walk"), "12 min walk"],
    ["times of another mode are not used", prefs({ distanceDisplay: "walkTime" }), travel("drive"), "850m"],
    ["imperial route", prefs({ units: "imperial" }), travel("drive"), "0.8mi"],
  ])("%s", (_n, p, t, text) => expect(labelDistanceText("p", 850, origin, t, p)).toBe(text));

  it("falls back for a place the answer left out, and shows nothing without an origin", () => {
    expect(labelDistanceText("q", 850, origin, travel("drive"), prefs({ distanceDisplay: "driveTime" }))).toBe("850m");
    expect(labelDistanceText("p", null, null, travel("drive"), prefs({}))).toBeNull();
  });

  it.each([
    ["distance", "route", "drive"],
    ["distance", "straight", null],
    ["driveTime", "straight", "drive"],
    ["walkTime", "route", "walk"],
  ] as const)("display %s with measure %s asks for %s", (display, measure, mode) =>
    expect(travelModeOf({ distanceDisplay: display, distanceMeasure: measure })).toBe(mode));
});

describe("the distance settings in use", () => {
  const account: DistancePrefs = { units: "imperial", metricKm: false, distanceMeasure: "route", distanceDisplay: "distance" };
  it.each([
    ["no profile distance", null, account],
    ["a profile's settings replace the account's, units stay", { profileName: "Agency", distanceMeasure: "straight", distanceDisplay: "walkTime", metricKm: true },
      { units: "imperial", metricKm: true, distanceMeasure: "straight", distanceDisplay: "walkTime" }],
    ["an unreadable stored value is ignored", { distanceMeasure: "route", distanceDisplay: "flyTime", metricKm: true }, account],
  ])("%s", (_n, profile, want) => expect(distancePrefsOf(account, profile)).toEqual(want));
});
