import { describe, expect, it } from "vitest";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import { BUILT_IN_PROFILES } from "./builtIns";
import { carriesFont } from "./profileRecord";

describe("the Agencies list", () => {
  it("holds the ten looks in order, each the default style with its changes only", () => {
    const rows = BUILT_IN_PROFILES.map((p) => {
      const changed = Object.fromEntries(
        Object.entries(p.style).filter(([k, v]) => (LABEL_STYLE_DEFAULTS as Record<string, unknown>)[k] !== v),
      );
      return [p.id, p.name, changed];
    });
    const look = (bgColor: string, textColor: string, shape: string, opacity: number, extra: Record<string, unknown> = {}) => ({
      ...(bgColor === LABEL_STYLE_DEFAULTS.bgColor ? {} : { bgColor }),
      ...(textColor === LABEL_STYLE_DEFAULTS.textColor ? {} : { textColor }),
      ...(shape === LABEL_STYLE_DEFAULTS.shape ? {} : { shape }),
      opacity,
      ...extra,
    });
    const off = { showDistance: false };
    expect(rows).toEqual([
      ["clean", "Clean", look("#ffffff", "#1a1a1a", "pill", 0.9, off)],
      ["dark", "Dark", look("#1a1a1a", "#ffffff", "rounded", 0.85)],
      ["agencyyellow", "Agency Yellow", look("#fee600", "#1a1a1a", "square", 0.95, off)],
      ["agencyforest", "Agency Forest", look("#2d5a4a", "#ffffff", "pill", 0.95, off)],
      ["agencyscarlet", "Agency Scarlet", look("#1a1a1a", "#e63329", "rounded", 0.95)],
      ["agencyamber", "Agency Amber", look("#1a1a1a", "#f5a623", "rounded", 0.95)],
      ["agencyplum", "Agency Plum", look("#5c2d3e", "#ffffff", "rounded", 0.95, off)],
      ["agencyblue", "Agency Blue", look("#0056a4", "#ffffff", "square", 0.95)],
      ["agencycrimson", "Agency Crimson", look("#1a1a1a", "#ffffff", "rounded", 0.95, { borderColor: "#c41230", borderWidth: 2 })],
      ["agencynavy", "Agency Navy", look("#002855", "#00b5e2", "rounded", 0.95)],
    ]);
  });

  it("carry no key but the look, and set their font (Inter)", () => {
    for (const p of BUILT_IN_PROFILES) {
      expect(Object.keys(p).sort()).toEqual(["id", "isBuiltIn", "name", "style"]);
      expect(carriesFont(p)).toBe(true);
      expect(p.style.fontId).toBe("bundled:inter");
    }
  });
});
