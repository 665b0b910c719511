import { describe, expect, it, vi } from "vitest";
import type { NearbyAnswer } from "../place-search";
import type { AutoPoiCandidate } from "./candidates";
import type { AutoPoiRun } from "../../domain/photoEdit";
import { createAutoPoiFlow, undoRun, type AutoPoiPorts, type UndoPorts } from "./flow";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const place = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: `${id} Mall`, lat: 1, lon: 2, categoryId: "shopping", ...extra });

/** Projects each candidate to a spot of its own, 100 px apart, 800 m away. */
const spread = (cs: readonly AutoPoiCandidate[]) =>
  Promise.resolve(cs.map((c, i) => ({ ...c, u: 100 + i * 100, v: 400, visible: true, distanceM: 800 })));

function setup(patch: Partial<AutoPoiPorts> = {}) {
  let folder = 1;
  const searches: { centre: unknown; body: Record<string, unknown>; answer: ReturnType<typeof deferred<NearbyAnswer>> }[] = [];
  const finish = vi.fn();
  const dropRun = vi.fn();
  const log = vi.fn();
  const ports: AutoPoiPorts = {
    folderGeneration: () => folder,
    settings: () => ({ selectedOnly: true, selected: ["parks", "shopping", "lifestyle"], pinCount: 3, maxDistanceM: 3500 }),
    blockingReason: () => null,
    searchArea: () => ({ centre: { lat: -33, lon: 151 }, reachM: { shopping: 5500, parks: 2500, lifestyle: 1500, schools: 5500 } }),
    search(centre, body) {
      const answer = deferred<NearbyAnswer>();
      searches.push({ centre, body, answer });
      return answer.promise;
    },
    starred: () => [],
    project: (_path, cs) => spread(cs),
    choiceContext: () => ({ options: { imageWidth: 1000, imageHeight: 600, horizonV: 200 }, taken: new Set(), removed: new Set() }),
    finish,
    dropRun,
    distanceText: (m) => `${m / 1000}km`,
    log,
    ...patch,
  };
  const flow = createAutoPoiFlow(ports);
  const status = () => flow.store.getState().byPath["a.jpg"];
  return { flow, searches, finish, dropRun, log, status, openFolder: () => folder++ };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("an Auto POI run", () => {
  it("asks for the selected categories in request order with the light mode and reach, then pins", async () => {
    const { flow, searches, finish, status } = setup();
    const done = flow.run("a.jpg");
    expect(status()).toEqual({ kind: "loading" });
    expect(searches[0]!.body).toEqual({
      categories: ["shopping", "parks", "lifestyle"],
      mode: "light",
      reachM: { shopping: 5500, parks: 2500, lifestyle: 1500, schools: 5500 },
    });
    searches[0]!.answer.resolve({ ok: true, pois: [place("m1", { relevance: 3 }), place("m2", { relevance: 2 }), place("h", { categoryId: "hospitals" })], reach: { parks: 1000 } });
    await done;
    expect(status()).toEqual({ kind: "done" });
    const r = finish.mock.calls[0]![1];
    expect(r.choice.pins.map((p: AutoPoiCandidate) => p.id)).toEqual(["m1", "m2"]);
    expect([r.line, r.rule, r.maxDistanceM]).toEqual(["Suggested 2 places.", false, 3500]);
    expect(r.searchNote).toBe("Parks were taken from this area's earlier POI Search, which looked within 1km.");
  });

  it("an empty answer without starred places ends at once with no pin and the rule", async () => {
    const project = vi.fn((_path: string, cs: readonly AutoPoiCandidate[]) => spread(cs));
    const { flow, searches, finish } = setup({ project });
    const done = flow.run("a.jpg");
    searches[0]!.answer.resolve({ ok: true, pois: [] });
    await done;
    expect(project).not.toHaveBeenCalled();
    expect(finish.mock.calls[0]![1]).toEqual({
      choice: null, line: "No place qualified for a pin in this photo.", rule: true, maxDistanceM: 3500, searchNote: null,
    });
  });

  it.each([
    [{ ok: false, network: false, status: 503, refusal: null }, "The Auto POI search failed (error 503). Try again."],
    [{ ok: false, network: true, status: null, refusal: null }, "Auto POI could not reach the places service. Try again."],
    [{ ok: false, network: false, status: 402, refusal: "No credits left." }, "No credits left."],
  ] as const)("a failed search deletes the earlier run and says so: %j", async (answer, sentence) => {
    const { flow, searches, finish, dropRun, status } = setup();
    const done = flow.run("a.jpg");
    searches[0]!.answer.resolve(answer);
    await done;
    expect(status()).toEqual({ kind: "error", sentence });
    expect(dropRun).toHaveBeenCalledWith("a.jpg");
    expect(finish).not.toHaveBeenCalled();
  });

  it("one run per photo; blocked photos and photos without a centre do not run", async () => {
    const { flow, searches } = setup();
    void flow.run("a.jpg");
    void flow.run("a.jpg");
    expect(searches).toHaveLength(1);
    const blocked = setup({ blockingReason: () => "This photo shows 8 pins already; Auto POI fills a photo up to 8." });
    await blocked.flow.run("a.jpg");
    const nowhere = setup({ searchArea: () => null });
    await nowhere.flow.run("a.jpg");
    expect([blocked.searches.length, nowhere.searches.length, blocked.status(), nowhere.status()]).toEqual([0, 0, undefined, undefined]);
  });

  it("drops what arrives after the folder changed, before or after the projection", async () => {
    const first = setup();
    const done = first.flow.run("a.jpg");
    first.openFolder();
    first.searches[0]!.answer.resolve({ ok: true, pois: [place("m1")] });
    await done;
    expect(first.finish).not.toHaveBeenCalled();

    const projection = deferred<AutoPoiCandidate[]>();
    const second = setup({ project: () => projection.promise });
    const run = second.flow.run("a.jpg");
    second.searches[0]!.answer.resolve({ ok: true, pois: [place("m1")] });
    await settle();
    second.openFolder();
    projection.resolve([]);
    await run;
    expect(second.finish).not.toHaveBeenCalled();
  });

  it("a photo whose camera cannot be derived logs the failure and keeps its earlier run record", async () => {
    const { flow, searches, finish, dropRun, log, status } = setup({
      choiceContext: () => {
        throw new Error("the photo has no camera");
      },
    });
    const done = flow.run("a.jpg");
    searches[0]!.answer.resolve({ ok: true, pois: [place("m1")] });
    await done;
    expect(log).toHaveBeenCalledWith("[Auto POI] run failed:", expect.any(Error));
    expect([dropRun.mock.calls.length, finish.mock.calls.length, status()]).toEqual([0, 0, undefined]);
  });

  it("a failed projection pins nothing and logs it", async () => {
    const { flow, searches, finish, log } = setup({ project: () => Promise.reject(new Error("no camera")) });
    const done = flow.run("a.jpg");
    searches[0]!.answer.resolve({ ok: true, pois: [place("m1")] });
    await done;
    expect(finish.mock.calls[0]![1]).toMatchObject({ line: "No place qualified for a pin in this photo.", rule: true });
    expect(log).toHaveBeenCalledWith("[Auto POI] projection failed:", expect.any(Error));
  });

  it("shows the undo sentence, and forgets everything on a folder change", () => {
    const { flow, status } = setup();
    flow.undone("a.jpg", "Removed the 2 pins this run added.");
    expect(status()).toEqual({ kind: "undone", sentence: "Removed the 2 pins this run added." });
    flow.reset();
    expect(status()).toBeUndefined();
  });

  it("a photo whose edits were reset forgets its status, unless its search is still running", async () => {
    const { flow, searches, status } = setup();
    flow.undone("a.jpg", "Removed the pin this run added.");
    flow.forget("a.jpg");
    expect(status()).toBeUndefined();
    const done = flow.run("a.jpg");
    flow.forget("a.jpg");
    expect(status()).toEqual({ kind: "loading" });
    searches[0]!.answer.resolve({ ok: true, pois: [] });
    await done;
    expect(status()).toEqual({ kind: "done" });
  });
});

describe("undoing a run", () => {
  const run = (patch: Partial<AutoPoiRun> = {}): AutoPoiRun => ({
    at: "t1", line: "Suggested 3 places.", rule: false, maxDistanceM: 3500, placed: 3,
    pinIds: ["a", "b", "c"], createdIds: ["a", "b"], marks: { a: "1", b: "2", c: "3" },
    prevOffsets: { a: null, b: null, c: { x: 1, y: 1 } }, prevAutoLabelOffsets: { a: null, b: null, c: null }, shownIds: [],
    ...patch,
  });

  it("removes, hides, deletes the record and hands shown places over, in that order", () => {
    const calls: unknown[][] = [];
    const ports: UndoPorts = {
      runOf: () => run(),
      world: () => ({
        inProject: new Set(["a", "b", "c"]),
        onPhoto: new Set(["a", "b", "c"]),
        markOf: (id) => ({ a: "1", b: "2", c: "3" })[id]!,
        shownElsewhere: (id) => id === "b",
      }),
      removePlaces: (ids) => calls.push(["remove", ids]),
      hidePins: (path, steps) => calls.push(["hide", path, steps.map((s) => s.id)]),
      deleteRun: (path) => calls.push(["delete", path]),
      runsByPhoto: () => ({ "a.jpg": run(), "b.jpg": run({ at: "t2", pinIds: ["b"], createdIds: [] }) }),
      updateRun: (path, r) => calls.push(["update", path, r.createdIds]),
    };
    expect(undoRun("a.jpg", ports)).toBe("Removed the 3 pins this run added.");
    expect(calls).toEqual([
      ["hide", "a.jpg", ["b", "c"]],
      ["remove", ["a"]],
      ["delete", "a.jpg"],
      ["update", "b.jpg", ["b"]],
    ]);
  });

  it("does nothing without a run", () => {
    const deleteRun = vi.fn();
    expect(undoRun("a.jpg", { runOf: () => null, deleteRun } as unknown as UndoPorts)).toBeNull();
    expect(deleteRun).not.toHaveBeenCalled();
  });
});
