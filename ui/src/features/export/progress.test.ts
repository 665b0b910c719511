// @vitest-environment node
import { describe, expect, it } from "vitest";
import { nextExportProgress, type ExportProgress } from "../../domain/assets";
import { progressPercent, progressText } from "./progress";

const p = (done: number, total: number, phase = "exporting"): ExportProgress => ({ done, total, phase });

describe("export progress", () => {
  it.each([
    ["preparing", p(1, 3, "preparing"), "Preparing 1 / 3 images…", 33],
    ["exporting", p(2, 3), "Exporting 2 / 3 images…", 67],
    ["complete", p(3, 3), "Export complete — 3 images", 100],
    ["complete, one photo", p(1, 1), "Export complete — 1 image", 100],
    ["preparing everything is not complete", p(3, 3, "preparing"), "Preparing 3 / 3 images…", 100],
    ["nothing to do", p(0, 0, "preparing"), "Preparing 0 / 0 images…", 0],
  ])("%s", (_name, state, text, pct) => {
    expect([progressText(state), progressPercent(state)]).toEqual([text, pct]);
  });

  it("within a phase a late smaller count does not move the bar back; a new phase replaces it", () => {
    let s: ExportProgress | null = null;
    for (const e of [p(0, 4, "preparing"), p(1, 4, "preparing"), p(0, 4), p(3, 4), p(2, 4), p(4, 4), p(1, 4)]) s = nextExportProgress(s, e);
    expect(s).toEqual(p(4, 4));
    expect(nextExportProgress(p(3, 4), p(0, 4, "preparing"))).toEqual(p(0, 4, "preparing"));
  });
});
