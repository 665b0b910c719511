import { describe, expect, it } from "vitest";
import { horizonY, type Camera } from "../camera";
import { cameraHorizon, labelRoomLines, labelSizeOf } from "./frame";

const cam: Camera = {
  lat: 0, lon: 0, altitude: 80, yawDeg: 0, pitchDeg: -20, fPxH: 3000, fPxV: 3000, cx: 2000, cy: 1500,
  imageWidth: 4000, imageHeight: 3000, cropAngle: 0,
};

describe("the photo's frame for the pin choice", () => {
  it("one horizon row for a level frame, a row per column for a turned one", () => {
    expect(cameraHorizon(cam)).toBe(horizonY(cam));
    const turned = cameraHorizon({ ...cam, cropAngle: 8 });
    expect(typeof turned).toBe("function");
    const at = turned as (u: number) => number;
    expect(at(0)).toBeCloseTo(horizonY({ ...cam, cropAngle: 8 }, 0), 9);
    // A positive crop angle lifts the horizon toward the right edge.
    expect(at(4000)).toBeLessThan(at(0));
  });

  it.each([
    ["1.2km", false, ["1.2km"]],
    ["1.2km", true, ["1.2km", "59 min drive", "59 min walk"]],
    [null, true, ["59 min drive", "59 min walk"]],
    [null, false, null],
  ])("a label with %j (travel times shown: %s) is sized for %j", (text, travel, want) => {
    expect(labelRoomLines(text, travel)).toEqual(want);
  });

  it("a measured box is taken centred over its dot, as wide as its wider side", () => {
    expect(labelSizeOf({ box: [-40, -30, 60, 0], lineWidth: 2, legReach: 12 })).toEqual({ width: 120, height: 30, reach: 12 });
    expect(labelSizeOf({ box: [-50, -24, 50, 0], lineWidth: 2, legReach: null })).toEqual({ width: 100, height: 24, reach: null });
  });
});
