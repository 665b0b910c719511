// POI Search's session over fake ports: the stored selection, a folder change
// while a search waits, the delayed projection of the list, the bulk adds and
// the address box's outcome line.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useProject } from "../../state/project";
import type { InFrameProjection } from "./discover";
import type { NearbyAnswer } from "./nearby";
import type { NearbyResult } from "./results";
import { installPoiSearch, poiSearch, usePoiSearchUi, type PoiSearchPorts } from "./session";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const poi = (id: string, relevance: number) => ({ id, name: id, lat: -33.86, lon: 151.2 + relevance / 1000, categoryId: "parks", relevance });

function setup(over: Partial<PoiSearchPorts> = {}) {
  let folder = 1;
  const answers: ReturnType<typeof deferred<NearbyAnswer>>[] = [];
  const stored: string[][] = [];
  const projections: { path: string; ids: string[] }[] = [];
  const bulk: string[][] = [];
  const ports: PoiSearchPorts = {
    flightData: true,
    storedSelection: () => ["parks", "schools"],
    storeSelection: (ids) => void stored.push([...ids]),
    centre: () => ({ lat: -33.86, lon: 151.2 }),
    search: () => {
      const a = deferred<NearbyAnswer>();
      answers.push(a);
      return a.promise;
    },
    folderGeneration: () => folder,
    project: (path, results) => {
      projections.push({ path, ids: results.map((r) => r.placeId) });
      return Promise.resolve<InFrameProjection>({ kind: "done", visible: new Set([results[0]!.placeId]) });
    },
    poseKey: (path) => JSON.stringify(useProject.getState().edits[path]?.calibration ?? null),
    addByHand: vi.fn(),
    addInBulk: (results) => void bulk.push(results.map((r) => r.placeId)),
    addFromAddress: () => Promise.resolve("Added Harbour Pool."),
    calibrate: vi.fn(),
    log: vi.fn(),
    ...over,
  };
  const stop = installPoiSearch(ports);
  return { stop, ports, answers, stored, projections, bulk, openFolder: () => folder++ };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  useProject.setState({ shown: "/f/a.jpg", edits: { "/f/a.jpg": { calibration: { yawOffset: 1 } as never } }, places: [] });
});
afterEach(() => vi.useRealTimers());

describe("POI Search session", () => {
  it("stores the selection at every change, starting from the stored one", () => {
    const { stored, stop } = setup();
    expect(usePoiSearchUi.getState().selected).toEqual(["parks", "schools"]);
    poiSearch().toggleCategory("schools");
    poiSearch().toggleCategory("lifestyle");
    poiSearch().clearCategories();
    expect(stored).toEqual([["parks"], ["parks", "lifestyle"], []]);
    stop();
  });

  it("a folder change while searching goes back to idle, drops the answer and lets a new search run", async () => {
    const { answers, openFolder, stop } = setup();
    const s = poiSearch();
    s.search("/f/a.jpg");
    expect(s.store.getState().status).toBe("loading");
    openFolder();
    s.folderChanged();
    expect(s.store.getState().status).toBe("idle");
    s.search("/f/a.jpg");
    answers[0]!.resolve({ ok: true, pois: [poi("old", 1)] });
    await settle();
    expect(s.store.getState().status).toBe("loading");
    answers[1]!.resolve({ ok: true, pois: [poi("new", 1)] });
    await settle();
    expect(s.store.getState().results.map((r) => r.placeId)).toEqual(["new"]);
    stop();
  });

  it("projects the list 150 ms after it, the photo or the pose change, and only then", async () => {
    const { answers, projections, stop } = setup();
    const s = poiSearch();
    s.search("/f/a.jpg");
    answers[0]!.resolve({ ok: true, pois: [poi("p1", 2), poi("p2", 1)] });
    await settle();
    await vi.advanceTimersByTimeAsync(149);
    expect(projections).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(projections).toEqual([{ path: "/f/a.jpg", ids: ["p1", "p2"] }]);
    const split = usePoiSearchUi.getState().inFrame;
    expect(split?.path).toBe("/f/a.jpg");
    expect(split?.projection).toEqual({ kind: "done", visible: new Set(["p1"]) });

    // Sorting and ticking change nothing the projection depends on.
    s.discover.setSort("name");
    s.discover.toggleTick("p2");
    // A pose change, then a photo change within 150 ms: one projection, for the new photo.
    useProject.setState({ edits: { "/f/a.jpg": { calibration: { yawOffset: 2 } as never } } });
    await vi.advanceTimersByTimeAsync(100);
    useProject.setState({ shown: "/f/b.jpg" });
    await vi.advanceTimersByTimeAsync(150);
    expect(projections.map((p) => p.path)).toEqual(["/f/a.jpg", "/f/b.jpg"]);

    s.discover.clear();
    expect(usePoiSearchUi.getState().inFrame).toBeNull();
    stop();
  });

  it("Add all and Add (n) each make one bulk add of the results not on the photo, and clear the ticks", async () => {
    const gate = deferred<void>();
    const calls: string[][] = [];
    const { answers, stop } = setup({
      addInBulk: (results) => {
        calls.push(results.map((r) => r.placeId));
        return gate.promise;
      },
    });
    const s = poiSearch();
    s.search("/f/a.jpg");
    answers[0]!.resolve({ ok: true, pois: [poi("p1", 3), poi("p2", 2), poi("p3", 1)] });
    await settle();
    const added = (r: NearbyResult) => r.placeId === "p2";
    s.discover.toggleTick("p3");
    s.addAll("/f/a.jpg", added);
    s.addAll("/f/a.jpg", added); // ignored: the first still runs
    s.addTicked("/f/a.jpg", added);
    expect(calls).toEqual([["p1", "p3"]]);
    gate.resolve();
    await settle();
    expect(s.store.getState().ticked.size).toBe(0);
    s.discover.toggleTick("p1");
    s.addTicked("/f/a.jpg", added);
    expect(calls).toEqual([["p1", "p3"], ["p1"]]);
    stop();
  });

  it("shows the address box's outcome for its photo, unless the folder changed meanwhile", async () => {
    const outcome = deferred<string>();
    const { openFolder, stop } = setup({ addFromAddress: () => outcome.promise });
    const place = { name: "Harbour Pool", address: "", placeId: "x", lat: 1, lon: 2 };
    void poiSearch().addAddress(place, "/f/a.jpg");
    openFolder();
    outcome.resolve("Added Harbour Pool.");
    await settle();
    expect(usePoiSearchUi.getState().addressLine).toBeNull();
    await poiSearch().addAddress(place, "/f/a.jpg");
    expect(usePoiSearchUi.getState().addressLine).toEqual({ path: "/f/a.jpg", text: "Added Harbour Pool." });
    stop();
  });
});
