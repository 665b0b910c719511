// @vitest-environment node
import { describe, expect, it } from "vitest";
import { PENDING_KEEP_MS, PENDING_RESULTS_KEY, PendingResults } from "./pending";
import { memoryStorage } from "./testHarness";

const HOST = "https://edits.example/";
function table(stored: string | null, now = 1_000_000) {
  const storage = memoryStorage(stored === null ? {} : { [PENDING_RESULTS_KEY]: stored });
  const clock = { t: now };
  const p = new PendingResults({ storage, now: () => clock.t, allowed: (u) => u.startsWith(HOST) });
  p.load();
  return { p, storage, clock };
}

describe("pending downloads", () => {
  it("keeps an address 3300 s and writes the table after every change", () => {
    const { p, storage, clock } = table(null);
    p.put("/a.jpg::enhance", HOST + "r1");
    expect(JSON.parse(storage.getItem(PENDING_RESULTS_KEY)!)).toEqual({
      "/a.jpg::enhance": { url: HOST + "r1", until: 1_000_000 + PENDING_KEEP_MS },
    });
    clock.t += PENDING_KEEP_MS - 1;
    expect(p.get("/a.jpg::enhance")?.url).toBe(HOST + "r1");
    clock.t += 1;
    expect(p.get("/a.jpg::enhance")).toBeNull();
    // the expired entry is gone from storage too
    expect(JSON.parse(storage.getItem(PENDING_RESULTS_KEY)!)).toEqual({});
  });

  it("reads only live entries with a text address on an allowed host", () => {
    const now = 5_000;
    const { p } = table(
      JSON.stringify({
        live: { url: HOST + "ok", until: now + 1 },
        expired: { url: HOST + "old", until: now },
        numberUrl: { url: 7, until: now + 1 },
        textUntil: { url: HOST + "x", until: "9999999999999" },
        foreign: { url: "https://evil.example/x", until: now + 1 },
        notRecord: "https://edits.example/y",
      }),
      now,
    );
    expect(p.get("live")?.url).toBe(HOST + "ok");
    for (const k of ["expired", "numberUrl", "textUntil", "foreign", "notRecord"]) expect(p.get(k)).toBeNull();
  });

  it.each([["{not json"], ["[1,2]"], ["null"], ['"text"']])("an unreadable stored value %s counts as empty", (raw) => {
    const { p, storage } = table(raw);
    expect(p.get("anything")).toBeNull();
    p.put("k", HOST + "r");
    expect(Object.keys(JSON.parse(storage.getItem(PENDING_RESULTS_KEY)!))).toEqual(["k"]);
  });

  it("survives a restart through storage", () => {
    const first = table(null);
    first.p.put("k", HOST + "r");
    const again = new PendingResults({ storage: first.storage, now: () => first.clock.t + 1000, allowed: () => true });
    again.load();
    expect(again.get("k")?.url).toBe(HOST + "r");
  });
});
