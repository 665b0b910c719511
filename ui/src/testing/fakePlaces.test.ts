import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LONG_PLACE_ID, NO_ROUTE_POINTS, SILENT_POINTS } from "./fakePlaces";
import { fakeWebApi } from "./loopback";

const api = fakeWebApi();
beforeAll(() => api.start());
afterAll(() => api.stop());

const get = async (path: string) => (await fetch(api.base + path)).json() as Promise<Record<string, unknown>>;

describe("the fake web API's places", () => {
  it("finds table places by name and answers their details, the long id included", async () => {
    expect(LONG_PLACE_ID.length).toBeGreaterThanOrEqual(50);
    const a = (await get("/places/autocomplete?input=lighthouse")) as { predictions: { place_id: string }[] };
    expect(a.predictions.map((p) => p.place_id)).toEqual([LONG_PLACE_ID]);
    const d = await get(`/places/details?place_id=${encodeURIComponent(LONG_PLACE_ID)}`);
    expect(d).toMatchObject({ name: "Lighthouse Point", lat: -33.7921, lon: 151.2102 });
    const other = (await get("/places/autocomplete?input=zz")) as { predictions: unknown[] };
    expect(other.predictions).toHaveLength(3); // the generic suggestions
  });

  it("leaves places at the no-route and silent points out of the times", async () => {
    const [nr] = NO_ROUTE_POINTS;
    const [si] = SILENT_POINTS;
    const r = await fetch(api.base + "/places/travel-time", {
      method: "POST",
      body: JSON.stringify({
        origin: { lat: 0, lon: 0 },
        mode: "drive",
        destinations: [
          { id: "a", lat: 1, lon: 1 },
          { id: "b", lat: nr![0], lon: nr![1] },
          { id: "c", lat: si![0], lon: si![1] },
          { id: "d", lat: 2, lon: 2 },
        ],
      }),
    });
    expect(await r.json()).toEqual({
      times: [
        { id: "a", seconds: 60, meters: 500 },
        { id: "d", seconds: 61, meters: 501 },
      ],
      noRoute: ["b"],
    });
  });
});
