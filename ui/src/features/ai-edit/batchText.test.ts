// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AiBatch } from "../../state/aiEdits";
import { batchIcon, batchLine } from "./batchText";

const b = (o: Partial<AiBatch>): AiBatch => ({
  action: "golden_hour", total: 5, done: 2, ok: [], failed: [], skipped: [], running: true, ...o,
});

describe("batch bar line", () => {
  it.each<[string, Partial<AiBatch>, string, string]>([
    ["running", {}, "Applying golden hour — 2/5", "spinner"],
    ["all ok", { running: false, done: 5, ok: ["a", "b", "c", "d", "e"] }, "Batch done: 5 ok", "check"],
    ["with failures and skips", { running: false, done: 5, ok: ["a", "b"], failed: ["c"], skipped: ["d", "e"] },
      "Batch done: 2 ok · 1 not applied · 2 skipped", "warning"],
    ["only skips", { running: false, done: 2, ok: ["a"], skipped: ["b"] }, "Batch done: 1 ok · 1 skipped", "check"],
    ["cancelled by a folder change", { cancelled: "folder", done: 3 }, "Batch cancelled — folder changed · 3/5", "spinner"],
    ["cancelled and ended, nothing failed", { cancelled: "folder", running: false, done: 5, ok: ["a"] },
      "Batch cancelled — folder changed · 5/5", "check"],
    ["cancelled and ended after a failure", { cancelled: "folder", running: false, done: 5, ok: ["a"], failed: ["b"] },
      "Batch cancelled — folder changed · 5/5", "warning"],
  ])("%s", (_, o, line, icon) => {
    expect(batchLine(b(o))).toBe(line);
    expect(batchIcon(b(o))).toBe(icon);
  });
});
