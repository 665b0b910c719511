import { beforeEach, describe, expect, it } from "vitest";
import { useProject } from "../../state/project";
import {
  COLOR_SLIDERS, TONE_SLIDERS, defaultAdjustments, formatAdjustment, parseTyped, resetAllAdjustments, resetSection,
  setAdjustment,
} from "./adjustments";

const exposure = TONE_SLIDERS[0]!;
const contrast = TONE_SLIDERS[1]!;

describe("slider values", () => {
  it.each<[string, typeof exposure, number, string]>([
    ["exposure up", exposure, 1.25, "+1.3 EV"],
    ["exposure down", exposure, -0.5, "-0.5 EV"],
    ["exposure zero", exposure, 0, "0.0 EV"],
    ["a tiny negative rounds to zero", exposure, -0.04, "0.0 EV"],
    ["contrast up", contrast, 12, "+12"],
    ["contrast down", contrast, -7, "-7"],
    ["contrast zero", contrast, 0, "0"],
  ])("%s shows %s", (_n, def, v, text) => expect(formatAdjustment(def, v)).toBe(text));

  it.each<[string, typeof exposure, string, number | null]>([
    ["a number", contrast, "42", 42],
    ["with its sign and unit", exposure, "+1.5 EV", 1.5],
    ["clamped to the range", contrast, "250", 100],
    ["clamped below", exposure, "-9", -4],
    ["onto the slider's steps", exposure, "0.26", 0.3],
    ["a decimal comma", exposure, "-0,5", -0.5],
    ["text that is not a number", contrast, "abc", null],
    ["a number with trailing text", contrast, "12px", null],
    ["empty", contrast, "  ", null],
  ])("typed %s", (_n, def, text, want) => expect(parseTyped(def, text)).toBe(want));
});

describe("changes to a photo's adjustments", () => {
  const P = "/f/a.jpg";
  const adj = () => useProject.getState().edits[P]?.adjustments;
  beforeEach(() => useProject.setState({ edits: {} }));

  it("the first change starts from the defaults; section and whole resets", () => {
    setAdjustment(P, "contrast", 20);
    expect(adj()).toEqual({ ...defaultAdjustments(), contrast: 20 });
    setAdjustment(P, "tint", -5);
    resetSection(P, COLOR_SLIDERS.map((s) => s.key));
    expect(adj()).toEqual({ ...defaultAdjustments(), contrast: 20 });
    setAdjustment(P, "exposure", 1);
    resetAllAdjustments(P);
    expect(adj()).toEqual(defaultAdjustments());
  });

  it("resets of a photo without adjustments change nothing", () => {
    const before = useProject.getState().edits;
    resetAllAdjustments(P);
    resetSection(P, ["exposure"]);
    expect(useProject.getState().edits).toBe(before);
  });
});
