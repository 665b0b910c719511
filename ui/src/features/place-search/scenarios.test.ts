// @vitest-environment node
// The fake's named nearby answers through the real client: what each one
// gives POI Search and Auto POI.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeApiClient } from "../../api/client";
import { fakeWebApi, type LoopbackService } from "../../testing/loopback";
import {
  FAKE_REFUSAL,
  NEARBY_ROUTE,
  nearbyControl,
  nearbyScenario,
  SIGNED_OUT_REFUSAL,
  type NearbyScenarioName,
} from "../../testing/fakeNearby";
import { discoverBody, nearbySearch, type NearbyAnswer } from "./nearby";
import { discoverResults, sortResults } from "./results";

let api: LoopbackService;
beforeAll(async () => {
  api = await fakeWebApi().start();
});
afterAll(() => api.stop());

async function answerOf(name: NearbyScenarioName): Promise<NearbyAnswer> {
  api.set(NEARBY_ROUTE, nearbyScenario(name));
  const client = makeApiClient(api.base, fetch, () => Promise.resolve("tk"));
  return nearbySearch(client, "discover", { lat: -33.86, lon: 151.2 }, discoverBody(["parks", "schools"]));
}

const ALL = ["schools", "parks", "transport", "shopping", "hospitals", "landmarks", "lifestyle"];

describe("named nearby scenarios", () => {
  it.each<[NearbyScenarioName, Partial<NearbyAnswer>]>([
    ["empty", { ok: true, pois: [] }],
    ["error", { ok: false, network: false, status: 500, refusal: FAKE_REFUSAL }],
    ["error without body", { ok: false, network: false, status: 503, refusal: null }],
    ["malformed: not JSON", { ok: false, network: false, status: 200, refusal: null }],
    ["malformed: pois not a list", { ok: false, network: false, status: 200, refusal: null }],
    ["short reach", { ok: true, pois: [], reach: { parks: 1000, schools: 1500 } }],
  ])("%s", async (name, want) => {
    expect(await answerOf(name)).toEqual(want);
  });

  it("malformed entries: those without id or position are dropped, a missing name kept empty", async () => {
    const a = await answerOf("malformed: bad entries");
    expect(a.ok && discoverResults(a.pois, ALL).map((r) => [r.placeId, r.name])).toEqual([
      ["good", "Good Park"],
      ["nameless", ""],
    ]);
  });

  it("many results: 150 places, relevance order with the missing ones last, names sorted without regard to accents", async () => {
    const a = await answerOf("many results");
    if (!a.ok) throw new Error("expected an answer");
    const results = discoverResults(a.pois, ALL);
    expect(results).toHaveLength(150);
    const missing = results.filter((r) => r.relevance === null);
    expect(missing).toHaveLength(30);
    expect(results.slice(-30)).toEqual(missing);
    const names = sortResults(results, "name").map((r) => r.name);
    // "Ångström" sorts as "angstrom": first, where code units would put it after every plain letter;
    // "école" sits among the d and e names, "Öresund" beside "oak".
    expect(names[0]!.startsWith("Ångström")).toBe(true);
    const first = (prefix: string) => names.findIndex((n) => n.startsWith(prefix));
    expect(first("Ångström")).toBeLessThan(first("apple"));
    expect(first("delta")).toBeLessThan(first("école"));
    expect(first("école")).toBeLessThan(first("Émile"));
    expect(first("Öresund")).toBeGreaterThan(first("oak"));
    expect(first("Öresund")).toBeLessThan(first("Zebra"));
  });
});

describe("the nearby table the end-to-end tests set", () => {
  it("answers the table, refuses a request without a token when signed out, and takes named scenarios", async () => {
    const own = await fakeWebApi().start();
    try {
      const control = nearbyControl(own);
      const ask = (token: string | null) =>
        nearbySearch(makeApiClient(own.base, fetch, () => Promise.resolve(token)), "auto_poi", { lat: 0, lon: 0 }, {});
      control({ pois: [{ id: "a", lat: 1, lon: 2 }], categoryReachM: { parks: 900 } });
      expect(await ask(null)).toEqual({ ok: true, pois: [{ id: "a", lat: 1, lon: 2 }], reach: { parks: 900 } });
      control({ refuseWithoutToken: true, categoryReachM: null });
      expect(await ask(null)).toEqual({ ok: false, network: false, status: 401, refusal: SIGNED_OUT_REFUSAL });
      expect(await ask("tk")).toEqual({ ok: true, pois: [{ id: "a", lat: 1, lon: 2 }] });
      expect(own.requests(NEARBY_ROUTE).map((r) => r.headers.authorization)).toEqual([undefined, undefined, "Bearer tk"]);
      control({ scenario: "error" });
      expect(await ask("tk")).toMatchObject({ ok: false, status: 500, refusal: FAKE_REFUSAL });
      control({ scenario: null });
      expect(await ask("tk")).toMatchObject({ ok: true });
    } finally {
      await own.stop();
    }
  });
});
