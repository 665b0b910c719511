import { describe, expect, it } from "vitest";
import { parseAutoPoiMaxDistance } from "../../domain/settings";
import { maxDistanceScale, maxDistanceText, metresOfSlider, sliderValueOf } from "./distanceSlider";

describe("distance slider", () => {
  it("every mile step is stored on the 100 m grid and reads back as the same step", () => {
    const { min, max, step } = maxDistanceScale("imperial");
    const stored = new Set<number>();
    for (let i = 0; min + i * step <= max + 1e-9; i++) {
      const v = Math.round((min + i * step) * 10) / 10;
      const m = metresOfSlider(v, "imperial");
      expect(parseAutoPoiMaxDistance(String(m))).toBe(m);
      expect(sliderValueOf(m, "imperial")).toBe(v);
      stored.add(m);
    }
    expect(stored.size).toBe(20);
  });

  it.each([
    [500, "metric", 500, "up to 500m"],
    [2300, "metric", 2300, "up to 2.3km"],
    [3500, "metric", 3500, "up to 3.5km"],
    [500, "imperial", 0.3, "up to 0.3mi"],
    [2300, "imperial", 1.4, "up to 1.4mi"],
    [3500, "imperial", 2.2, "up to 2.2mi"],
  ] as const)("%d m in %s sits at %d and reads %j", (m, units, value, text) => {
    expect(sliderValueOf(m, units)).toBe(value);
    expect(metresOfSlider(value, units)).toBe(m);
    expect(maxDistanceText(m, units)).toBe(text);
  });
});
