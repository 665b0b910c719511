import { describe, expect, it } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { createAutoPoiSettings } from "./view";

function memoryStorage(init: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  } as KeyValueStorage & { data: Map<string, string> };
}

describe("the Auto POI settings", () => {
  it("start from the stored values and store each change at once", () => {
    const storage = memoryStorage({
      [KEYS.autoPoiSelectedOnly]: "1",
      [KEYS.autoPoiCategories]: JSON.stringify(["lifestyle", "ferries", "parks"]),
      [KEYS.autoPoiCount]: "9",
      [KEYS.autoPoiMaxDistance]: "1234",
    });
    const s = createAutoPoiSettings(storage);
    expect(s.store.getState()).toEqual({ selectedOnly: true, selected: ["parks", "lifestyle"], pinCount: 8, maxDistanceM: 1200 });

    s.toggleCategory("schools");
    // Offer order, and the id this version does not know kept behind.
    expect(storage.data.get(KEYS.autoPoiCategories)).toBe('["schools","parks","lifestyle","ferries"]');
    s.setSelectedOnly(false);
    expect(storage.data.get(KEYS.autoPoiSelectedOnly)).toBe("0");
    s.setPinCount(4);
    expect(storage.data.get(KEYS.autoPoiCount)).toBe("4");
    s.setMaxDistance(1609.344 * 1.4);
    expect(storage.data.get(KEYS.autoPoiMaxDistance)).toBe("2300");
    expect(s.store.getState()).toEqual({ selectedOnly: false, selected: ["schools", "parks", "lifestyle"], pinCount: 4, maxDistanceM: 2300 });
  });

  it("writes no selection as an empty list, and a storage that throws changes only what is stored", () => {
    const storage = memoryStorage();
    const s = createAutoPoiSettings(storage);
    s.setSelected([]);
    expect(storage.data.get(KEYS.autoPoiCategories)).toBe("[]");
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
      removeItem: () => {},
    } as unknown as KeyValueStorage;
    const t = createAutoPoiSettings(broken);
    expect(t.store.getState()).toEqual({ selectedOnly: false, selected: ["schools", "parks", "shopping"], pinCount: 6, maxDistanceM: 3500 });
    t.toggleCategory("transport");
    expect(t.store.getState().selected).toEqual(["schools", "parks", "transport", "shopping"]);
  });
});
