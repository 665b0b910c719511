// Places leaving the project leave the photo's Auto POI run record too; a
// record left without pins goes.
import { describe, expect, it } from "vitest";
import type { AutoPoiRun, PhotoEditState } from "../../../domain/photoEdit";
import { withoutPois } from "./engine";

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
