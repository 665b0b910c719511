// @vitest-environment node
// The folder address over real HTTP against the fake web API the end-to-end
// tests also use: every named answer reaches the outcome the card shows.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeApiClient } from "../../api/client";
import { fakeWebApi } from "../../testing/loopback";
import type { FolderAnswerName } from "../../testing/fakeFolderAddress";
import { resolveFolderAddress } from "./resolve";

let api: ReturnType<typeof fakeWebApi>;
beforeAll(async () => {
  api = await fakeWebApi().start();
});
afterAll(() => api.stop());

const request = { folderName: "12a/34 Main St", near: { lat: -33.87, lon: 151.2 }, fileNames: ["a.jpg", "b.jpg", "c.jpg"] };
const timer = { setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms), clearTimeout: (h: unknown) => clearTimeout(h as number) };

describe("the folder address against the fake web API", () => {
  it.each<[FolderAnswerName, Record<string, unknown>]>([
    ["same", { ok: true, match: "same", source: { kind: "files", photos: 3, of: 3 } }],
    ["unit", { ok: true, match: "building", unit: "4B" }],
    ["parent", { ok: true, source: { kind: "parent" } }],
    ["building-no-unit", { ok: false, reason: "failed" }],
    ["too_far", { ok: false, reason: "too_far", distanceM: 12500 }],
    ["no_match", { ok: false, reason: "no_match" }],
    ["offline", { ok: false, reason: "offline" }],
    ["malformed", { ok: false, reason: "failed" }],
    ["500", { ok: false, reason: "failed" }],
    ["401", { ok: false, reason: "failed" }],
  ])("%s", async (name, want) => {
    api.folderAddress.choose({ name });
    const client = makeApiClient(api.base, fetch, async () => "tok");
    const outcome = await resolveFolderAddress(client, request, timer);
    expect(outcome).toMatchObject(want);
    if (outcome.ok) expect(outcome.address).toMatchObject({ name: "12a/34 Main St", lat: -33.87, lon: 151.2 });
  });

  it("names a refused connection offline", async () => {
    const client = makeApiClient("http://127.0.0.1:9", fetch, async () => "tok");
    expect(await resolveFolderAddress(client, request, timer)).toEqual({ ok: false, reason: "offline" });
  });
});
