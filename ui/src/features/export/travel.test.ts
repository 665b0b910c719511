// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setApplicationVersion } from "../../api/client";
import { fetchTravelTimes, originKey } from "../../api/travelTimes";
import { fakeWebApi, type LoopbackService } from "../../testing/loopback";
import { exportTravelTimes, straightLineCount, TRAVEL_FAILED_LOG, type TravelInput, type TravelPhoto } from "./travel";

let api: LoopbackService;
beforeAll(async () => {
  api = await fakeWebApi().start();
});
afterAll(() => api.stop());
beforeEach(() => {
  api.log.length = 0;
  for (const k of ["POST /places/travel-time"]) api.set(k, null);
  setApplicationVersion("1.4.7");
});

const A = { lat: 47.1, lon: 8.1 };
const B = { lat: 47.2, lon: 8.2 };
const C = { lat: 47.3, lon: 8.3 };
const place = (id: string) => ({ id, lat: 47, lon: 8 });
const photo = (origin: TravelPhoto["origin"], ...ids: string[]): TravelPhoto => ({ origin, places: ids.map(place) });

function input(photos: TravelPhoto[], over: Partial<TravelInput> = {}): TravelInput & { log: ReturnType<typeof vi.fn> } {
  return {
    mode: "drive",
    known: new Map(),
    photos,
    offline: () => false,
    fetch: (origin, places, mode) =>
      fetchTravelTimes({ base: api.base, fetch, token: async () => ({ token: "tk" }) }, origin, places, mode),
    log: vi.fn(),
    ...over,
  } as TravelInput & { log: ReturnType<typeof vi.fn> };
}

const asked = () => api.requests("POST /places/travel-time").map((r) => (r.body as { origin: unknown }).origin);
const labels = { showDistance: true, mode: "standard" };

describe("exportTravelTimes", () => {
  it("one request per origin, in order, only for places without a known time", async () => {
    const photos = [photo(A, "p1", "p2"), photo(B, "p1"), photo(A, "p3"), photo(null, "p9")];
    const known = new Map([[`${originKey(A)}|p1`, { seconds: 1, meters: 1 }]]);
    const out = await exportTravelTimes(input(photos, { known }));
    expect(asked()).toEqual([A, B]);
    expect(api.requests("POST /places/travel-time").map((r) => (r.body as { destinations: { id: string }[] }).destinations.map((d) => d.id))).toEqual([
      ["p2", "p3"],
      ["p1"],
    ]);
    expect([...out.times.keys()].sort()).toEqual([`${originKey(A)}|p1`, `${originKey(A)}|p2`, `${originKey(A)}|p3`, `${originKey(B)}|p1`]);
    expect(out.failed.size).toBe(0);
    expect(straightLineCount(photos, out, labels)).toBe(0);
  });

  it("a failing group falls back alone; places left unanswered fail their group; no route is an answer", async () => {
    api.set("POST /places/travel-time", [{ status: 500 }, { status: 200 }, { status: 200 }]);
    const photos = [photo(A, "p1"), photo(B, "silent1"), photo(C, "noroute1"), photo(A)];
    const inp = input(photos);
    const out = await exportTravelTimes(inp);
    expect(asked()).toEqual([A, B, C]);
    expect([...out.failed].sort()).toEqual([0, 1, 3]);
    expect(inp.log.mock.calls.map((c) => c[0])).toEqual([TRAVEL_FAILED_LOG, TRAVEL_FAILED_LOG]);
    // Photo 3 shares A's failed group but has no place to show.
    expect(straightLineCount(photos, out, labels)).toBe(2);
    expect(straightLineCount(photos, out, { showDistance: false, mode: "standard" })).toBe(0);
    expect(straightLineCount(photos, out, { showDistance: true, mode: "icon" })).toBe(0);
  });

  it.each([
    ["a dropped connection", { destroy: true }],
    ["a time-out", { delayMs: 400 }],
  ])("%s marks every later group failed without asking", async (_name, scenario) => {
    api.set("POST /places/travel-time", scenario);
    const photos = [photo(A, "p1"), photo(B, "p1"), photo(C, "p1")];
    const out = await exportTravelTimes(
      input(photos, {
        fetch: (origin, places, mode) =>
          fetchTravelTimes(
            { base: api.base, fetch, token: async () => ({ token: "tk" }), timeout: (ms) => AbortSignal.timeout(Math.min(ms, 100)) },
            origin,
            places,
            mode,
          ),
      }),
    );
    expect(asked()).toEqual([A]);
    expect([...out.failed].sort()).toEqual([0, 1, 2]);
    expect(straightLineCount(photos, out, labels)).toBe(3);
  });

  it("offline at the start (or without a session) asks nothing", async () => {
    const photos = [photo(A, "p1"), photo(B, "p2")];
    const offline = await exportTravelTimes(input(photos, { offline: () => true }));
    const noSession = await exportTravelTimes(
      input(photos, {
        fetch: (origin, places, mode) =>
          fetchTravelTimes({ base: api.base, fetch, token: async () => ({ token: null, cause: "network" }) }, origin, places, mode),
      }),
    );
    expect(api.log).toEqual([]);
    expect([[...offline.failed], [...noSession.failed]]).toEqual([[0, 1], [0, 1]]);
  });
});
