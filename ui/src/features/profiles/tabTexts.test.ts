import { describe, expect, it } from "vitest";
import { filterProfiles, poisValue, sortProfiles, distanceValue, fontValue, keptValue, noMatchText } from "./tabTexts";

const p = (name: string) => ({ id: name, name, style: {} });

describe("the custom list", () => {
  it("sorts without regard to case or accents", () => {
    expect(sortProfiles(["beta", "Émile", "alpha", "Zed", "eve", "Ålesund"].map(p)).map((x) => x.name)).toEqual([
      "Ålesund", "alpha", "beta", "Émile", "eve", "Zed",
    ]);
  });
  it.each([
    ["  ", 3],
    ["AG", 2],
    [" agency b", 1],
    ["zz", 0],
  ])("search %j matches %i", (q, n) => expect(filterProfiles(["Agency Blue", "my agency", "Dark"].map(p), q)).toHaveLength(n));
  it("names the trimmed search when nothing matches", () => expect(noMatchText("  zz ")).toBe('No profiles match "zz".'));
});

describe("what to save", () => {
  it.each([
    [{ count: 1, total: 1, cannotKeep: 0 }, null, "1 POI"],
    [{ count: 12, total: 12, cannotKeep: 2 }, null, "12 POIs (2 cannot be kept)"],
    [{ count: 50, total: 73, cannotKeep: 0 }, null, "50 of 73 POIs"],
    [{ count: 0, total: 0, cannotKeep: 0 }, 4, "4 POIs (kept)"],
    [{ count: 0, total: 0, cannotKeep: 1 }, 1, "1 POI (kept) (1 cannot be kept)"],
    [{ count: 0, total: 0, cannotKeep: 0 }, null, "None"],
  ])("POIs %j, stored %s → %s", (now, stored, text) => expect(poisValue(now, stored)).toBe(text));

  it.each([
    [["Web 2048", null], "Web 2048"],
    [[null, "Print"], "Print (kept)"],
    [[null, null], "None"],
  ] as const)("kept value %j → %s", ([c, s], text) => expect(keptValue(c, s)).toBe(text));

  it("distance and font texts", () => {
    expect(distanceValue({ distanceMeasure: "straight", distanceDisplay: "walkTime", metricKm: false })).toBe("Straight line, Walk time");
    expect(distanceValue({ distanceMeasure: "route", distanceDisplay: "distance", metricKm: true })).toBe("Route distance, Distance");
    expect(fontValue("Lora", "x")).toBe("Lora");
    expect(fontValue(null, "Brand Sans")).toBe("Brand Sans (not on this computer)");
    expect(fontValue(null, undefined)).toBe("Not on this computer");
  });
});
