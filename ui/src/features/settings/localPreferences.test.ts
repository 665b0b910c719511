import { describe, expect, it, vi } from "vitest";
import { PreferencesSync, readPreferences } from "../../api/preferences";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { localPreferences } from "./localPreferences";

function memory(initial: Record<string, string> = {}, failWrites = false): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => {
      if (failWrites) throw new DOMException("full", "QuotaExceededError");
      data[k] = v;
    },
    removeItem: (k) => void delete data[k],
  };
}

const sync = (storage: KeyValueStorage, log = vi.fn()) =>
  new PreferencesSync({
    base: "http://unused.test",
    fetch: () => Promise.reject(new Error("no request may go out")),
    token: async () => null,
    log,
    backend: localPreferences(storage),
  });

describe("local preferences", () => {
  it.each([
    ["absent", undefined],
    ["not JSON", "{units:"],
    ["a list", '["imperial"]'],
  ])("a stored value that is %s loads at once as the defaults", async (_, raw) => {
    const s = sync(memory(raw === undefined ? {} : { [KEYS.localPreferences]: raw }));
    await s.load();
    expect(s.loaded).toBe(true);
    expect(readPreferences(s.shown).units).toBe("metric");
  });

  it("saves the whole record, keeping keys it does not know, and reads it back after a restart", async () => {
    const storage = memory({ [KEYS.localPreferences]: JSON.stringify({ units: "metric", fromNewer: 3 }) });
    const s = sync(storage);
    await s.load();
    await s.save({ ...s.shown, units: "imperial" });
    expect(JSON.parse(storage.data[KEYS.localPreferences]!)).toEqual({ units: "imperial", fromNewer: 3 });
    const again = sync(storage);
    await again.load();
    expect(readPreferences(again.shown).units).toBe("imperial");
  });

  it("a failed write shows the last stored value again", async () => {
    const log = vi.fn();
    const storage = memory({ [KEYS.localPreferences]: JSON.stringify({ units: "metric" }) }, true);
    const s = sync(storage, log);
    await s.load();
    const pending = s.save({ units: "imperial" });
    expect(readPreferences(s.shown).units).toBe("imperial");
    await pending;
    expect(readPreferences(s.shown).units).toBe("metric");
    expect(log).toHaveBeenCalledWith("Failed to save preferences:", expect.any(Error));
  });
});
