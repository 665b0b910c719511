import { describe, expect, it } from "vitest";
import { activeChoice, applyChoice, clampLogoSize, markerStyleOf, type MarkerChoice } from "./markerChoice";

const A = "/f/a.jpg", B = "/f/b.jpg", C = "/f/c.jpg";

describe("applyChoice", () => {
  it.each<[string, MarkerChoice, string[], { mode: MarkerChoice | null; hidden: [string, boolean][] }]>([
    ["Image off, nothing else selected", "image-off", [A], { mode: null, hidden: [[A, true]] }],
    ["Image off with three selected, the shown one among them", "image-off", [A, B, C], { mode: null, hidden: [[A, true], [B, true], [C, true]] }],
    ["Image off with two selected, the shown one not among them", "image-off", [B, C], { mode: null, hidden: [[A, true]] }],
    ["Image off with no selection", "image-off", [], { mode: null, hidden: [[A, true]] }],
    ["another choice shows it again on the shown photo only", "house", [A, B, C], { mode: "house", hidden: [[A, false]] }],
    ["All off", "off", [A], { mode: "off", hidden: [[A, false]] }],
  ])("%s", (_name, choice, selected, want) => {
    expect(applyChoice(choice, A, selected)).toEqual(want);
  });
});

describe("the choice shown as selected", () => {
  it.each([
    ["pin", false, "pin"],
    ["logo", false, "logo"],
    ["off", false, "off"],
    ["logo", true, "image-off"],
    // Written by older versions as a folder-wide mode.
    ["image-off", false, "image-off"],
    ["sparkle", false, null],
  ])("mode %s, hidden %s → %s", (mode, hidden, want) => expect(activeChoice(mode, hidden)).toBe(want));
});

describe("the stored marker style", () => {
  it("fills the defaults and ignores unusable values", () => {
    expect(markerStyleOf(null)).toEqual({ mode: "pin", showAddress: true, logoSize: 100, logoShadow: false });
    expect(markerStyleOf({ mode: "logo", showAddress: false, logoSize: -3, logoShadow: "yes" })).toEqual({
      mode: "logo",
      showAddress: false,
      logoSize: 100,
      logoShadow: false,
    });
  });

  it.each([
    [7, 20],
    [20, 20],
    [102, 100],
    [103, 105],
    [999, 400],
    [Number.NaN, 100],
  ])("logo size %s → %s", (v, want) => expect(clampLogoSize(v)).toBe(want));
});
