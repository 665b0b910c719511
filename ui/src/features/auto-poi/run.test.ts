import { describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import type { ProjectPlace } from "../../state/project";
import type { AutoPoiCandidate } from "./candidates";
import type { ChosenPin } from "./choose";
import {
  applyPins,
  chooseRunPins,
  dropTaken,
  mergeCandidates,
  runRecord,
  starredCandidates,
  starredInReach,
  takenKeys,
  type StarredPlace,
} from "./run";

// The test's own place key: the provider id, else the position.
const keyOf = (p: { placeId?: string; lat: number; lon: number }) => p.placeId ?? `ll:${p.lat.toFixed(5)},${p.lon.toFixed(5)}`;
const star = (key: string, extra: Partial<StarredPlace> = {}): StarredPlace => ({ key, name: key, lat: 1, lon: 2, ...extra });
const found = (id: string, extra: Partial<AutoPoiCandidate> = {}): AutoPoiCandidate => ({
  id, name: id, address: "1 Road", lat: 3, lon: 4, categoryId: "parks", rating: null, userRatingCount: null, relevance: null, popularityRank: null, ...extra,
});

describe("starred candidates", () => {
  it("profile places first, then starred places the profile does not hold", () => {
    const cs = starredCandidates(
      [star("g1", { customName: "Gran's", placeId: "g1" }), star("ll:1.00000,2.00000")],
      [star("g1"), star("fav", { categoryId: "landmarks" }), star("bad", { lat: NaN })],
    );
    expect(cs.map((c) => [c.id, c.starred, c.customName, c.placeId])).toEqual([
      ["g1", 0, "Gran's", "g1"],
      ["ll:1.00000,2.00000", 0, undefined, undefined],
      ["fav", 1, undefined, undefined],
    ]);
  });

  it.each([
    ["schools", 2500, true],
    ["schools", 2501, false],
    [null, 2400, true],
    ["landmarks", 35000, true],
    ["landmarks", 35001, false],
  ])("a starred %s place %d m away is within reach: %s", (cat, d, want) => {
    const c = { ...found("s", { categoryId: cat }), starred: 1 as const, distanceM: d };
    expect(starredInReach([c, found("f", { distanceM: 99999 })]).map((x) => x.id)).toEqual(want ? ["s", "f"] : ["f"]);
  });

  it("found places that are starred ones are left to the starred list", () => {
    const starred = starredCandidates([star("ll:1.00000,2.00000")], [star("fav", { placeId: "pid" })]);
    const merged = mergeCandidates(starred, [found("pid"), found("other"), found("ll:1.00000,2.00000")]);
    expect(merged.map((c) => c.id)).toEqual(["ll:1.00000,2.00000", "fav", "other"]);
  });
});

describe("taken places", () => {
  const places: ProjectPlace[] = [
    { id: "p1", name: "On", lat: 0, lon: 0, address: "", placeId: "on" },
    { id: "p2", name: "Dot moved", lat: 0, lon: 0, address: "", placeId: "dot" },
    { id: "p3", name: "Label by hand", lat: 5, lon: 6, address: "" },
    { id: "p4", name: "Label set by a run", lat: 0, lon: 0, address: "", placeId: "auto" },
    { id: "p5", name: "Elsewhere", lat: 0, lon: 0, address: "", placeId: "free" },
  ];
  const state: PhotoEditState = {
    enabledPoiIds: ["p1"],
    poiBaseOffsets: { p2: { x: 1, y: 0 } },
    poiOffsets: { p3: { x: 0, y: -20 }, p4: { x: 8, y: 0 } },
    autoLabelOffsets: { p4: { x: 8, y: 0 } },
  };

  it("the photo has a place when it is enabled, its dot moved or its label set by hand", () => {
    expect([...takenKeys(state, places, keyOf)]).toEqual(["on", "dot", "ll:5.00000,6.00000"]);
  });

  it("drops taken and removed places and counts them", () => {
    const taken = takenKeys(state, places, keyOf);
    const cs = [found("on"), found("auto"), found("gone"), found("free"), { ...found("ll:5.00000,6.00000"), starred: 1 as const }];
    const r = dropTaken(cs, taken, new Set(["gone"]));
    expect(r.kept.map((c) => c.id)).toEqual(["auto", "free"]);
    expect(r.excluded).toBe(3);
  });
});

describe("applying pins", () => {
  const places: ProjectPlace[] = [
    { id: "mine", name: "Gran", lat: 1, lon: 2, address: "" },
    { id: "poi-1", name: "Mall", lat: 3, lon: 4, address: "", placeId: "mall" },
  ];
  const pin = (c: AutoPoiCandidate, labelDx = 0, labelDy?: number): ChosenPin => ({ ...c, labelDx, ...(labelDy === undefined ? {} : { labelDy }) });

  it("reuses project places by key or provider id, creates the rest, and keeps the offsets from before", () => {
    const state: PhotoEditState = { enabledPoiIds: ["x"], poiOffsets: { "poi-1": { x: 3, y: 3 } }, autoLabelOffsets: { "poi-1": { x: 3, y: 3 } } };
    const applied = applyPins(
      [
        pin({ ...found("ll:1.00000,2.00000"), starred: 0 }, 12),
        pin(found("mall", { categoryId: "shopping" }), 0, -34),
        pin(found("zoo", { name: "", address: null })),
        pin({ ...found("fav"), starred: 1, customName: "Our café", placeId: "cafe-pid", categoryId: "lifestyle" }, -7.5),
      ],
      places,
      state,
      keyOf,
    );
    expect(applied).toEqual({
      pinIds: ["mine", "poi-1", "poi-place-zoo", "poi-place-fav"],
      created: [
        { id: "poi-place-zoo", name: "", lat: 3, lon: 4, address: "", placeId: "zoo", categoryId: "parks" },
        { id: "poi-place-fav", name: "fav", lat: 3, lon: 4, address: "1 Road", customName: "Our café", placeId: "cafe-pid", categoryId: "lifestyle" },
      ],
      offsets: { mine: { x: 12, y: 0 }, "poi-1": { x: 0, y: -34 }, "poi-place-zoo": null, "poi-place-fav": { x: -7.5, y: 0 } },
      prevOffsets: { mine: null, "poi-1": { x: 3, y: 3 }, "poi-place-zoo": null, "poi-place-fav": null },
      prevAutoLabelOffsets: { mine: null, "poi-1": { x: 3, y: 3 }, "poi-place-zoo": null, "poi-place-fav": null },
    });
  });

  it("writes the run record, a run that placed nothing included", () => {
    const applied = applyPins([pin(found("zoo"))], places, {}, keyOf);
    expect(runRecord({ at: "2026-12-17T08:00:00.000Z", line: "Suggested 1 place.", rule: false, maxDistanceM: 3000, applied, marks: { "poi-place-zoo": "m" }, searchNote: "Parks were taken…" })).toEqual({
      at: "2026-12-17T08:00:00.000Z", line: "Suggested 1 place.", rule: false, maxDistanceM: 3000,
      pinIds: ["poi-place-zoo"], createdIds: ["poi-place-zoo"], placed: 1, marks: { "poi-place-zoo": "m" },
      prevOffsets: { "poi-place-zoo": null }, prevAutoLabelOffsets: { "poi-place-zoo": null }, shownIds: [], searchNote: "Parks were taken…",
    });
    const empty = runRecord({ at: "t", line: "No place qualified for a pin in this photo.", rule: true, maxDistanceM: 3500, applied: applyPins([], places, {}, keyOf), marks: {} });
    expect(empty).toMatchObject({ pinIds: [], createdIds: [], placed: 0, rule: true, shownIds: [] });
    expect("searchNote" in empty).toBe(false);
  });
});

describe("a run's choice", () => {
  const at = (c: AutoPoiCandidate, u: number, v: number, distanceM = 800): AutoPoiCandidate => ({ ...c, u, v, visible: true, distanceM });
  const options = { imageWidth: 1000, imageHeight: 600, horizonV: 200 };
  const run = (cs: AutoPoiCandidate[], taken: string[] = [], extra: Partial<typeof options & { reserved: { id: string; u: number; v: number }[] }> = {}, pinCount = 6) =>
    chooseRunPins(cs, { taken: new Set(taken), removed: new Set(["gone"]), pinCount, options: { ...options, ...extra } });

  it("starred places in reach first; taken and removed ones excluded and counted", () => {
    const r = run([
      at({ ...found("fav"), starred: 1 }, 100, 300, 900),
      at({ ...found("far-fav"), starred: 1 }, 300, 300, 2600),
      at(found("p1", { categoryId: "shopping", relevance: 2 }), 500, 300),
      at(found("gone", { categoryId: "shopping" }), 700, 300),
      at(found("mine", { categoryId: "shopping" }), 900, 300),
    ], ["mine"]);
    expect(r.pins.map((p) => p.id)).toEqual(["fav", "p1"]);
    expect(r.outcome).toEqual({ placed: 2, excluded: 2, remaining: 2, leftOut: { cover: 0, notFit: 0 } });
    expect([r.line, r.rule]).toEqual(["Suggested 2 places.", false]);
  });

  it("asks for the pin count on top of the pins already shown", () => {
    const cs = Array.from({ length: 8 }, (_, i) => at(found(`s${i}`, { categoryId: "shopping", relevance: 9 - i }), 60 + i * 120, 300));
    const reserved = [{ id: "house", u: 500, v: 560 }, { id: "a", u: 100, v: 560 }, { id: "b", u: 300, v: 560 }, { id: "c", u: 700, v: 560 }];
    expect(run(cs, [], { reserved }).pins).toHaveLength(4);
    expect(run(cs, [], { reserved }, 3).pins).toHaveLength(3);
  });

  it.each([
    ["every place taken", [at(found("mine", { categoryId: "shopping" }), 500, 300)], ["mine"],
      "Every place Auto POI found is already on this photo, placed by hand or removed.", false],
    ["the rest above the horizon", [at(found("mine", { categoryId: "shopping" }), 500, 300), at(found("sky", { categoryId: "shopping" }), 500, 150)], ["mine"],
      "No other place qualified for a pin in this photo.", true],
    ["nothing taken, nothing fits", [at(found("sky", { categoryId: "shopping" }), 500, 150)], [],
      "No place qualified for a pin in this photo.", true],
  ])("no pin: %s", (_name, cs, taken, line, rule) => {
    const r = run(cs, taken);
    expect([r.pins.length, r.line, r.rule]).toEqual([0, line, rule]);
  });
});
