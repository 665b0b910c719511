import { describe, expect, it } from "vitest";
import type { AutoPoiRun } from "../../domain/photoEdit";
import { canUndo, handOverCreated, isTouched, planUndo, withShownAgain, type UndoWorld } from "./undo";

function run(patch: Partial<AutoPoiRun> = {}): AutoPoiRun {
  return {
    at: "2026-12-17T08:00:00.000Z",
    line: "Suggested 4 places.",
    rule: false,
    maxDistanceM: 3500,
    placed: 4,
    pinIds: ["a", "b", "c", "d"],
    createdIds: ["a", "b", "c"],
    marks: { a: "m-a", b: "m-b", c: "m-c", d: "m-d" },
    prevOffsets: { a: null, b: null, c: null, d: { x: 5, y: -10 } },
    prevAutoLabelOffsets: { a: null, b: null, c: null, d: { x: 5, y: -10 } },
    shownIds: [],
    ...patch,
  };
}

function world(patch: Partial<{ inProject: string[]; onPhoto: string[]; marks: Record<string, string>; elsewhere: string[] }> = {}): UndoWorld {
  const all = ["a", "b", "c", "d"];
  const marks = { a: "m-a", b: "m-b", c: "m-c", d: "m-d", ...patch.marks };
  return {
    inProject: new Set(patch.inProject ?? all),
    onPhoto: new Set(patch.onPhoto ?? all),
    markOf: (id) => marks[id as "a"] ?? "",
    shownElsewhere: (id) => (patch.elsewhere ?? []).includes(id),
  };
}

describe("undo of a run", () => {
  it.each([
    ["the same mark, not shown again", run(), "a", "m-a", false],
    ["a changed mark", run(), "a", "m-a2", true],
    ["shown again by hand", run({ shownIds: ["a"] }), "a", "m-a", true],
    ["no stored mark", run({ marks: {} }), "a", "m-a", true],
  ])("touched: %s", (_name, r, id, mark, want) => {
    expect(isTouched(r, id, mark)).toBe(want);
  });

  it.each([
    ["everything untouched: created places leave, the reused one is hidden with its offsets back",
      world(), { remove: ["a", "b", "c"], hide: ["d"], kept: [], handOver: [] }, "Removed the 4 pins this run added."],
    ["a renamed pin stays; the others go",
      world({ marks: { b: "renamed" } }), { remove: ["a", "c"], hide: ["d"], kept: ["b"], handOver: [] }, "Removed the 3 pins left from this run."],
    ["a created place another photo shows is hidden here and handed over",
      world({ elsewhere: ["c"] }), { remove: ["a", "b"], hide: ["c", "d"], kept: [], handOver: ["c"] }, "Removed the 4 pins this run added."],
    ["pins gone from the project or hidden on the photo are left alone",
      world({ inProject: ["a", "b", "d"], onPhoto: ["a", "c", "d"] }), { remove: ["a"], hide: ["d"], kept: [], handOver: [] }, "Removed the 2 pins left from this run."],
    ["only one left", world({ inProject: ["d"] }), { remove: [], hide: ["d"], kept: [], handOver: [] }, "Removed the pin left from this run."],
  ])("%s", (_name, w, want, sentence) => {
    const plan = planUndo(run(), w);
    expect({ remove: plan.remove, hide: plan.hide.map((h) => h.id), kept: plan.kept, handOver: plan.handOver }).toEqual(want);
    expect(plan.sentence).toBe(sentence);
  });

  it("gives hidden pins their label offsets from before the run", () => {
    const plan = planUndo(run({ prevAutoLabelOffsets: undefined }), world({ elsewhere: ["a"] }));
    expect(plan.hide).toEqual([
      { id: "a", labelOffset: null, autoLabelOffset: null },
      { id: "d", labelOffset: { x: 5, y: -10 }, autoLabelOffset: null },
    ]);
  });

  it("a one-pin run", () => {
    const one = run({ placed: 1, pinIds: ["a"], createdIds: ["a"] });
    expect(planUndo(one, world()).sentence).toBe("Removed the pin this run added.");
  });

  it("offers Undo only while an untouched pin is left", () => {
    expect(canUndo(run(), world())).toBe(true);
    expect(canUndo(run(), world({ marks: { a: "x", b: "x", c: "x", d: "x" } }))).toBe(false);
    expect(canUndo(run({ shownIds: ["a", "b", "c"] }), world({ onPhoto: ["a", "b", "c"] }))).toBe(false);
  });

  it("hands created places over to the other photos' runs that pinned them", () => {
    const runs = {
      "this.jpg": run(),
      "b.jpg": run({ at: "t2", pinIds: ["c", "x"], createdIds: ["x"] }),
      "c.jpg": run({ at: "t3", pinIds: ["c"], createdIds: ["c"] }), // already its own
      "d.jpg": run({ at: "t4", pinIds: ["y"], createdIds: ["y"] }), // never pinned it
      "e.jpg": null,
    };
    const out = handOverCreated(["c"], runs, "this.jpg");
    expect(Object.keys(out)).toEqual(["b.jpg"]);
    expect(out["b.jpg"]).toEqual({ ...runs["b.jpg"], createdIds: ["x", "c"] });
    expect(runs["b.jpg"].createdIds).toEqual(["x"]);
    expect(handOverCreated([], runs, "this.jpg")).toEqual({});
  });

  it("a pin shown again by hand joins the run's shown list once; other places do not", () => {
    const r = run();
    const once = withShownAgain(r, "b");
    expect(once.shownIds).toEqual(["b"]);
    expect(withShownAgain(once, "b")).toBe(once);
    expect(withShownAgain(r, "zz")).toBe(r);
  });
});
