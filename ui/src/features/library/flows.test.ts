import { beforeEach, describe, expect, it, vi } from "vitest";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import { useFontLibrary, useLogoLibrary } from "../../state/libraries";
import type { Favorite } from "../../state/favorites";
import type { Profile } from "../profiles";
import {
  DEFAULT_SETTINGS,
  createPresetList,
  installPresetList,
  replaceUserPresets,
  saveCurrentAsPreset,
  userPresetItems,
  useExport,
} from "../export";
import { createBundles, type BundleDeps, type ImportDraft } from "./bundles";
import { mergeExportPresets } from "./importMerge";
import { exportPresetsPort } from "./install";
import type { StoredExportPreset } from "./libraryJson";
import { createFontLibrary, createLogoLibrary, type LibraryCommands, type LibraryDeps } from "./stores";

function memory(initial: Record<string, string> = {}): KeyValueStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return { data, getItem: (k) => data[k] ?? null, setItem: (k, v) => void (data[k] = v), removeItem: (k) => void delete data[k] };
}

const logo = (id: string) => ({ id, name: id, filename: `${id}.png`, addedAt: 1 });
const font = (id: string) => ({ id, name: `Font ${id}`, family: "Fam", filename: "x.ttf", addedAt: 1 });

function libraryDeps(over: Partial<LibraryCommands> = {}, storage = memory()) {
  const log = vi.fn();
  const commands = {
    listLogosOrFail: vi.fn(async () => [logo("a"), logo("b")]),
    listFontsOrFail: vi.fn(async () => [font("custom:aa"), font("custom:bb")]),
    pickAndAddLogoOrFail: vi.fn(async () => logo("c")),
    pickAndAddFontOrFail: vi.fn(async () => font("custom:cc")),
    deleteLogo: vi.fn(async () => null),
    deleteFont: vi.fn(async () => null),
    renameLogoOrFail: vi.fn(async () => logo("a")),
    renameFontOrFail: vi.fn(async () => font("custom:aa")),
    getLogoPreview: vi.fn(async () => ({ data_url: "data:image/png;base64,AA", width: 40, height: 20 })),
    getFontDataUrl: vi.fn(async (id: string) => `data:font/ttf;base64,${id}`),
    ...over,
  } as unknown as LibraryCommands;
  const registered: string[] = [];
  const deps: LibraryDeps = {
    commands,
    storage,
    log,
    registerFont: vi.fn(async (family: string) => void registered.push(family)),
    fontsChanged: vi.fn(),
  };
  return { deps, log, commands, registered, storage };
}

beforeEach(() => {
  useLogoLibrary.setState({ logos: [], defaultLogoId: null, dataUrls: {}, sizes: {}, unreadable: {}, isLoading: false, loaded: false });
  useFontLibrary.setState({ customFonts: [], dataUrls: {}, registered: {}, isLoading: false, loaded: false });
});

describe("logo library", () => {
  it("deleting the default logo clears it in memory and storage; another delete leaves it", async () => {
    const { deps, storage } = libraryDeps({}, memory({ [KEYS.defaultLogoId]: "a" }));
    const logos = createLogoLibrary(deps);
    logos.setDefaultLogoId("a");
    await logos.deleteLogo("b");
    expect(storage.data[KEYS.defaultLogoId]).toBe("a");
    await logos.deleteLogo("a");
    expect(useLogoLibrary.getState().defaultLogoId).toBeNull();
    expect(KEYS.defaultLogoId in storage.data).toBe(false);
  });

  it("caches previews, marks a failed one unreadable until an add refreshes the list", async () => {
    let fail = true;
    const getLogoPreview = vi.fn(async (id: string) => {
      if (fail && id === "b") throw "Decode logo: not a PNG";
      return { data_url: `data:${id}`, width: 40, height: 20 };
    });
    const { deps, log } = libraryDeps({ getLogoPreview } as Partial<LibraryCommands>);
    const logos = createLogoLibrary(deps);
    expect(await Promise.all([logos.getDataUrl("a"), logos.getDataUrl("a")])).toEqual(["data:a", "data:a"]);
    expect(await logos.getDataUrl("b")).toBeNull();
    expect(await logos.getDataUrl("b")).toBeNull();
    expect(getLogoPreview).toHaveBeenCalledTimes(2);
    expect(log).toHaveBeenCalledWith("Failed to fetch logo data URL:", "Decode logo: not a PNG");
    expect(useLogoLibrary.getState()).toMatchObject({ unreadable: { b: true }, sizes: { a: { width: 40, height: 20 } } });
    fail = false;
    expect(await logos.addLogo()).toEqual({ entry: logo("c"), error: null });
    expect(useLogoLibrary.getState().unreadable).toEqual({});
    expect(await logos.getDataUrl("b")).toBe("data:b");
  });

  it("logs every failure and falls back: empty list, add error text, null rename", async () => {
    const { deps, log } = libraryDeps({
      listLogosOrFail: vi.fn(async () => Promise.reject("Load logos: bad JSON")),
      pickAndAddLogoOrFail: vi.fn(async () => Promise.reject(new Error("Decode logo: truncated"))),
      renameLogoOrFail: vi.fn(async () => Promise.reject("Logo not found: z")),
      deleteLogo: vi.fn(async () => Promise.reject("Logo not found: z")),
    } as Partial<LibraryCommands>);
    const logos = createLogoLibrary(deps);
    useLogoLibrary.setState({ logos: [logo("old")] });
    await logos.refresh();
    expect(useLogoLibrary.getState()).toMatchObject({ logos: [], loaded: true, isLoading: false });
    expect(await logos.addLogo()).toEqual({ entry: null, error: "Decode logo: truncated" });
    expect(await logos.renameLogo("z", "n")).toBeNull();
    await logos.deleteLogo("z");
    expect(log.mock.calls.map((c) => c[0])).toEqual([
      "Failed to list logos:",
      "Failed to add logo:",
      "Failed to rename logo:",
      "Failed to delete logo:",
    ]);
  });
});

describe("font library", () => {
  it("registers each listed font once under its family and empties the measure cache", async () => {
    const { deps, registered, commands } = libraryDeps();
    const fonts = createFontLibrary(deps);
    await fonts.refresh();
    await fonts.refresh();
    expect(registered).toEqual(["VelmorantCustom-aa", "VelmorantCustom-bb"]);
    expect(commands.getFontDataUrl).toHaveBeenCalledTimes(2);
    expect(deps.fontsChanged).toHaveBeenCalledTimes(2);
    // The fake still lists the deleted font: its mark was dropped, so it registers afresh.
    await fonts.deleteFont("custom:aa");
    expect(useFontLibrary.getState().registered).toEqual({ "custom:bb": true, "custom:aa": true });
    expect(registered).toEqual(["VelmorantCustom-aa", "VelmorantCustom-bb", "VelmorantCustom-aa"]);
  });

  it("logs a font whose data or registration fails and registers the others", async () => {
    const { deps, log, registered } = libraryDeps({
      listFontsOrFail: vi.fn(async () => [font("custom:aa"), font("custom:bb"), font("custom:c/d")]),
      getFontDataUrl: vi.fn(async (id: string) => (id === "custom:aa" ? Promise.reject("Read font: gone") : `data:${id}`)),
    } as Partial<LibraryCommands>);
    deps.registerFont = vi.fn(async (family: string) => {
      if (family === "VelmorantCustom-bb") throw new DOMException("bad font", "SyntaxError");
      registered.push(family);
    });
    const fonts = createFontLibrary(deps);
    await fonts.refresh();
    expect(registered).toEqual(["VelmorantCustom-c_d"]);
    expect(useFontLibrary.getState().registered).toEqual({ "custom:c/d": true });
    expect(log.mock.calls.map((c) => c[0] as string).sort()).toEqual([
      "Failed to fetch data URL for font custom:aa:",
      "Failed to register custom font VelmorantCustom-bb:",
    ]);
  });
});

function bundleDeps(over: Partial<BundleDeps["commands"]> = {}) {
  const stored = {
    favorites: [{ key: "k1", name: "Park", lat: 1, lon: 2, address: "", addedAt: 1 }] as Favorite[],
    profiles: [] as Profile[],
    exportPresets: [{ id: "custom-export-1", name: "Web", outputDir: "/home/me/out" }] as StoredExportPreset[],
  };
  const alerts: string[] = [];
  let defaultLogo: string | null = null;
  const base = {
    exportLibrary: vi.fn(async () => "/tmp/out.zip" as string | null),
    pickLibraryBundle: vi.fn(async () => "/tmp/in.zip" as string | null),
    readLibraryBundle: vi.fn(async () => ({ library_json: "", logo_count: 2, font_count: 0 })),
    importLibraryAssets: vi.fn(async () => ({})),
  };
  const commands = { ...base, ...over } as typeof base;
  const port = <K extends keyof typeof stored>(k: K) => ({
    read: () => [...stored[k]] as (typeof stored)[K],
    write: (items: (typeof stored)[K]) => void (stored[k] = items),
  });
  const deps: BundleDeps = {
    commands: commands as unknown as BundleDeps["commands"],
    favorites: port("favorites"),
    profiles: port("profiles"),
    exportPresets: port("exportPresets"),
    defaultLogoId: () => defaultLogo,
    setDefaultLogoId: (id) => void (defaultLogo = id),
    refreshLogos: vi.fn(async () => {}),
    refreshFonts: vi.fn(async () => {}),
    alert: async (t) => void alerts.push(t),
    now: () => 1700000000000,
    random: () => 0,
  };
  return { deps, stored, alerts, commands, defaultLogo: () => defaultLogo };
}

describe("bundles", () => {
  it("exports the whole library with null id lists and one profile with explicit ones", async () => {
    const { deps, commands, alerts } = bundleDeps();
    const b = createBundles(deps);
    await b.exportLibrary();
    expect(commands.exportLibrary.mock.calls[0]!.slice(1)).toEqual([null, null, "velmorant-library.zip"]);
    const bare: Profile = { id: "custom-1", name: "Plain: v2", style: { fontId: "custom:ab" }, updatedAt: 5, favoritePoiIds: ["k1", "gone"], exportPresetId: "custom-export-1" };
    await b.exportProfileBundle(bare);
    const [json, logos, fonts, name] = commands.exportLibrary.mock.calls[1]! as unknown as [string, string[], string[], string];
    expect([logos, fonts, name]).toEqual([[], [], "Plain_ v2.zip"]);
    const doc = JSON.parse(json) as { favorites: Favorite[]; exportPresets: StoredExportPreset[]; defaultLogoId: null };
    expect(doc.favorites.map((f) => f.key)).toEqual(["k1"]);
    expect(doc.exportPresets).toEqual([{ id: "custom-export-1", name: "Web" }]);
    expect(doc.defaultLogoId).toBeNull();
    await b.exportProfileBundle({ ...bare, fontId: "custom:cd", logoId: "L1", boundaryTextStyle: { fontId: "custom:cd" } });
    expect(commands.exportLibrary.mock.calls[2]!.slice(1, 3)).toEqual([["L1"], ["custom:cd", "custom:ab"]]);
    expect(alerts).toEqual([
      "Library exported to:\n/tmp/out.zip",
      'Profile "Plain: v2" exported to:\n/tmp/out.zip',
      'Profile "Plain: v2" exported to:\n/tmp/out.zip',
    ]);
  });

  it.each([
    ["a cancelled save says nothing", async () => null, []],
    ["a failed save says why", async () => Promise.reject("Create bundle: Permission denied"), ["Export failed: Create bundle: Permission denied"]],
  ])("%s", async (_name, answer, said) => {
    const { deps, alerts } = bundleDeps({ exportLibrary: vi.fn(answer) as never });
    await createBundles(deps).exportLibrary();
    expect(alerts).toEqual(said);
  });

  it("reads a bundle: nothing picked is nothing, a damaged one is reported, an empty one offers its assets", async () => {
    const cancel = bundleDeps({ pickLibraryBundle: vi.fn(async () => null) });
    expect(await createBundles(cancel.deps).readBundleForImport()).toBeNull();
    expect(cancel.alerts).toEqual([]);
    const damaged = bundleDeps({ readLibraryBundle: vi.fn(async () => Promise.reject("Not a valid bundle: invalid Zip archive")) });
    expect(await createBundles(damaged.deps).readBundleForImport()).toBeNull();
    expect(damaged.alerts).toEqual(["Could not read bundle: Not a valid bundle: invalid Zip archive"]);
    const assetsOnly = bundleDeps();
    const draft = await createBundles(assetsOnly.deps).readBundleForImport();
    expect(draft).toMatchObject({ zipPath: "/tmp/in.zip", profiles: [], favorites: [], logoCount: 2, fontCount: 0 });
    expect(draft!.selection).toEqual({ profiles: false, favorites: false, exportPresets: false, logos: true, fonts: false });
  });

  it("keeps the merged settings when the asset step fails, and adopts the bundle's default logo only when none is set", async () => {
    const draft: ImportDraft = {
      zipPath: "/tmp/in.zip",
      favorites: [{ key: "k2", name: "School", lat: 0, lon: 0, address: "", addedAt: 2 }],
      profiles: [{ id: "custom-9", name: "Dusk", style: {} }],
      exportPresets: [{ id: "custom-export-2", name: "Print" }],
      defaultLogoId: "L9",
      logoCount: 1,
      fontCount: 1,
      selection: { profiles: true, favorites: true, exportPresets: true, logos: true, fonts: true },
    };
    const failing = bundleDeps({ importLibraryAssets: vi.fn(async () => Promise.reject("Read logo entry: CRC mismatch")) });
    expect(await createBundles(failing.deps).importBundle(draft, draft.selection)).toEqual([]);
    expect(failing.stored.favorites.map((f) => f.key)).toEqual(["k1", "k2"]);
    expect(failing.stored.profiles.map((p) => p.name)).toEqual(["Dusk"]);
    expect(failing.stored.exportPresets.map((p) => p.id)).toEqual(["custom-export-1", "custom-export-2"]);
    expect(failing.alerts).toEqual(["Asset import failed: Read logo entry: CRC mismatch"]);
    expect(failing.deps.refreshLogos).toHaveBeenCalled();

    const ok = bundleDeps();
    await createBundles(ok.deps).importBundle(draft, { ...draft.selection, favorites: false, fonts: false });
    expect(ok.defaultLogo()).toBe("L9");
    expect(ok.stored.favorites).toHaveLength(1);
    expect(ok.commands.importLibraryAssets).toHaveBeenCalledWith("/tmp/in.zip", true, false);
    expect(ok.alerts).toEqual(["Library imported."]);
    ok.deps.setDefaultLogoId("mine");
    await createBundles(ok.deps).importBundle(draft, draft.selection);
    expect(ok.defaultLogo()).toBe("mine");
  });
});

describe("export presets the storage refused", () => {
  it("reach an exported library and survive an import: both go through the export dialog's list", () => {
    const refusing: KeyValueStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
      removeItem: () => {},
    };
    installPresetList(createPresetList(refusing, () => {}));
    useExport.setState({ settings: { ...DEFAULT_SETTINGS } });
    const kept = saveCurrentAsPreset("Kept in memory", 1000)!;
    const port = exportPresetsPort({ storage: refusing, log: () => {}, readExportPresets: userPresetItems, replaceExportPresets: replaceUserPresets });
    expect(port.read().map((p) => p.id)).toEqual([kept.id]);
    port.write(mergeExportPresets(port.read(), [{ ...kept, id: "custom-export-2", name: "Imported" }]));
    expect(useExport.getState().userPresets.map((p) => p.name)).toEqual(["Kept in memory", "Imported"]);
  });
});
