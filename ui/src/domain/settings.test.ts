// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  KEYS,
  categoryListText,
  clearReopening,
  markReopening,
  readLastFolder,
  readStoredList,
  rememberLastFolder,
  settingsReader,
  writeSetting,
  DISCOVER_CATEGORIES,
  type KeyValueStorage,
} from "./settings";

class MemoryStorage implements KeyValueStorage {
  readonly data = new Map<string, string>();
  full = false;
  getItem(k: string) {
    return this.data.get(k) ?? null;
  }
  setItem(k: string, v: string) {
    if (this.full) throw new DOMException("quota", "QuotaExceededError");
    this.data.set(k, v);
  }
  removeItem(k: string) {
    this.data.delete(k);
  }
}

const throwing: KeyValueStorage = {
  getItem: () => {
    throw new Error("denied");
  },
  setItem: () => {
    throw new Error("denied");
  },
  removeItem: () => {
    throw new Error("denied");
  },
};

type Reader = ReturnType<typeof settingsReader>;

// key, stored text (null = absent), reader, expected value
const cases: [string, string | null, keyof Reader, unknown][] = [
  [KEYS.autoPoiCount, null, "autoPoiCount", 6],
  [KEYS.autoPoiCount, "", "autoPoiCount", 6],
  [KEYS.autoPoiCount, "6.5", "autoPoiCount", 6],
  [KEYS.autoPoiCount, "7.5", "autoPoiCount", 6],
  [KEYS.autoPoiCount, "abc", "autoPoiCount", 6],
  [KEYS.autoPoiCount, "9", "autoPoiCount", 8],
  [KEYS.autoPoiCount, "2", "autoPoiCount", 3],
  [KEYS.autoPoiCount, "5", "autoPoiCount", 5],
  [KEYS.autoPoiMaxDistance, "1234", "autoPoiMaxDistance", 1200],
  [KEYS.autoPoiMaxDistance, "1250", "autoPoiMaxDistance", 1300],
  [KEYS.autoPoiMaxDistance, "10000", "autoPoiMaxDistance", 3500],
  [KEYS.autoPoiMaxDistance, "100", "autoPoiMaxDistance", 500],
  [KEYS.autoPoiMaxDistance, "", "autoPoiMaxDistance", 3500],
  [KEYS.autoPoiMaxDistance, "far", "autoPoiMaxDistance", 3500],
  [KEYS.autoPoiSelectedOnly, "1", "autoPoiSelectedOnly", true],
  [KEYS.autoPoiSelectedOnly, "on", "autoPoiSelectedOnly", false],
  [KEYS.boundaryGrid, "on", "boundaryGrid", true],
  [KEYS.boundaryGrid, "1", "boundaryGrid", false],
  [KEYS.correctAllPois, null, "correctAllPois", true],
  [KEYS.correctAllPois, "off", "correctAllPois", false],
  [KEYS.correctAllPois, "0", "correctAllPois", true],
  [KEYS.exifFirst, "off", "exifFirst", false],
  [KEYS.exifFirst, "OFF", "exifFirst", true],
  [KEYS.reopenLastFolder, "off", "reopenLastFolder", false],
  [KEYS.importMode, "select", "importMode", "select"],
  [KEYS.importMode, "Select", "importMode", "all"],
  [KEYS.panelSide, "left", "panelSide", "left"],
  [KEYS.panelSide, "LEFT", "panelSide", "right"],
  [KEYS.projectionModel, "v1", "projectionModel", "v1"],
  [KEYS.projectionModel, "v3", "projectionModel", "v2"],
  [KEYS.sensorScale, "1.1", "sensorScale", 1.1],
  [KEYS.sensorScale, "1.25", "sensorScale", 1],
  [KEYS.sensorScale, "0.8", "sensorScale", 1],
  [KEYS.sensorScale, "0.81", "sensorScale", 0.81],
  [KEYS.sensorScale, "", "sensorScale", 1],
  [KEYS.sensorScale, "NaN", "sensorScale", 1],
  [KEYS.georefEnabled, null, "georefEnabled", null],
  [KEYS.georefEnabled, "on", "georefEnabled", true],
  [KEYS.georefEnabled, "off", "georefEnabled", false],
  [KEYS.georefEnabled, "yes", "georefEnabled", null],
  [KEYS.apiBase, "", "apiBase", null],
  [KEYS.apiBase, "https://x.test/api", "apiBase", "https://x.test/api"],
  [KEYS.discoverCategories, null, "discoverCategories", ["schools", "parks", "transport", "shopping", "landmarks"]],
  [KEYS.discoverCategories, "[]", "discoverCategories", []],
  [KEYS.discoverCategories, '["lifestyle","parks","zoo"]', "discoverCategories", ["parks", "lifestyle"]],
  [KEYS.discoverCategories, '["zoo"]', "discoverCategories", ["schools", "parks", "transport", "shopping", "landmarks"]],
  [KEYS.discoverCategories, "{", "discoverCategories", ["schools", "parks", "transport", "shopping", "landmarks"]],
  [KEYS.autoPoiCategories, null, "autoPoiCategories", ["schools", "parks", "shopping"]],
  [KEYS.autoPoiCategories, '["hospitals"]', "autoPoiCategories", ["schools", "parks", "shopping"]],
  [KEYS.stickyTextStyle, '{"fontId":"bundled:inter","fontSize":24,"color":"#fff"}', "stickyTextStyle", { fontId: "bundled:inter", fontSize: 24, color: "#fff" }],
  [KEYS.stickyTextStyle, '{"fontId":"bundled:inter","fontSize":"24"}', "stickyTextStyle", null],
  [KEYS.stickyTextStyle, '{"fontSize":24}', "stickyTextStyle", null],
  [KEYS.walkthroughDone, null, "walkthroughDone", false],
  [KEYS.walkthroughDone, "1", "walkthroughDone", true],
  [KEYS.tourDone, "anything", "walkthroughDone", true],
];

describe("settings register", () => {
  it.each(cases)("%s = %j reads as %j", (key, stored, reader, want) => {
    const s = new MemoryStorage();
    if (stored !== null) s.setItem(key, stored);
    expect(settingsReader(s)[reader]()).toEqual(want);
  });

  it("every read gives its default when the storage throws or is missing", () => {
    for (const storage of [throwing, null]) {
      const r = settingsReader(storage);
      expect([r.autoPoiCount(), r.exifFirst(), r.panelSide(), r.sensorScale(), r.discoverCategories().length]).toEqual([
        6, true, "right", 1, 5,
      ]);
    }
  });

  it("a failed write is reported and changes nothing", () => {
    const s = new MemoryStorage();
    expect(writeSetting(s, KEYS.panelSide, "left")).toBe(true);
    s.full = true;
    expect(writeSetting(s, KEYS.panelSide, "right")).toBe(false);
    expect(s.getItem(KEYS.panelSide)).toBe("left");
    expect(writeSetting(throwing, KEYS.panelSide, "left")).toBe(false);
    expect(writeSetting(s, KEYS.panelSide, null)).toBe(true);
    expect(s.getItem(KEYS.panelSide)).toBeNull();
  });
});

describe("category lists", () => {
  it("written in the offer's order, keeping ids this version does not know", () => {
    const stored = '["parks","zoo","schools"]';
    expect(categoryListText(["parks"], DISCOVER_CATEGORIES, stored)).toBe('["parks","zoo"]');
    expect(categoryListText(["lifestyle", "schools"], DISCOVER_CATEGORIES, null)).toBe('["schools","lifestyle"]');
    expect(categoryListText([], DISCOVER_CATEGORIES, "{bad")).toBe("[]");
  });
});

describe("stored lists", () => {
  const isNamed = (v: unknown): v is { name: string } =>
    typeof v === "object" && v !== null && typeof (v as { name?: unknown }).name === "string";

  it("a damaged list starts empty and is kept aside; bad entries are dropped", () => {
    const s = new MemoryStorage();
    s.setItem(KEYS.customPresets, '[{"name":"a"},{"nom":"b"},3');
    expect(readStoredList(s, KEYS.customPresets, isNamed)).toEqual({ items: [], damaged: true });
    expect(s.getItem(KEYS.customPresets + "_damaged")).toBe('[{"name":"a"},{"nom":"b"},3');
    s.setItem(KEYS.favorites, '[{"name":"a"},{"nom":"b"},{"name":"c"},{"name":"d"}]');
    expect(readStoredList(s, KEYS.favorites, isNamed, 2)).toEqual({ items: [{ name: "a" }, { name: "c" }], damaged: false });
    expect(readStoredList(throwing, KEYS.favorites, isNamed)).toEqual({ items: [], damaged: false });
  });
});

describe("last folder", () => {
  it("remembers folders but not the sample, and tells an unfinished reopening", () => {
    const s = new MemoryStorage();
    rememberLastFolder(s, "/photos/a", true, false);
    expect(readLastFolder(s)).toEqual({ path: "/photos/a", partial: true, unfinished: false });
    rememberLastFolder(s, "/sample", false, true);
    expect(readLastFolder(s)?.path).toBe("/photos/a");
    markReopening(s, "/photos/a");
    expect(readLastFolder(s)?.unfinished).toBe(true);
    clearReopening(s);
    expect(readLastFolder(s)?.unfinished).toBe(false);
    rememberLastFolder(s, "/photos/b", false, false);
    expect(s.getItem(KEYS.lastFolder)).toBe('{"path":"/photos/b"}');
    for (const bad of ['{"path":""}', '{"partial":true}', "[", '"x"']) {
      s.setItem(KEYS.lastFolder, bad);
      expect(readLastFolder(s)).toBeNull();
    }
  });
});
