import { describe, expect, it } from "vitest";
import { SHAPE_CHOICES, shapeChoiceOf, shapePatch } from "./labelShape";

describe("the label shape choice", () => {
  it("writes the mode for Icon and the shape with the standard mode otherwise, and reads back what it wrote", () => {
    const from = { mode: "icon", shape: "pill" };
    for (const { value } of SHAPE_CHOICES) {
      const written = { ...from, ...shapePatch(value) };
      expect(shapeChoiceOf(written)).toBe(value);
    }
    expect(shapePatch("icon")).toEqual({ mode: "icon" });
    expect(shapePatch("minimal")).toEqual({ shape: "minimal", mode: "standard" });
    expect(shapePatch("square")).toEqual({ shape: "square", mode: "standard" });
  });

  it.each<[string, { mode?: string; shape?: string }, string]>([
    ["the default style", {}, "rounded"],
    ["an older minimal mode", { mode: "minimal", shape: "pill" }, "minimal"],
    ["icon wins over a shape", { mode: "icon", shape: "minimal" }, "icon"],
    ["an unknown shape shows as Rounded", { mode: "standard", shape: "hexagon" }, "rounded"],
  ])("%s", (_name, style, want) => {
    expect(shapeChoiceOf(style)).toBe(want);
  });
});
