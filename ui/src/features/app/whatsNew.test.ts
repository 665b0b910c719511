import { describe, expect, it, vi } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { dismissWhatsNew, scheduleWhatsNew, WHATS_NEW_DELAY_MS } from "./whatsNew";

function memory(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v), removeItem: (k) => void delete data[k] };
}

function clock() {
  const timers: { at: number; fn: () => void }[] = [];
  let now = 0;
  return {
    setTimeout: (fn: () => void, ms: number) => timers.push({ at: now + ms, fn }),
    clearTimeout: (h: unknown) => void timers.splice((h as number) - 1, 1, { at: Infinity, fn: () => undefined }),
    advance(ms: number) {
      now += ms;
      for (const t of timers) if (t.at <= now) (t.at = Infinity), t.fn();
    },
  };
}

describe("What's new at start", () => {
  it.each([
    ["a first start marks the version seen and opens nothing", true, {}, false, "1.4.7"],
    ["a later start with an older version seen opens after 600 ms", false, { [KEYS.whatsNewSeen]: "1.4.6" }, true, "1.4.6"],
    ["a later start with nothing seen opens", false, {}, true, undefined],
    ["this version dismissed: nothing", false, { [KEYS.whatsNewSeen]: "1.4.7" }, false, "1.4.7"],
  ])("%s", (_, firstStart, stored, opens, seenAfter) => {
    const storage = memory(stored);
    const c = clock();
    const open = vi.fn();
    scheduleWhatsNew({ storage, version: "1.4.7", firstStart, ...c, open });
    c.advance(WHATS_NEW_DELAY_MS - 1);
    expect(open).not.toHaveBeenCalled();
    c.advance(1);
    expect(open).toHaveBeenCalledTimes(opens ? 1 : 0);
    expect(storage.data[KEYS.whatsNewSeen]).toBe(seenAfter);
  });

  it("cancelling before 600 ms keeps it closed", () => {
    const c = clock();
    const open = vi.fn();
    scheduleWhatsNew({ storage: memory(), version: "1.4.7", firstStart: false, ...c, open })();
    c.advance(1000);
    expect(open).not.toHaveBeenCalled();
  });

  it("Got it stores the version when ticked and removes the key when not", () => {
    const storage = memory({ [KEYS.whatsNewSeen]: "1.4.6" });
    dismissWhatsNew(storage, "1.4.7", true);
    expect(storage.data[KEYS.whatsNewSeen]).toBe("1.4.7");
    dismissWhatsNew(storage, "1.4.7", false);
    expect(KEYS.whatsNewSeen in storage.data).toBe(false);
  });
});
