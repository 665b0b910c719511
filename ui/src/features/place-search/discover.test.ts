import { describe, expect, it, vi } from "vitest";
import { createDelayedProjection, createDiscoverSearch, splitInFrame, type DiscoverPorts, type Timers } from "./discover";
import type { NearbyAnswer } from "./nearby";
import type { NearbyResult } from "./results";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function setup() {
  const calls: { categories: readonly string[]; answer: ReturnType<typeof deferred<NearbyAnswer>> }[] = [];
  let folder = 1;
  let centre = true;
  const log = vi.fn();
  const ports: DiscoverPorts = {
    search(categories) {
      if (!centre) return null;
      const answer = deferred<NearbyAnswer>();
      calls.push({ categories, answer });
      return answer.promise;
    },
    folderGeneration: () => folder,
    log,
  };
  const d = createDiscoverSearch(ports);
  return { d, calls, log, openFolder: () => folder++, noCentre: () => (centre = false) };
}

const pois = [
  { id: "b", name: "B", lat: 1, lon: 2, categoryId: "parks", relevance: 1 },
  { id: "a", name: "A", lat: 1, lon: 2, categoryId: "parks", relevance: 2 },
  { id: "h", name: "H", lat: 1, lon: 2, categoryId: "hospitals", relevance: 9 },
];

describe("POI Search flow", () => {
  it("idle → loading → results of the selected categories", async () => {
    const { d, calls } = setup();
    expect(d.store.getState().status).toBe("idle");
    const done = d.search(["parks"]);
    expect(d.store.getState().status).toBe("loading");
    calls[0]!.answer.resolve({ ok: true, pois });
    await done;
    const s = d.store.getState();
    expect([s.status, s.results.map((r) => r.placeId)]).toEqual(["results", ["a", "b"]]);
  });

  it("does nothing without categories or centre, and ignores a repeat while one runs", async () => {
    const { d, calls, noCentre } = setup();
    await d.search([]);
    const first = d.search(["parks"]);
    void d.search(["parks", "schools"]);
    expect(calls).toHaveLength(1);
    calls[0]!.answer.resolve({ ok: true, pois: [] });
    await first;
    noCentre();
    await d.search(["parks"]);
    expect(calls).toHaveLength(1);
    expect(d.store.getState().status).toBe("results");
  });

  it.each([
    [{ ok: false, network: false, status: 402, refusal: "Your plan has no place search." }, "Your plan has no place search.", "Your plan has no place search."],
    [{ ok: false, network: false, status: 503, refusal: null }, null, 503],
    [{ ok: false, network: true, status: null, refusal: null }, null, "network"],
  ] as const)("a failure shows the error block and is logged: %j", async (answer, refusal, logged) => {
    const { d, calls, log } = setup();
    const done = d.search(["parks"]);
    calls[0]!.answer.resolve(answer);
    await done;
    expect(d.store.getState()).toMatchObject({ status: "error", results: [], refusal });
    expect(log).toHaveBeenCalledWith("Discover search failed:", logged);
  });

  it("drops an answer that arrives after Clear and a new search, or in another folder", async () => {
    const { d, calls, openFolder } = setup();
    const old = d.search(["parks"]);
    d.clear();
    const fresh = d.search(["parks"]);
    calls[0]!.answer.resolve({ ok: true, pois });
    await old;
    expect(d.store.getState().status).toBe("loading");
    openFolder();
    calls[1]!.answer.resolve({ ok: true, pois });
    await fresh;
    expect(d.store.getState().status).toBe("loading");
  });

  it("sort, ticks and Clear", async () => {
    const { d, calls } = setup();
    const done = d.search(["parks"]);
    calls[0]!.answer.resolve({ ok: true, pois });
    await done;
    d.setSort("name");
    d.toggleTick("a");
    d.toggleTick("b");
    d.toggleTick("a");
    expect([d.store.getState().sort, [...d.store.getState().ticked]]).toEqual(["name", ["b"]]);
    d.clearTicks();
    expect(d.store.getState().ticked.size).toBe(0);
    d.clear();
    expect(d.store.getState()).toMatchObject({ status: "idle", results: [], sort: "relevance" });
  });
});

describe("in frame", () => {
  const r = (placeId: string) => ({ placeId }) as NearbyResult;
  const list = [r("a"), r("b"), r("c")];
  it.each([
    [{ kind: "done", visible: new Set(["c", "a"]) }, ["a", "c"], ["b"]],
    [{ kind: "unavailable" }, [], ["a", "b", "c"]],
    [{ kind: "failed" }, ["a", "b", "c"], []],
  ] as const)("%j", (p, inFrame, notInFrame) => {
    const s = splitInFrame(list, p);
    expect([s.inFrame.map((x) => x.placeId), s.notInFrame.map((x) => x.placeId)]).toEqual([inFrame, notInFrame]);
  });

  it("projects 150 ms after the last change and delivers only the newest answer", async () => {
    const waiting: { fn: () => void; ms: number; cleared: boolean }[] = [];
    const timers: Timers = {
      set: (fn, ms) => {
        const t = { fn, ms, cleared: false };
        waiting.push(t);
        return t;
      },
      clear: (h) => ((h as { cleared: boolean }).cleared = true),
    };
    const answers: ReturnType<typeof deferred<string>>[] = [];
    const delivered: string[] = [];
    const p = createDelayedProjection(
      () => {
        const a = deferred<string>();
        answers.push(a);
        return a.promise;
      },
      (v) => delivered.push(v),
      timers,
    );
    p.changed();
    p.changed();
    expect(waiting.map((w) => [w.ms, w.cleared])).toEqual([[150, true], [150, false]]);
    waiting[1]!.fn();
    p.changed(); // a change while the projection runs: its answer is stale
    waiting[2]!.fn();
    answers[0]!.resolve("stale");
    answers[1]!.resolve("fresh");
    await Promise.resolve();
    await Promise.resolve();
    expect(delivered).toEqual(["fresh"]);
    p.changed();
    p.cancel();
    expect(waiting[3]!.cleared).toBe(true);
  });
});
