// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { KeyValueStorage } from "../../domain/settings";
import { applyPreset, BUILT_IN_PRESETS, createPresetList, PRESETS_NOT_SAVED, presetFromSettings } from "./presets";
import { DEFAULT_SETTINGS, type ExportSettings } from "./settings";
import { applyPresetById, changeDestination, changeSettings, deleteUserPreset, installPresetList, replaceUserPresets, saveCurrentAsPreset, selectPreset, useExport } from "./store";

function memoryStorage(initial: Record<string, string> = {}, failWrites = false): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      if (failWrites) throw new Error("quota");
      data.set(k, v);
    },
    removeItem: (k) => void data.delete(k),
  };
}

const KEY = "velmorant_export_presets";
const start: ExportSettings = { ...DEFAULT_SETTINGS, format: "png", transparent: true, sameFolder: true, outputDir: "/mine", scope: "all" };

describe("applyPreset", () => {
  it.each([
    ["web", { format: "jpeg", quality: 85, sizeMode: "long_edge", longEdge: 2048, shortEdge: 1500, width: 1920, height: 1080, dontEnlarge: true, subfolder: "", namingPattern: "{original}_web" }],
    ["social", { format: "jpeg", quality: 90, sizeMode: "long_edge", longEdge: 1600, shortEdge: 1200, width: 1600, height: 1200, dontEnlarge: true, subfolder: "", namingPattern: "{original}_social" }],
    ["print", { format: "jpeg", quality: 95, sizeMode: "original", longEdge: 4500, shortEdge: 3000, width: 4500, height: 3000, dontEnlarge: false, subfolder: "", namingPattern: "{original}_print" }],
    ["archive", { format: "png", quality: 100, sizeMode: "original", longEdge: 4500, shortEdge: 3000, width: 4500, height: 3000, dontEnlarge: false, subfolder: "archive", namingPattern: "{original}_archive" }],
  ] as const)("built-in %s sets its values, rename, no transparency, and keeps scope and destination", (id, values) => {
    const preset = BUILT_IN_PRESETS.find((p) => p.id === id)!;
    expect(applyPreset(start, preset)).toEqual({ ...start, ...values, existingFiles: "rename", transparent: false });
  });

  it.each([
    ["a destination of its own", { sameFolder: false, outputDir: "/theirs" }, true, { sameFolder: false, outputDir: "/theirs" }],
    ["an empty folder changes nothing", { sameFolder: false, outputDir: "" }, true, { sameFolder: false, outputDir: "/mine" }],
    ["no same-folder key keeps the switch", { outputDir: "/theirs" }, true, { sameFolder: true, outputDir: "/theirs" }],
    ["applied without its destination (a profile)", { sameFolder: false, outputDir: "/theirs" }, false, { sameFolder: true, outputDir: "/mine" }],
  ] as const)("destination: %s", (_name, dest, withDestination, want) => {
    const preset = { id: "u", name: "U", ...dest };
    expect(applyPreset(start, preset, withDestination)).toMatchObject(want);
  });

  it.each([
    ["quality snapped into 50..100 by 5", { quality: 87 }, { quality: 85 }],
    ["quality below the range", { quality: 10 }, { quality: 50 }],
    ["quality unreadable", { quality: "lots" }, { quality: 90 }],
    ["unknown size mode and policy", { sizeMode: "huge", existingFiles: "merge" }, { sizeMode: "original", existingFiles: "rename" }],
    ["sizes by the field rule", { longEdge: 0, shortEdge: "1234", width: -4, height: 719.6 }, { longEdge: 2048, shortEdge: 1234, width: 1920, height: 720 }],
    ["wrong types", { format: "webp", subfolder: 5, namingPattern: null, dontEnlarge: "no" }, { format: "jpeg", subfolder: "", namingPattern: "{original}_velmorant", dontEnlarge: true }],
    ["an unsafe subfolder is kept: the native side refuses it per photo", { subfolder: "../x" }, { subfolder: "../x" }],
  ])("a preset from a bundle: %s", (_name, raw, want) => {
    expect(applyPreset(DEFAULT_SETTINGS, { id: "b", name: "B", ...raw })).toMatchObject(want);
  });
});

describe("the user's presets", () => {
  beforeEach(() => useExport.setState({ settings: { ...DEFAULT_SETTINGS }, selectedPresetId: null, userPresets: [], busy: false }));

  it("a saved preset holds the settings with their destination, is stored, selected, and read back at the next start", () => {
    const storage = memoryStorage();
    installPresetList(createPresetList(storage, vi.fn()));
    changeSettings({ quality: 75, namingPattern: "{n}" });
    changeDestination({ outputDir: "/dest" });
    const saved = saveCurrentAsPreset("  Client  ", 1_700_000_000_123)!;
    expect(saved).toEqual(presetFromSettings(useExport.getState().settings, "Client", 1_700_000_000_123));
    expect(saved).toMatchObject({ id: "custom-export-1700000000123", name: "Client", isBuiltIn: false, quality: 75, outputDir: "/dest", sameFolder: false });
    expect(useExport.getState().selectedPresetId).toBe(saved.id);
    expect(saveCurrentAsPreset("   ", 1)).toBeNull();

    const again = createPresetList(storage, vi.fn());
    expect(again.items()).toEqual([saved]);
  });

  it("format, sizes, subfolder, policy or pattern clear the selection (choosing the same value does not); scope and destination do not; deleting it does", () => {
    installPresetList(createPresetList(memoryStorage(), vi.fn()));
    selectPreset(BUILT_IN_PRESETS[0]!);
    changeDestination({ sameFolder: true, outputDir: "/x", scope: "all" });
    expect(useExport.getState().selectedPresetId).toBe("web");
    changeSettings({ format: "jpeg", transparent: false, quality: 85 });
    expect(useExport.getState().selectedPresetId).toBe("web");
    changeSettings({ subfolder: "s" });
    expect(useExport.getState().selectedPresetId).toBeNull();

    const p = saveCurrentAsPreset("Mine", 5)!;
    deleteUserPreset(p.id);
    expect([useExport.getState().selectedPresetId, useExport.getState().userPresets]).toEqual([null, []]);
    expect(applyPresetById("social")).toBe(true);
    expect(applyPresetById("gone")).toBe(false);
  });

  it("a damaged stored text starts empty and is kept aside", () => {
    const storage = memoryStorage({ [KEY]: "[{broken" });
    const list = createPresetList(storage, vi.fn());
    expect([list.items(), list.damaged, storage.data.get(`${KEY}_damaged`)]).toEqual([[], true, "[{broken"]);
    const valid = memoryStorage({ [KEY]: JSON.stringify([{ id: "a", name: "A", quality: 93 }, { name: "no id" }, 7]) });
    expect(createPresetList(valid, vi.fn()).items().map((p) => [p.id, p.quality])).toEqual([["a", 95]]);
  });

  it("an imported list replaces the dialog's presets through the dialog's rules and is stored whole", () => {
    const storage = memoryStorage();
    installPresetList(createPresetList(storage, vi.fn()));
    saveCurrentAsPreset("Mine", 5);
    replaceUserPresets([{ id: "b1", name: "From bundle", quality: 42, sizeMode: "huge", existingFiles: "merge" }, { name: "no id" }]);
    const got = useExport.getState().userPresets.map((p) => [p.id, p.quality, p.sizeMode, p.existingFiles]);
    expect(got).toEqual([["b1", 50, "original", "rename"]]);
    expect(JSON.parse(storage.data.get(KEY)!).map((p: { id: string }) => p.id)).toEqual(["b1"]);
  });

  it("a list that cannot be written stays for the session, with one sticky warning", () => {
    const warn = vi.fn();
    installPresetList(createPresetList(memoryStorage({}, true), warn));
    saveCurrentAsPreset("One", 1);
    saveCurrentAsPreset("Two", 2);
    expect(useExport.getState().userPresets.map((p) => p.name)).toEqual(["One", "Two"]);
    expect(warn.mock.calls).toEqual([[PRESETS_NOT_SAVED]]);
  });
});
