import { describe, expect, it } from "vitest";
import type { TravelPlace, TravelTimesResult } from "../../api/travelTimes";
import type { TravelState } from "../../state/travelTimes";
import { createTravelLoader, requestKey, type TravelRequest } from "./travel";

/** Timers on a hand-moved clock. */
function fakeClock() {
  let now = 0;
  let next = 1;
  const timers = new Map<number, { at: number; fn: () => void }>();
  return {
    setTimeout: (fn: () => void, ms: number) => {
      timers.set(next, { at: now + ms, fn });
      return next++;
    },
    clearTimeout: (h: unknown) => void timers.delete(h as number),
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
        await Promise.resolve();
        await Promise.resolve();
        await Promise.resolve();
      }
      now = end;
      await new Promise((r) => setTimeout(r, 0));
    },
    pending: () => [...timers.values()].map((t) => t.at - now).sort((a, b) => a - b),
  };
}

const dest = (...ids: string[]): TravelPlace[] => ids.map((id, i) => ({ id, lat: 1 + i / 100, lon: 2 }));
const origin = { lat: 51.50012, lon: -0.12049 };
const req = (o: Partial<TravelRequest> = {}): TravelRequest => ({ mode: "drive", origin, destinations: dest("b", "a"), ...o });

function harness(answer: (call: number) => TravelTimesResult | Error | Promise<TravelTimesResult>, offline = false) {
  const clock = fakeClock();
  const calls: string[] = [];
  const logs: string[] = [];
  const state: TravelState = { data: null, failed: false };
  const o = { offline };
  const loader = createTravelLoader({
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    fetch: async (from, places, mode) => {
      calls.push(`${mode} ${from.lat} ${places.map((p) => p.id).join(",")}`);
      const a = answer(calls.length);
      if (a instanceof Error) throw a;
      return a;
    },
    offline: () => o.offline,
    log: (line) => logs.push(line),
    publish: (p) => Object.assign(state, p),
  });
  return { clock, calls, logs, state, loader, o };
}

const ok = (ids: string[], unanswered: string[] = []): TravelTimesResult => ({
  times: new Map(ids.map((id) => [`51.500,-0.120|${id}`, { seconds: 720, meters: 9000 }])),
  noRoute: [],
  unanswered,
});

describe("travel-time loads", () => {
  it("keys on mode, the origin to 3 decimals and the sorted ids", () => {
    expect(requestKey(req())).toBe("drive|51.500,-0.120|a,b");
    expect(requestKey(req({ mode: null }))).toBeNull();
    expect(requestKey(req({ origin: null }))).toBeNull();
    expect(requestKey(req({ destinations: [] }))).toBeNull();
  });

  it("asks 400 ms after the last change and never twice for the same key", async () => {
    const h = harness(() => ok(["a", "b"]));
    h.loader.schedule(req({ destinations: dest("a") }));
    await h.clock.advance(300);
    h.loader.schedule(req());
    await h.clock.advance(399);
    expect(h.calls).toEqual([]);
    await h.clock.advance(1);
    expect(h.calls).toEqual(["drive 51.50012 b,a"]);
    expect(h.state.data?.times.size).toBe(2);
    // Same places in another order, and an origin moved within the key's rounding.
    h.loader.schedule(req({ destinations: dest("a", "b").reverse(), origin: { lat: 51.5004, lon: -0.1201 } }));
    await h.clock.advance(400);
    expect(h.calls).toHaveLength(1);
    h.loader.schedule(req({ mode: "walk" }));
    await h.clock.advance(400);
    expect(h.calls).toHaveLength(2);
  });

  it("clears the data and the failure when nothing can be asked, and asks again afterwards", async () => {
    const h = harness((n) => (n === 1 ? new Error("travel-time 500") : ok(["a"])));
    h.loader.schedule(req());
    await h.clock.advance(400);
    expect(h.state.failed).toBe(true);
    h.loader.schedule(req({ destinations: [] }));
    await h.clock.advance(400);
    expect(h.state).toEqual({ data: null, failed: false });
    expect(h.clock.pending()).toEqual([]); // the retry went with it
    h.loader.schedule(req());
    await h.clock.advance(400);
    expect(h.calls).toHaveLength(2);
  });

  it("retries after 15 s and then 60 s, and no more", async () => {
    const h = harness(() => new Error("travel-time 500"));
    h.loader.schedule(req());
    await h.clock.advance(400);
    expect(h.logs).toEqual(["travel times failed:"]);
    expect(h.clock.pending()).toEqual([15_000]);
    await h.clock.advance(14_999);
    expect(h.calls).toHaveLength(1);
    await h.clock.advance(1);
    expect(h.calls).toHaveLength(2);
    expect(h.clock.pending()).toEqual([60_000]);
    await h.clock.advance(60_000);
    expect(h.calls).toHaveLength(3);
    expect(h.clock.pending()).toEqual([]);
    expect(h.state.failed).toBe(true);
  });

  it("stops failing once a retry is answered", async () => {
    const h = harness((n) => (n === 1 ? new Error("x") : ok(["a", "b"])));
    h.loader.schedule(req());
    await h.clock.advance(400 + 15_000);
    expect(h.state.failed).toBe(false);
    expect(h.clock.pending()).toEqual([]);
  });

  it("schedules no retry while offline, and the window's return does not ask either", async () => {
    const h = harness(() => new Error("offline"), true);
    h.loader.schedule(req());
    await h.clock.advance(400);
    expect(h.state.failed).toBe(true);
    expect(h.clock.pending()).toEqual([]);
    h.loader.windowBack();
    await h.clock.advance(0);
    expect(h.calls).toHaveLength(1);
  });

  it("tries again at once when the window comes back, without more retries of its own", async () => {
    const h = harness(() => new Error("x"));
    h.loader.windowBack(); // nothing failed yet
    h.loader.schedule(req());
    await h.clock.advance(400);
    h.loader.windowBack();
    await h.clock.advance(0);
    expect(h.calls).toHaveLength(2);
    expect(h.clock.pending()).toEqual([15_000]);
  });

  it("counts unanswered places as a failure but keeps the answered times", async () => {
    const h = harness(() => ok(["a"], ["51.500,-0.120|b"]));
    h.loader.schedule(req());
    await h.clock.advance(400);
    expect(h.logs).toEqual(["travel-time: 1 of 2 places not answered", "travel times failed:"]);
    expect(h.state.failed).toBe(true);
    expect([...h.state.data!.times.keys()]).toEqual(["51.500,-0.120|a"]);
  });

  it("drops an older load's answer", async () => {
    let release: (r: TravelTimesResult) => void = () => {};
    const h = harness((n) => (n === 1 ? new Promise((r) => (release = r)) : ok(["c"])));
    h.loader.schedule(req());
    await h.clock.advance(400);
    h.loader.schedule(req({ destinations: dest("c") }));
    await h.clock.advance(400);
    release(ok(["a", "b"]));
    await h.clock.advance(0);
    expect([...h.state.data!.times.keys()]).toEqual(["51.500,-0.120|c"]);
  });
});
