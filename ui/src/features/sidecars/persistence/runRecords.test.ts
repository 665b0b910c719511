// Places leaving the project leave the photo's Auto POI run record too; a
// record left without pins goes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AutoPoiRun, PhotoEditState } from "../../../domain/photoEdit";
import { withoutPois } from "./engine";
import { docText, harness } from "./testHarness";

const run: AutoPoiRun = {
  at: "2026-12-17T08:00:00.000Z",
  line: "Suggested 2 places.",
  rule: false,
  maxDistanceM: 3500,
  placed: 2,
  pinIds: ["a", "b"],
  createdIds: ["a"],
  marks: { a: "1", b: "2" },
  prevOffsets: { a: null, b: null },
  shownIds: ["b"],
};

describe("run records when places leave", () => {
  it.each([
    [["a"], { ...run, pinIds: ["b"], createdIds: [], shownIds: ["b"] }],
    [["b"], { ...run, pinIds: ["a"], createdIds: ["a"], shownIds: [] }],
    [["a", "b"], null],
  ])("without %j", (ids, want) => {
    const state: PhotoEditState = { enabledPoiIds: ["a", "b"], autoPoiRun: run };
    expect(withoutPois(state, new Set(ids)).autoPoiRun).toEqual(want);
  });

  it("a run that placed nothing stays, and an unrelated place leaves the state as it is", () => {
    const empty = { ...run, pinIds: [], createdIds: [], placed: 0, shownIds: [], marks: {}, prevOffsets: {} };
    const state: PhotoEditState = { enabledPoiIds: ["c"], autoPoiRun: empty };
    expect(withoutPois(state, new Set(["c"])).autoPoiRun).toBe(empty);
    const other: PhotoEditState = { autoPoiRun: run };
    expect(withoutPois(other, new Set(["z"]))).toBe(other);
  });
});

describe("updating another photo's run record", () => {
  const A = "/f/a.jpg";
  const B = "/f/b.jpg";
  const C = "/f/c.jpg";
  const D = "/f/d.jpg";
  const U = "2026-12-17T08:00:05.000Z";
  const stored = (r: AutoPoiRun) => docText({ updatedAt: U, edit: { autoPoiRun: { ...r, fileUpdatedAt: U, version: 1 }, rating: 1 } });
  const edit = (t: string | undefined) => (JSON.parse(t ?? "null") as { meta: { updatedAt: string }; edit: Record<string, unknown> });

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-17T09:00:00.000Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("rewrites the documents holding that run (not the shown photo's), keeps them current, and logs a failure by file", async () => {
    const h = harness();
    h.files.set(A, stored(run));
    h.files.set(B, stored(run));
    h.files.set(C, stored({ ...run, at: "2026-12-17T07:00:00.000Z" }));
    h.files.set(D, `{"meta": {"updatedAt": "${run.at}"`);
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg", "d.jpg"]);
    await vi.advanceTimersByTimeAsync(600);
    await done;
    h.show(A);
    const before = { a: h.files.get(A), c: h.files.get(C) };
    const taken = { ...run, createdIds: ["a", "b"] };
    await h.engine.updateAutoPoiRun(taken);

    const b = edit(h.files.get(B));
    expect(b.edit.autoPoiRun).toEqual({ ...taken, fileUpdatedAt: b.meta.updatedAt, version: 1 });
    expect(b.meta.updatedAt).toBe("2026-12-17T08:00:05.001Z");
    // The shown photo is written by its own save; another run's record is left alone.
    expect([h.files.get(A), h.files.get(C)]).toEqual([before.a, before.c]);
    expect(h.logs.some((l) => String(l).startsWith("[Sidecar] Updating the Auto POI run in d.jpg failed:"))).toBe(true);
  });
});
