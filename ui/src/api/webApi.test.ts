// @vitest-environment node
// The web API client against a loopback fake of the API: real HTTP, real
// headers and bodies; time-outs are driven by a controllable signal source.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeAccountService, fakeWebApi, type LoopbackService } from "../testing/loopback";
import { AppConfigCache } from "./appConfig";
import { DEFAULT_API_BASE, makeApiClient, resolveApiBase, setApplicationVersion } from "./client";
import { ServiceAccount, type AccountClient } from "./account";
import { autocomplete, nearby, placeDetails, resolveFolderAddress } from "./places";
import { PreferencesSync } from "./preferences";
import { SessionTokens } from "./session";
import { buildLearningSignal, sendLearningSignal, trackExport } from "./signals";
import { fetchTravelTimes } from "./travelTimes";

let api: LoopbackService;
beforeAll(async () => {
  api = await fakeWebApi().start();
});
afterAll(() => api.stop());
beforeEach(() => {
  api.log.length = 0;
  setApplicationVersion("1.4.7");
});

/** Signals that fire only when the test says so, with the time-outs asked for. */
function manualTimeouts() {
  const asked: number[] = [];
  const controllers: AbortController[] = [];
  return {
    asked,
    timeout: (ms: number) => {
      asked.push(ms);
      const c = new AbortController();
      controllers.push(c);
      return c.signal;
    },
    fireAll: () => controllers.forEach((c) => c.abort(new DOMException("timed out", "TimeoutError"))),
  };
}

const token = (t: string | null) => () => Promise.resolve(t);
const tokenCause = (t: string | null, cause: "network" | "session" = "session") => () =>
  Promise.resolve(t === null ? ({ token: null, cause } as const) : { token: t });

describe("base URL", () => {
  it.each([
    [null, false, DEFAULT_API_BASE],
    ["", false, DEFAULT_API_BASE],
    ["https://staging.example.test/api", false, "https://staging.example.test/api"],
    ["http://staging.example.test/api", true, DEFAULT_API_BASE],
    ["http://127.0.0.1:8123/api", false, DEFAULT_API_BASE],
    ["http://127.0.0.1:8123/api", true, "http://127.0.0.1:8123/api"],
    ["not a url", true, DEFAULT_API_BASE],
  ])("stored %j (test build %j) → %s", (stored, testBuild, want) => {
    expect(resolveApiBase(stored, { testBuild })).toBe(want);
  });
});

describe("headers", () => {
  it("every request carries the app headers; the version is 'unknown' until the shell answers", async () => {
    setApplicationVersion(null);
    const tm = manualTimeouts();
    await new AppConfigCache(api.base, fetch, () => false).read();
    setApplicationVersion("1.4.7");
    await fetchTravelTimes({ base: api.base, fetch, token: tokenCause("tk"), timeout: tm.timeout }, { lat: 1, lon: 2 }, [
      { id: "a", lat: 1.1, lon: 2.1 },
    ], "drive");
    await sendLearningSignal(
      { base: api.base, fetch, token: token("tk"), isSampleFolder: () => false, timeout: tm.timeout },
      "star",
      { placeId: "p", name: "P", lat: 1, lon: 2 },
      null,
    );
    await trackExport({ base: api.base, fetch, token: tokenCause("tk"), timeout: tm.timeout });
    const client = makeApiClient(api.base, fetch, token("tk"), tm.timeout);
    await autocomplete(client, "Main", null);
    await placeDetails(client, "p1");
    await nearby(client, { lat: 1, lon: 2 }, { categories: ["parks"] });
    await resolveFolderAddress(client, { folderName: "12 Main St" });

    expect(api.log.map((r) => r.path)).toEqual([
      "/api/app-config",
      "/api/places/travel-time",
      "/api/learning/signal",
      "/api/exports/track",
      "/api/places/autocomplete",
      "/api/places/details",
      "/api/places/nearby",
      "/api/places/resolve-address",
    ]);
    const [first, ...rest] = api.log;
    expect(first!.headers["x-velmorant-app"]).toBe("desktop/unknown");
    expect(first!.headers.authorization).toBeUndefined();
    for (const r of api.log) expect(r.headers["x-velmorant-core"]).toBe("0.2.0");
    for (const r of rest) {
      expect(r.headers["x-velmorant-app"]).toBe("desktop/1.4.7");
      expect(r.headers.authorization).toBe("Bearer tk");
    }
    // A JSON body always comes with its content type; the export count has no body.
    for (const r of api.log.filter((r) => r.rawBody !== "")) expect(r.headers["content-type"]).toBe("application/json");
    expect(api.requests("POST /exports/track")[0]!.rawBody).toBe("");
  });
});

describe("time-outs and retries", () => {
  it("asks each endpoint's own time-out, and a fired time-out fails once without a retry", async () => {
    const tm = manualTimeouts();
    for (const path of ["POST /places/travel-time", "POST /learning/signal", "POST /exports/track", "GET /app-config"])
      api.set(path, { delayMs: "hang" });
    const travel = fetchTravelTimes(
      { base: api.base, fetch, token: tokenCause("tk"), timeout: tm.timeout },
      { lat: 1, lon: 2 },
      [{ id: "a", lat: 1, lon: 2 }],
      "drive",
    );
    const signal = sendLearningSignal(
      { base: api.base, fetch, token: token("tk"), isSampleFolder: () => false, timeout: tm.timeout },
      "add",
      { placeId: "p", name: "P", lat: 1, lon: 2 },
      "manual",
    );
    const tracked = trackExport({ base: api.base, fetch, token: tokenCause("tk"), timeout: tm.timeout });
    const flags = new AppConfigCache(api.base, fetch, () => false, Date.now, tm.timeout).read();
    await vi.waitFor(() => expect(api.log.length).toBe(4), { timeout: 10_000 });
    expect([...tm.asked].sort()).toEqual([10000, 10000, 10000, 20000]);
    tm.fireAll();
    await expect(travel).rejects.toThrow();
    await expect(signal).resolves.toBeUndefined();
    await expect(tracked).resolves.toBe(false);
    await expect(flags).resolves.toEqual({ sha256Identity: false, georefAutoAlign: false });
    expect(api.log.length).toBe(4);
    for (const p of ["POST /places/travel-time", "POST /learning/signal", "POST /exports/track", "GET /app-config"])
      api.set(p, null);
  });

  it("the folder address waits 8 s, Auto POI's nearby search 20 s, POI Search and details none", async () => {
    const tm = manualTimeouts();
    const client = makeApiClient(api.base, fetch, token("tk"), tm.timeout);
    await resolveFolderAddress(client, {});
    expect(tm.asked).toEqual([8000]);
    await nearby(client, { lat: 1, lon: 2 }, { categories: [], mode: "light" }, 20000);
    expect(tm.asked).toEqual([8000, 20000]);
    await nearby(client, { lat: 1, lon: 2 }, { categories: [] });
    await placeDetails(client, "x");
    expect(tm.asked).toEqual([8000, 20000]);
  });
});

describe("travel times", () => {
  it("26 places go out as 25 and 1, keyed by origin and id, with no-route and unanswered apart", async () => {
    const places = Array.from({ length: 26 }, (_, i) => ({ id: i === 3 ? "noroute-3" : i === 25 ? "silent-25" : `p${i}`, lat: i, lon: i }));
    const r = await fetchTravelTimes({ base: api.base, fetch, token: tokenCause("tk") }, { lat: -33.86789, lon: 151.2 }, places, "drive");
    const sent = api.requests("POST /places/travel-time").map((q) => q.body as { destinations: unknown[]; origin: unknown; mode: string });
    expect(sent.map((b) => b.destinations.length)).toEqual([25, 1]);
    expect(sent[0]!.origin).toEqual({ lat: -33.86789, lon: 151.2 });
    expect(sent[0]!.mode).toBe("drive");
    expect(r.times.get("-33.868,151.200|p0")).toEqual({ seconds: 60, meters: 500 });
    expect(r.times.size).toBe(24);
    expect(r.noRoute).toEqual(["-33.868,151.200|noroute-3"]);
    expect(r.unanswered).toEqual(["-33.868,151.200|silent-25"]);
  });

  it("without a noRoute list a missing place has no route", async () => {
    api.set("POST /places/travel-time", { body: { times: [] } });
    const r = await fetchTravelTimes({ base: api.base, fetch, token: tokenCause("tk") }, { lat: 1, lon: 1 }, [{ id: "x", lat: 0, lon: 0 }], "walk");
    api.set("POST /places/travel-time", null);
    expect(r.noRoute).toEqual(["1.000,1.000|x"]);
    expect(r.unanswered).toEqual([]);
  });

  it.each([
    ["a failed batch fails the operation", tokenCause("tk"), { status: 503 }, "travel-time 503"],
    ["a malformed answer is a failure, not an empty result", tokenCause("tk"), { raw: "{not json" }, "malformed travel-time answer"],
    ["offline", tokenCause(null, "network"), null, "offline"],
    ["signed out", tokenCause(null, "session"), null, "not signed in"],
  ] as const)("%s", async (_name, tok, scenario, message) => {
    api.set("POST /places/travel-time", scenario);
    const p = fetchTravelTimes({ base: api.base, fetch, token: tok }, { lat: 1, lon: 1 }, [{ id: "x", lat: 0, lon: 0 }], "drive");
    await expect(p).rejects.toThrow(message);
    api.set("POST /places/travel-time", null);
  });

  it("asks nothing without places or without a usable origin", async () => {
    const ports = { base: api.base, fetch, token: tokenCause("tk") };
    await fetchTravelTimes(ports, { lat: 1, lon: 1 }, [], "drive");
    await fetchTravelTimes(ports, { lat: 0, lon: 0 }, [{ id: "x", lat: 0, lon: 0 }], "drive");
    await fetchTravelTimes(ports, { lat: NaN, lon: 1 }, [{ id: "x", lat: 0, lon: 0 }], "drive");
    expect(api.log).toEqual([]);
  });
});

describe("session token", () => {
  let account: LoopbackService;
  const state = { signedIn: true, token: "tok-1" as string | null };
  beforeAll(async () => {
    account = await fakeAccountService(state).start();
  });
  afterAll(() => account.stop());

  it("requests within a second share one answer; later ones ask again", async () => {
    const svc = new ServiceAccount(account.base, fetch);
    await svc.load();
    // Each call to the account client asks the service afresh, so the service's log counts them.
    const client: AccountClient = Object.assign(Object.create(svc) as ServiceAccount, {
      getToken: () => svc.getToken({ skipCache: true }),
    });
    let now = 10_000;
    const tokens = new SessionTokens(client, () => false, () => now);
    account.log.length = 0;
    const a = tokens.getSessionToken();
    now += 500;
    const b = tokens.getSessionToken();
    expect(await a).toBe("tok-1");
    expect(await b).toBe("tok-1");
    expect(account.requests("POST /token").length).toBe(1);
    now += 1000; // 1.5 s after the first
    await tokens.getSessionToken();
    expect(account.requests("POST /token").length).toBe(2);
  });

  it("signed out, failing and loaded states", async () => {
    state.signedIn = false;
    const svc = new ServiceAccount(account.base, fetch);
    expect(await new SessionTokens(svc, () => false).getSessionToken()).toBeNull(); // not loaded yet
    await svc.load();
    expect(await new SessionTokens(svc, () => false).getSessionTokenWithCause()).toEqual({ token: null, cause: "session" });
    await svc.openSignIn();
    expect(svc.isSignedIn()).toBe(true);
    expect(svc.user()).toEqual({ id: "user_1", email: "ada@example.test" });
    expect(await new SessionTokens(svc, () => false).getSessionTokenWithCause()).toEqual({ token: "tok-1" });
    state.token = null; // the service refuses to issue one
    expect(await new SessionTokens(svc, () => false).getSessionToken()).toBe("tok-1"); // the client's cache
    expect(await svc.getToken({ skipCache: true }).catch((e: Error) => e.message)).toBe("token 401");
    await svc.signOut();
    expect(svc.isSignedIn()).toBe(false);
    state.token = "tok-1";
    state.signedIn = true;
  });

  it("offline answers the network cause without asking; a slow account times out after 6 s", async () => {
    const getToken = vi.fn(() => new Promise<string | null>(() => undefined));
    const slow: AccountClient = {
      isLoaded: () => true,
      isSignedIn: () => true,
      user: () => null,
      getToken,
      signOut: async () => undefined,
      openSignIn: async () => undefined,
      subscribe: () => () => undefined,
    };
    expect(await new SessionTokens(slow, () => true).getSessionTokenWithCause()).toEqual({ token: null, cause: "network" });
    expect(getToken).not.toHaveBeenCalled();
    vi.useFakeTimers();
    try {
      const p = new SessionTokens(slow, () => false).getSessionTokenWithCause();
      await vi.advanceTimersByTimeAsync(5999);
      let settled = false;
      void p.then(() => (settled = true));
      await Promise.resolve();
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(await p).toEqual({ token: null, cause: "network", timedOut: true });
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("preferences", () => {
  const make = (log = vi.fn()) => ({ sync: new PreferencesSync({ base: api.base, fetch, token: token("tk"), log }), log });

  it("load, then saves reach the API in order and keep unknown keys", async () => {
    const { sync } = make();
    await sync.save({ units: "imperial" }); // ignored before the first load
    expect(api.requests("PUT /preferences")).toEqual([]);
    await sync.load();
    expect(sync.loaded).toBe(true);
    const first = { units: "imperial", futureKey: { a: 1 } };
    const second = { units: "metric", futureKey: { a: 1 } };
    const a = sync.save(first);
    const b = sync.save(second);
    expect(sync.shown).toBe(second);
    await Promise.all([a, b]);
    expect(api.requests("PUT /preferences").map((r) => r.body)).toEqual([{ preferences: first }, { preferences: second }]);
  });

  it("a failed save that is no longer shown changes nothing; a failed shown save reverts to the last saved", async () => {
    const { sync, log } = make();
    await sync.load();
    const loaded = sync.shown;
    api.set("PUT /preferences", [{ status: 500 }, { status: 200 }]);
    const first = { units: "imperial" };
    const second = { units: "imperial", metricKm: true };
    await Promise.all([sync.save(first), sync.save(second)]);
    expect(sync.shown).toBe(second);
    expect(log).toHaveBeenCalledWith("Failed to save preferences:", new Error("preferences save 500"));
    api.set("PUT /preferences", { status: 502 });
    await sync.save({ units: "x" });
    expect(sync.shown).toBe(second);
    api.set("PUT /preferences", null);
    expect(loaded).not.toBe(second);
  });

  it("a malformed or failed load leaves the preferences unloaded", async () => {
    for (const s of [{ status: 500 }, { body: { preferences: [1] } }, { raw: "<html>" }]) {
      api.set("GET /preferences", s);
      const { sync } = make();
      await sync.load();
      expect(sync.loaded).toBe(false);
    }
    api.set("GET /preferences", null);
  });
});

describe("application flags", () => {
  it("one request per five minutes, shared while in flight; offline and failures fall back", async () => {
    let now = 0;
    let offline = false;
    const cache = new AppConfigCache(api.base, fetch, () => offline, () => now);
    const [a, b] = await Promise.all([cache.read(), cache.read()]);
    expect(a).toEqual({ sha256Identity: true, georefAutoAlign: false });
    expect(b).toBe(a);
    now = 299_999;
    await cache.read();
    expect(api.requests("GET /app-config").length).toBe(1);
    now = 300_000;
    api.set("GET /app-config", { raw: "[]" });
    expect(await cache.read()).toEqual(a); // unreadable: the last flags, nothing stored
    api.set("GET /app-config", null);
    expect(api.requests("GET /app-config").length).toBe(2);

    offline = true;
    const fresh = new AppConfigCache(api.base, fetch, () => offline, () => now);
    expect(await fresh.read()).toEqual({ sha256Identity: false, georefAutoAlign: false });
    expect(api.requests("GET /app-config").length).toBe(2);
  });
});

describe("learning signals", () => {
  const place = { placeId: " p1 ", name: " Park ", lat: -33.8651, lon: 151.2099, types: ["park", 3, ...Array.from({ length: 12 }, (_, i) => `t${i}`)], categoryId: "parks" };
  it.each([
    ["add", "manual", "manual"],
    ["add", "undo", undefined],
    ["add", null, undefined],
    ["remove", "undo", "undo"],
    ["hide", "manual", null],
    ["hide", "undo", "undo"],
    ["star", "manual", null],
    ["unstar", null, null],
  ] as const)("%s via %j → %j", (signal, via, want) => {
    const s = buildLearningSignal(signal, place, via);
    if (want === undefined) expect(s).toBeNull();
    else expect(s?.via).toBe(want);
  });

  it("builds the body from the place and sends nothing for the sample folder or an unusable place", async () => {
    expect(buildLearningSignal("star", place, null)).toEqual({
      signal: "star",
      via: null,
      placeId: "p1",
      name: "Park",
      types: ["park", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8"],
      categoryId: "parks",
      lat: -33.8651,
      lon: 151.2099,
      cell: "-33.87|151.21",
      source: "desktop",
    });
    expect(buildLearningSignal("star", { place_id: "q", name: "Q", lat: 1, lon: 2 }, null)?.placeId).toBe("q");
    for (const bad of [{ ...place, name: "  " }, { ...place, placeId: "" }, { ...place, lat: NaN }])
      expect(buildLearningSignal("star", bad, null)).toBeNull();
    const ports = { base: api.base, fetch, token: token(null), isSampleFolder: () => true };
    await sendLearningSignal(ports, "star", place, null);
    expect(api.log).toEqual([]);
    api.set("POST /learning/signal", { status: 500 });
    await expect(sendLearningSignal({ ...ports, isSampleFolder: () => false }, "star", place, null)).resolves.toBeUndefined();
    api.set("POST /learning/signal", null);
    expect(api.requests("POST /learning/signal")[0]!.headers.authorization).toBeUndefined();
  });
});

describe("export tracking", () => {
  it("answers the first export once; no token or a failure counts as false", async () => {
    const fresh = await fakeWebApi().start();
    const ports = { base: fresh.base, fetch, token: tokenCause("tk") };
    expect(await trackExport(ports)).toBe(true);
    expect(await trackExport(ports)).toBe(false);
    expect(await trackExport({ ...ports, token: tokenCause(null) })).toBe(false);
    fresh.set("POST /exports/track", { destroy: true });
    expect(await trackExport(ports)).toBe(false);
    expect(fresh.requests("POST /exports/track").length).toBe(3);
    await fresh.stop();
  });
});

describe("place search", () => {
  it("orders suggestions by distance and upper-cases a unit prefix", async () => {
    const client = makeApiClient(api.base, fetch, token("tk"));
    const s = await autocomplete(client, "Mai", { lat: -33.1, lon: 151.5 });
    expect(s.map((x) => [x.placeId, x.mainText, x.distanceMeters])).toEqual([
      ["p-near", "Mai Near", 100],
      ["p-far", "12A/3 Far St", 900],
      ["p-none", "No Distance Rd", undefined],
    ]);
    expect(api.requests("GET /places/autocomplete")[0]!.query).toEqual({ input: "Mai", lat: "-33.1", lon: "151.5" });
  });

  it("short input and a missing token ask nothing; a bad answer is an empty list, logged", async () => {
    const log = vi.fn();
    expect(await autocomplete(makeApiClient(api.base, fetch, token("tk")), "Ma", null)).toEqual([]);
    expect(await autocomplete(makeApiClient(api.base, fetch, token(null)), "Main", null)).toEqual([]);
    expect(api.log).toEqual([]);
    api.set("GET /places/autocomplete", { body: { predictions: "nope" } });
    expect(await autocomplete(makeApiClient(api.base, fetch, token("tk")), "Main", null, log)).toEqual([]);
    expect(log.mock.calls[0]![0]).toBe("Places autocomplete error:");
    api.set("GET /places/autocomplete", null);
  });

  it("details without a position are no place", async () => {
    const client = makeApiClient(api.base, fetch, token("tk"));
    expect(await placeDetails(client, "abc")).toEqual({ placeId: "abc", lat: -33.8, lon: 151.2, name: "Place abc", address: "1 Main St" });
    api.set("GET /places/details", { body: { lat: 0, lon: 151, name: "x" } });
    expect(await placeDetails(client, "abc", () => undefined)).toBeNull();
    api.set("GET /places/details", null);
  });

  it("nearby failures keep network and status apart", async () => {
    const client = makeApiClient(api.base, fetch, token(null));
    api.set("POST /places/nearby", { status: 429, body: { code: "quota", error: "Slow down" } });
    expect(await nearby(client, { lat: 1, lon: 2 }, {})).toEqual({ ok: false, network: false, status: 429, body: { code: "quota", error: "Slow down" } });
    api.set("POST /places/nearby", { destroy: true });
    expect(await nearby(client, { lat: 1, lon: 2 }, {})).toEqual({ ok: false, network: true, status: null });
    api.set("POST /places/nearby", null);
    expect(api.requests("POST /places/nearby")[0]!.body).toEqual({ lat: 1, lon: 2 });
  });
});

afterEach(() => vi.useRealTimers());
