// @vitest-environment node
// The nearby search against the loopback fake of the web API: real HTTP,
// bodies and statuses; the time-outs come from a signal source the test fires.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { makeApiClient } from "../../api/client";
import { fakeWebApi, type LoopbackService } from "../../testing/loopback";
import { autoPoiBody, discoverBody, nearbySearch, NEARBY_TIMEOUT_MS } from "./nearby";

let api: LoopbackService;
beforeAll(async () => {
  api = await fakeWebApi().start();
});
afterAll(() => api.stop());
beforeEach(() => {
  api.log.length = 0;
  api.set("POST /places/nearby", null);
});

function timeouts() {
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
    fire: () => controllers.forEach((c) => c.abort(new DOMException("timed out", "TimeoutError"))),
  };
}

const client = (tm = timeouts()) => makeApiClient(api.base, fetch, () => Promise.resolve("tk"), tm.timeout);
const centre = { lat: -33.86, lon: 151.2 };

describe("nearbySearch answers", () => {
  it.each([
    ["places and reach", { pois: [{ id: "a" }], categoryReachM: { parks: 1500, schools: 3000 } }, { ok: true, pois: [{ id: "a" }], reach: { parks: 1500, schools: 3000 } }],
    ["no pois is an empty answer", { categoryReachM: {} }, { ok: true, pois: [] }],
    ["reach keeps finite values above 0 only", { pois: [], categoryReachM: { a: 0, b: -5, c: "900", d: null, e: 1e400, f: 250.5 } }, { ok: true, pois: [], reach: { f: 250.5 } }],
    ["reach that is no object is left out", { pois: [], categoryReachM: [1500] }, { ok: true, pois: [] }],
    ["pois that is no list fails", { pois: { a: 1 } }, { ok: false, network: false, status: 200, refusal: null }],
    ["pois null fails", { pois: null }, { ok: false, network: false, status: 200, refusal: null }],
  ])("%s", async (_name, body, want) => {
    api.set("POST /places/nearby", { body });
    expect(await nearbySearch(client(), "discover", centre, discoverBody(["parks"]))).toEqual(want);
  });

  it.each([
    ["a refusal with code and error", { status: 402, body: { code: "plan", error: "Your plan has no place search.", message: "m" } }, { network: false, status: 402, refusal: "Your plan has no place search." }],
    ["message when error is missing", { status: 401, body: { code: 7, message: "Sign in to search places." } }, { network: false, status: 401, refusal: "Sign in to search places." }],
    ["no code, no refusal", { status: 500, body: { error: "boom" } }, { network: false, status: 500, refusal: null }],
    ["a body that is not JSON", { status: 503, raw: "<html>busy</html>" }, { network: false, status: 503, refusal: null }],
    ["a 200 that is not JSON", { status: 200, raw: "nope" }, { network: false, status: 200, refusal: null }],
    ["a 200 with a list", { status: 200, body: [] }, { network: false, status: 200, refusal: null }],
    ["a dropped connection", { destroy: true }, { network: true, status: null, refusal: null }],
  ])("fails: %s", async (_name, scenario, want) => {
    api.set("POST /places/nearby", scenario);
    expect(await nearbySearch(client(), "auto_poi", centre, {})).toEqual({ ok: false, ...want });
  });
});

describe("nearbySearch requests", () => {
  it("POI Search sends its categories in table order and waits 60 s; Auto POI sends the light mode and reach and waits 20 s", async () => {
    const tm = timeouts();
    await nearbySearch(client(tm), "discover", centre, discoverBody(["landmarks", "lifestyle", "schools", "hospitals", "future"]));
    await nearbySearch(client(tm), "auto_poi", centre, autoPoiBody(["schools", "parks"], { schools: 5500, parks: 2500 }));
    expect(tm.asked).toEqual([60_000, 20_000]);
    expect(NEARBY_TIMEOUT_MS).toEqual({ discover: 60_000, auto_poi: 20_000 });
    expect(api.requests("POST /places/nearby").map((r) => r.body)).toEqual([
      { lat: -33.86, lon: 151.2, categories: ["schools", "lifestyle", "hospitals", "landmarks"] },
      { lat: -33.86, lon: 151.2, categories: ["schools", "parks"], mode: "light", reachM: { schools: 5500, parks: 2500 } },
    ]);
  });

  it("a time-out counts as a network failure", async () => {
    const tm = timeouts();
    api.set("POST /places/nearby", { delayMs: "hang" });
    const pending = nearbySearch(client(tm), "discover", centre, discoverBody(["parks"]));
    await new Promise((r) => setTimeout(r, 50));
    tm.fire();
    expect(await pending).toEqual({ ok: false, network: true, status: null, refusal: null });
  });
});
