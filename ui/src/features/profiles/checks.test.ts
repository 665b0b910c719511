import { describe, expect, it } from "vitest";
import { isShortText, readProfileOptions } from "./checks";

const place = (over: Record<string, unknown> = {}) => ({ name: "Park", lat: 1, lon: 2, address: "1 Road", ...over });
const textStyle = { fontSize: 24, fontId: "bundled:inter", color: "#fff", showBackground: true, bgColor: "#000", bgOpacity: 0.5 };
const boundary = {
  stroke: { color: "#fff", width: 3 },
  fill: { color: "#fff", opacity: 0 },
  outside: { color: "#000", opacity: 0.4, effectBlur: false, effectBw: true, blurAmount: 24 },
};

describe("short texts", () => {
  it.each([
    ["a", true],
    ["x".repeat(200), true],
    ["x".repeat(201), false],
    ["", false],
    ["tab\there", false],
    ["del\u007f", false],
    ["lone \ud800 high", false],
    ["lone \udc00 low", false],
    ["pair 😀", true],
    ["😀".repeat(200), true],
    [7, false],
  ])("%j → %s", (v, ok) => expect(isShortText(v)).toBe(ok));
});

describe("optional settings", () => {
  // Each row: the key's value, and whether it is accepted.
  it.each<[string, unknown, boolean]>([
    ["boundaryTextStyle", textStyle, true],
    ["boundaryTextStyle", { ...textStyle, fontSize: 0 }, false],
    ["boundaryTextStyle", { ...textStyle, fontSize: 1000 }, true],
    ["boundaryTextStyle", { ...textStyle, fontSize: Infinity }, false],
    ["boundaryTextStyle", { ...textStyle, fontName: "" }, true],
    ["boundaryTextStyle", { ...textStyle, fontName: "a\nb" }, false],
    ["boundaryTextStyle", { ...textStyle, bgOpacity: 1.01 }, false],
    ["boundaryTextStyle", { ...textStyle, showBackground: "yes" }, false],
    ["boundaryStyle", boundary, true],
    ["boundaryStyle", { ...boundary, stroke: { color: "#fff", width: 1001 } }, false],
    ["boundaryStyle", { ...boundary, outside: { ...boundary.outside, blurAmount: 10001 } }, false],
    ["boundaryStyle", { ...boundary, outside: { ...boundary.outside, effectBlur: undefined } }, false],
    ["boundaryStyle", { stroke: boundary.stroke, fill: boundary.fill }, false],
    ["distance", { distanceMeasure: "route", distanceDisplay: "walkTime", metricKm: true }, true],
    ["distance", { distanceMeasure: "crow", distanceDisplay: "distance", metricKm: false }, false],
    ["distance", { distanceMeasure: "straight", distanceDisplay: "distance" }, false],
    ["searchCategories", Array(50).fill("parks"), true],
    ["searchCategories", Array(51).fill("parks"), false],
    ["autoPoiCategories", ["parks", ""], false],
    ["autoPoi", { preset: "family", selectedOnly: false, count: 50, maxDistanceM: 100000 }, true],
    ["autoPoi", { preset: "family", selectedOnly: false, count: 2.5, maxDistanceM: 10 }, false],
    ["autoPoi", { preset: "family", selectedOnly: false, count: 3, maxDistanceM: 0 }, false],
    ["pois", Array.from({ length: 50 }, () => place()), true],
    ["pois", Array.from({ length: 51 }, () => place()), false],
    ["pois", [place(), place({ lat: 91 })], false],
    ["pois", [place({ lon: -180, address: "" })], true],
    ["pois", [place({ address: "x".repeat(501) })], false],
    ["pois", [place({ placeId: "E".repeat(300) })], true],
    ["pois", [place({ placeId: "" })], false],
    ["pois", [place({ customName: "" })], false],
    ["pois", [place({ categoryId: "parks" })], true],
    ["exportPresetId", "preset-1", true],
    ["exportPresetId", 12, false],
    ["shadow", { mode: "glow", color: "#000", blur: 4, opacity: 0.5, distance: 2 }, true],
    ["shadow", { mode: "inner", color: "#000", blur: 4, opacity: 0.5, distance: 2 }, false],
  ])("%s %# accepted: %s", (key, value, ok) => {
    const r = readProfileOptions({ [key]: value });
    expect(r.invalid).toEqual(ok ? [] : [key]);
    expect(key in r.options).toBe(ok);
  });

  it("reports each bad key once, keeps the good ones and ignores absent ones", () => {
    const r = readProfileOptions({
      distance: { distanceMeasure: "route", distanceDisplay: "distance", metricKm: false },
      pois: [place(), { name: "no position" }],
      exportPresetId: "",
      searchCategories: ["parks", "parks", "schools"],
    });
    expect(r.invalid.sort()).toEqual(["exportPresetId", "pois"]);
    expect(Object.keys(r.options).sort()).toEqual(["distance", "searchCategories"]);
    expect(r.options.searchCategories).toEqual(["parks", "schools"]);
  });
});
