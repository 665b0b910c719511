// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { exportSummary, failureAlert, fontNameOf, type ExportResult, type LogoState, type SummaryInput } from "./summary";

const ok = (name: string, warnings: string[] = [], details?: ExportResult["warning_details"]): ExportResult => ({
  success: true,
  output_path: `/out/${name}`,
  error: null,
  warnings,
  ...(details ? { warning_details: details } : {}),
});
const skipped: ExportResult = { success: true, output_path: "/out/old.jpg", error: "Skipped (file exists)", warnings: [] };
const failed = (error: string): ExportResult => ({ success: false, output_path: "", error, warnings: [] });

const summary = (results: ExportResult[], over: Partial<SummaryInput> = {}) =>
  exportSummary({ results, logoStates: [], straightLine: 0, travelTimes: false, fontName: (id) => `<${id}>`, ...over });

describe("exportSummary", () => {
  it.each<[string, ExportResult[], Partial<SummaryInput>, string, "positive" | "warning"]>([
    ["one photo", [ok("a.jpg")], {}, "1 image exported", "positive"],
    ["plural", [ok("a.jpg"), ok("b.jpg")], {}, "2 images exported", "positive"],
    ["nothing exported is shown, and warns", [skipped], {}, "0 images exported · 1 skipped — file exists", "warning"],
    ["a skip is no export and no failure", [ok("a.jpg"), skipped, skipped], {}, "1 image exported · 2 skipped — file exists", "positive"],
    ["failures", [ok("a.jpg"), failed("x"), failed("y")], {}, "1 image exported · 2 failed", "warning"],
    ["straight-line distances instead of routes", [ok("a.jpg"), ok("b.jpg")], { straightLine: 1 },
      "2 images exported · 1 image with straight-line distances (route distances unavailable)", "warning"],
    ["straight-line distances instead of travel times", [ok("a.jpg")], { straightLine: 2, travelTimes: true },
      "1 image exported · 2 images with straight-line distances (travel times unavailable)", "warning"],
    ["logo states: unreadable before or during the export, none selected; only exported photos count",
      [ok("a.jpg"), ok("b.jpg", ["logo_unreadable"]), ok("c.jpg"), failed("x"), ok("d.jpg", ["logo_unreadable"])],
      { logoStates: ["unreadable", "sent", "not-selected", "not-selected", "none"] as LogoState[] },
      "4 images exported · 2 images without the logo (logo file can't be read) · 1 image without the logo (no logo selected) · 1 failed",
      "warning"],
    ["lighter text and emoji", [ok("a.jpg", ["fallback_not_bold", "label_glyph_not_drawn"]), ok("b.jpg", ["fallback_not_bold"])], {},
      "2 images exported · 2 images with label or boundary text characters lighter than in the preview (their system font has no bold) · 1 image with emoji left out of a label (the export cannot draw colour emoji yet)",
      "warning"],
  ])("%s", (_name, results, over, text, tone) => {
    const s = summary(results, over);
    expect([s.text, s.tone, s.sticky]).toEqual([text, tone, false]);
  });

  it("extra lines: fonts once per id first, then metadata and overlay lines in result order, the characters last; sticky", () => {
    const s = summary([
      ok("a.jpg", ["overlay_part_skipped", "font_unavailable", "glyph_missing"], { fonts: ["custom:1"], parts: ["base_dot", "anchor_house", "sparkle"], chars: ["★", "☃"] }),
      ok("b.jpg", ["metadata_not_preserved", "font_unavailable", "glyph_missing"], { fonts: ["custom:1", "custom:2"], chars: ["☃", "✈"] }),
      failed("x"),
    ]);
    expect(s.text.split("\n")).toEqual([
      "2 images exported · 1 failed",
      "The font <custom:1> could not be read, so these labels were exported in Inter.",
      "The font <custom:2> could not be read, so these labels were exported in Inter.",
      "Part of the overlay (dot) could not be drawn in a.jpg.",
      "Part of the overlay (house) could not be drawn in a.jpg.",
      "Part of the overlay (sparkle) could not be drawn in a.jpg.",
      "The photo's EXIF, XMP and ICC data could not be copied into b.jpg.",
      "These characters are not in any Velmorant font and export as boxes: ★ ☃ ✈",
    ]);
    expect([s.tone, s.sticky]).toEqual(["warning", true]);
  });

  it("an extra line alone makes the toast a warning", () => {
    const s = summary([ok("a.jpg", ["metadata_not_preserved"])]);
    expect([s.tone, s.sticky]).toEqual(["warning", true]);
  });
});

describe("failureAlert", () => {
  it("lists every failed photo's error, one per line, led by its file name; none without failures", () => {
    const results = [ok("a.jpg"), failed("Failed to load image: gone"), skipped, failed("Invalid output name: ../x")];
    expect(failureAlert(results, ["/s/a.jpg", "/s/DJI_XTS.jpg", "/s/c.jpg", "/s/d.dng"])).toBe(
      "Export completed with 2 error(s):\nDJI_XTS.jpg: Failed to load image: gone\nd.dng: Invalid output name: ../x",
    );
    expect(failureAlert([ok("a.jpg"), skipped])).toBeNull();
  });
});

describe("fontNameOf", () => {
  const states = [{ freeTexts: [{ content: "x", fontSize: 9, color: "#fff", x: 0, y: 0, fontId: "custom:text", fontName: "Text Face" }] }] as unknown as PhotoEditState[];
  const library = (id: string) => (id === "custom:lib" ? "Library Face" : null);
  it.each([
    ["the library's name first", "custom:lib", { fontId: "custom:lib", fontName: "Style Face" }, "Library Face"],
    ["then the label style's", "custom:style", { fontId: "custom:style", fontName: "Style Face" }, "Style Face"],
    ["then a text's", "custom:text", null, "Text Face"],
    ["then the custom id shortened", "custom:0123456789abcdef", null, "0123456789ab…"],
    ["else the id", "bundled:lora", null, "bundled:lora"],
  ] as const)("%s", (_name, id, style, want) => {
    expect(fontNameOf(id, library, style, states)).toBe(want);
  });
});
