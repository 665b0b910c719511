import { describe, expect, it, vi } from "vitest";
import { makeApiClient } from "../../api/client";
import { RESOLVE_LIMIT_MS, resolveFolderAddress, type Timer } from "./resolve";

const request = { folderName: "12 Main St", near: { lat: -33.87, lon: 151.2 } };
const found = {
  ok: true,
  match: "same",
  text: "12 Main St",
  address: { formatted: "12 Main St, Town", name: "12 Main St", placeId: "ChIJ1", lat: -33.87, lon: 151.2 },
  distanceM: 10,
};

/** A timer the test fires by hand. */
function manualTimer() {
  const pending = new Map<number, () => void>();
  let next = 1;
  const timer: Timer = {
    setTimeout: (fn, ms) => {
      expect(ms).toBe(RESOLVE_LIMIT_MS);
      pending.set(next, fn);
      return next++;
    },
    clearTimeout: (h) => void pending.delete(h as number),
  };
  return { timer, fire: () => [...pending.values()].forEach((f) => f()), pending };
}

const json = (status: number, body: unknown) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function client(fetchFn: typeof fetch, token: string | null = "t") {
  return makeApiClient("https://api.test", fetchFn, async () => token, () => new AbortController().signal);
}

describe("resolveFolderAddress", () => {
  it.each<[string, () => Promise<Response>, string | null, unknown]>([
    ["an accepted answer", async () => json(200, found), "t", found],
    ["an accepted refusal", async () => json(200, { ok: false, reason: "no_match" }), "t", { ok: false, reason: "no_match" }],
    ["a server error", async () => json(500, { error: "x" }), "t", { ok: false, reason: "failed" }],
    ["signed out", async () => json(401, {}), "t", { ok: false, reason: "failed" }],
    ["an unreadable answer", async () => json(200, "{nope"), "t", { ok: false, reason: "failed" }],
    ["an unaccepted answer", async () => json(200, { ...found, match: "building" }), "t", { ok: false, reason: "failed" }],
    ["no token", async () => json(200, found), null, { ok: false, reason: "failed" }],
    ["a time-out", async () => Promise.reject(new DOMException("late", "TimeoutError")), "t", { ok: false, reason: "failed" }],
    ["an abort", async () => Promise.reject(new DOMException("stop", "AbortError")), "t", { ok: false, reason: "failed" }],
    ["a refused connection", async () => Promise.reject(new TypeError("Load failed")), "t", { ok: false, reason: "offline" }],
  ])("%s", async (_name, answer, token, want) => {
    const fetchFn = vi.fn(answer);
    const { timer, pending } = manualTimer();
    await expect(resolveFolderAddress(client(fetchFn as unknown as typeof fetch, token), request, timer)).resolves.toEqual(want);
    expect(pending.size).toBe(0);
    if (token) {
      const [url, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
      expect(url).toBe("https://api.test/places/resolve-address");
      expect(JSON.parse(init.body as string)).toEqual(request);
    } else expect(fetchFn).not.toHaveBeenCalled();
  });

  it("gives up after 8 seconds and ignores the answer that comes later", async () => {
    let answer!: (r: Response) => void;
    const fetchFn = vi.fn(() => new Promise<Response>((r) => (answer = r)));
    const { timer, fire } = manualTimer();
    const outcome = resolveFolderAddress(client(fetchFn as unknown as typeof fetch), request, timer);
    await Promise.resolve();
    fire();
    await expect(outcome).resolves.toEqual({ ok: false, reason: "failed" });
    answer(json(200, found));
    await expect(outcome).resolves.toEqual({ ok: false, reason: "failed" });
  });
});
