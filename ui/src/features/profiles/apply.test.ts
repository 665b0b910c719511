import { describe, expect, it } from "vitest";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { Favorite } from "../../state/favorites";
import type { ProjectPlace } from "../../state/project";
import { createProfileApplier, folderClosedWarning, type ApplyPorts, type FolderNow } from "./apply";
import { CATEGORIES_NOTICE, COLOUR_NOTICE, INVALID_NOTICE, OUTPUT_FOLDER_NOTICE, PRESET_MISSING_NOTICE, profileLabelStyle, starredMissingNotice } from "./applyStyle";
import { createTicketedPatches, travelModeOf } from "./folderPatch";
import { mergedPhotoState, planMerge, profilePlacesOf, switchedOn, type MergeChoice } from "./merge";
import type { Profile } from "./profileRecord";

const seq = () => {
  let i = 0;
  return () => ((i++ % 36) + 0.5) / 36;
};

describe("the label style a profile gives", () => {
  const inUse = { fontId: "custom:abc", fontFamily: "VelmorantCustom-abc", fontName: "Brand Sans" };
  it.each<[string, Partial<Profile>, Record<string, unknown>]>([
    ["built-in: Inter", { isBuiltIn: true, style: { fontId: "bundled:inter", fontFamily: "'Inter', sans-serif" } }, { fontId: "bundled:inter", fontFamily: "'Inter', sans-serif" }],
    ["saved without its font: the font in use stays", { updatedAt: 5, style: { fontId: "bundled:lora", fontFamily: "'Lora', serif" } }, inUse],
    ["early profile (no updatedAt) carries its style's font", { style: { fontId: "bundled:lora", fontFamily: "'Lora', serif", fontName: "Lora" } }, { fontId: "bundled:lora", fontName: "Lora" }],
    ["its fontId wins, family kept, name dropped", { updatedAt: 5, fontId: "bundled:manrope", style: { fontId: "bundled:lora", fontFamily: "'Lora', serif", fontName: "Lora" } }, { fontId: "bundled:manrope", fontFamily: "'Lora', serif", fontName: undefined }],
  ])("%s", (_n, p, want) => {
    const r = profileLabelStyle({ id: "x", name: "x", ...p } as Profile, inUse);
    expect(r.style).toMatchObject(Object.fromEntries(Object.entries(want).filter(([, v]) => v !== undefined)));
    if ("fontName" in want && want.fontName === undefined) expect(r.style).not.toHaveProperty("fontName");
  });

  it("repairs unreadable colours with the default one and says so; drops showPin", () => {
    const r = profileLabelStyle({ id: "x", name: "x", isBuiltIn: true, style: { bgColor: "teal", textColor: "#FFF", showPin: true } }, null);
    expect(r).toEqual({ style: { bgColor: "#646cff", textColor: "#FFF" }, repaired: true });
  });
});

describe("the places a profile brings", () => {
  const fav = (key: string): Favorite => ({ key, name: `fav ${key}`, lat: 1, lon: 1, address: "a", placeId: key, addedAt: 7 });
  it("starred ones found here first, then its own not among them; missing stars counted", () => {
    const r = profilePlacesOf(["S1", "S2", "S1"], [{ name: "dup", lat: 0, lon: 0, address: "", placeId: "S1" }, { name: "own", lat: 2, lon: 3, address: "" }], [fav("S1")]);
    expect(r.places.map((p) => [p.key, p.name, p.addedAt])).toEqual([["S1", "fav S1", 0], ["ll:2.00000,3.00000", "own", 0]]);
    expect(r.missing).toBe(1);
  });
});

const place = (id: string, key: string, over: Partial<ProjectPlace> = {}): ProjectPlace => ({ id, name: id, lat: 0, lon: 0, address: "", placeId: key, ...over });
const incoming = (key: string, over: Record<string, unknown> = {}) => ({ key, name: `new ${key}`, lat: 0, lon: 0, address: "addr", placeId: key, addedAt: 0, ...over });

describe("merging places", () => {
  const folder = [place("own", "A"), place("old1", "B", { fromProfile: true }), place("old2", "C", { fromProfile: true, categoryId: "parks", customName: "Mine" })];
  const profile = [incoming("C", { categoryId: "schools" }), incoming("A"), incoming("D")];

  it("Replace drops the earlier profile's places the new one lacks, renews shared ones, keeps the user's", () => {
    const plan = planMerge(folder, profile, "replace", 1700, seq());
    expect(plan.removed).toEqual(["old1"]);
    expect([...plan.kept.entries()]).toEqual([
      ["old2", { id: "old2", name: "new C", lat: 0, lon: 0, address: "addr", placeId: "C", fromProfile: true, categoryId: "schools" }],
    ]);
    expect(plan.places.map((p) => p.id)).toEqual(["own", "old2", plan.added[0]]);
    expect(plan.added).toHaveLength(1);
    expect(plan.added[0]).toMatch(/^poi-1700-[0-9a-z]{4}$/);
    expect(plan.places[2]).toEqual({ id: plan.added[0], name: "new D", lat: 0, lon: 0, address: "addr", placeId: "D", fromProfile: true });
  });

  it("Add keeps everything and adds only new keys; all present adds nothing", () => {
    const plan = planMerge(folder, profile, "add", 1, seq());
    expect(plan.removed).toEqual([]);
    expect(plan.kept.size).toBe(0);
    expect(plan.places.slice(0, 3)).toEqual(folder);
    expect(plan.added).toHaveLength(1);
    const none = planMerge(folder, [incoming("A"), incoming("B")], "add", 1, seq());
    expect(none).toMatchObject({ added: [], removed: [], places: folder });
  });

  it("switches on candidates that are visible and within their category's reach", () => {
    const pp = (id: string, visible: boolean, distance: number): ProjectedPoi => ({ id, name: id, x: 0, y: 0, visible, distance, bearing: 0 });
    const places = new Map([
      ["a", place("a", "a", { categoryId: "lifestyle" })],
      ["b", place("b", "b")],
      ["c", place("c", "c")],
      ["d", place("d", "d")],
    ]);
    const reach = (c: string | undefined) => (c === "lifestyle" ? 1500 : 10000);
    const on = switchedOn([pp("a", true, 1600), pp("b", true, 10000), pp("c", false, 10), pp("d", true, 5), pp("x", true, 1)], new Set(["a", "b", "c", "x"]), places, reach);
    expect(on).toEqual(["b", "x"]);
  });

  it("a photo drops removed places everywhere, enables the new ones, takes the projection", () => {
    const pp = (id: string): ProjectedPoi => ({ id, name: id, x: 0, y: 0, visible: true, distance: 1, bearing: 0 });
    const s: PhotoEditState = {
      enabledPoiIds: ["gone", "own"],
      poiOffsets: { gone: { x: 1, y: 1 }, own: { x: 2, y: 2 } },
      poiBaseOffsets: { gone: { x: 1, y: 1 } },
      autoLabelOffsets: { gone: { x: 3, y: 3 } },
      projectedPois: [pp("gone"), pp("own"), pp("auto-outside")],
    };
    const list = new Set(["own", "new"]);
    const fd = mergedPhotoState(s, new Set(["gone"]), ["new", "own"], [pp("own"), pp("new")], list, true);
    expect(fd).toMatchObject({ enabledPoiIds: ["own", "new"], poiOffsets: { own: { x: 2, y: 2 } }, poiBaseOffsets: {}, autoLabelOffsets: {} });
    expect(fd.projectedPois!.map((p) => p.id)).toEqual(["own", "new", "auto-outside"]);
    const cal = mergedPhotoState(s, new Set(["gone"]), [], [pp("own")], list, false);
    expect(cal.projectedPois!.map((p) => p.id)).toEqual(["own"]);
    expect(cal.enabledPoiIds).toEqual(["own"]);
  });
});

describe("folder patches by ticket", () => {
  it("an earlier ticket never overwrites a key a later one wrote; other keys still go", () => {
    const t = createTicketedPatches();
    const d = (n: string) => ({ profileName: n, distanceMeasure: "route" as const, distanceDisplay: "distance" as const, metricKm: false });
    expect(t.take(2, { profileDistance: d("later") })).toEqual({ profileDistance: d("later") });
    const b = { stroke: { color: "#fff", width: 1 }, fill: { color: "#fff", opacity: 0 }, outside: { color: "#000", opacity: 0, effectBlur: false, effectBw: false, blurAmount: 24 } };
    expect(t.take(1, { profileDistance: d("earlier"), nextBoundaryStyle: b })).toEqual({ nextBoundaryStyle: b });
    expect(t.take(3, { profileDistance: d("newest") })).toEqual({ profileDistance: d("newest") });
    t.touch("profileDistance", 10);
    expect(t.take(4, { profileDistance: d("x") })).toEqual({});
  });

  it.each([
    [null, null],
    [{ distanceMeasure: "straight", distanceDisplay: "distance", metricKm: false }, null],
    [{ distanceMeasure: "route", distanceDisplay: "distance", metricKm: false }, "drive"],
    [{ distanceMeasure: "straight", distanceDisplay: "walkTime", metricKm: false }, "walk"],
    [{ distanceMeasure: "straight", distanceDisplay: "driveTime", metricKm: false }, "drive"],
  ] as const)("travel mode of %j is %s", (d, mode) => expect(travelModeOf(d as never)).toBe(mode));
});

// ---- the flow -------------------------------------------------------------------

interface Fake {
  ports: ApplyPorts;
  folder: FolderNow;
  places: ProjectPlace[];
  edits: Record<string, PhotoEditState>;
  toasts: { text: string; sticky: boolean }[];
  patches: unknown[];
  replaced: unknown[];
  labelStyle: Record<string, unknown> | null;
  waiting: boolean;
  answer: MergeChoice;
  asked: number;
  listeners: (() => void)[];
  pathExists: boolean;
  project: (path: string, places: readonly ProjectPlace[]) => Promise<ProjectedPoi[]>;
  warns: unknown[][];
  cleared: number;
  presets: Record<string, { sameFolder?: boolean; outputDir?: string }>;
  destination: Record<string, unknown>;
  listed: boolean;
}

function fake(): Fake {
  const f: Fake = {
    folder: { folder: "/shoots/Elm St", gen: 1, reading: false, sample: false },
    places: [],
    edits: { "/shoots/Elm St/a.jpg": {} },
    toasts: [],
    patches: [],
    replaced: [],
    labelStyle: null,
    waiting: false,
    answer: "replace",
    asked: 0,
    listeners: [],
    pathExists: true,
    project: async (_p, places) => places.map((pl) => ({ id: pl.id, name: pl.name, x: 1, y: 1, visible: true, distance: 100, bearing: 0 })),
    warns: [],
    cleared: 0,
    presets: {},
    destination: {},
    listed: true,
    ports: null as never,
  };
  let mode: ReturnType<typeof travelModeOf> = null;
  f.ports = {
    now: () => 1000,
    random: seq(),
    warn: (...a) => f.warns.push(a),
    toast: (text, sticky) => f.toasts.push({ text, sticky: !!sticky }),
    folder: () => f.folder,
    onFolderChange: (fn) => {
      f.listeners.push(fn);
      return () => undefined;
    },
    setWaiting: (w) => (f.waiting = w),
    labelStyle: () => f.labelStyle,
    setLabelStyle: (s) => (f.labelStyle = s),
    setAnchorStyle: () => undefined,
    setDefaultLogo: () => undefined,
    setTextStyle: () => undefined,
    setBoundaryStyle: () => undefined,
    shownHasBoundary: () => false,
    anyBoundary: () => false,
    applyExportPreset: (id) => f.presets[id] ?? null,
    setExportDestination: (p) => Object.assign(f.destination, p),
    pathExists: async () => f.pathExists,
    favorites: () => [],
    knownCategories: new Set(["parks", "schools"]),
    askMerge: async () => {
      f.asked++;
      return f.answer;
    },
    places: () => f.places,
    projectable: () => Object.keys(f.edits),
    project: (p, pl) => f.project(p, pl),
    nextFrame: async () => undefined,
    reach: () => 10000,
    flightData: () => true,
    commitPlaces: (places, photo, paths) => {
      f.places = places;
      for (const p of new Set([...Object.keys(f.edits), ...paths])) f.edits[p] = photo(p, f.edits[p] ?? {});
    },
    listSidecars: async () => f.listed,
    replaceProfilePois: async (removed, kept) => void f.replaced.push([removed, [...kept.keys()]]),
    setFolderSettings: async (patch) => {
      f.patches.push(patch);
      if (patch.profileDistance !== undefined) mode = travelModeOf(patch.profileDistance);
    },
    travelMode: () => mode,
    clearTravelTimes: () => f.cleared++,
    reprojectShown: () => undefined,
  };
  return f;
}

const dist = (display: "distance" | "driveTime") => ({ distanceMeasure: "straight", distanceDisplay: display, metricKm: false });
const prof = (over: Partial<Profile> = {}): Profile => ({ id: "custom-1", name: "P", style: {}, updatedAt: 1, ...over });

describe("applying a profile", () => {
  it("adds places without asking into a folder with none, switched on where in reach", async () => {
    const f = fake();
    const a = createProfileApplier(f.ports);
    await a.apply(prof({ pois: [{ name: "Park", lat: 1, lon: 1, address: "" }] }));
    expect(f.asked).toBe(0);
    expect(f.places).toEqual([{ id: expect.stringMatching(/^poi-1000-/), name: "Park", lat: 1, lon: 1, address: "", fromProfile: true }]);
    expect(f.edits["/shoots/Elm St/a.jpg"]!.enabledPoiIds).toEqual([f.places[0]!.id]);
    expect(f.replaced).toEqual([]);
  });

  it("Replace patches the other sidecars; Keep writes only the folder patch", async () => {
    const f = fake();
    f.places = [place("old", "B", { fromProfile: true }), place("own", "A")];
    const a = createProfileApplier(f.ports);
    await a.apply(prof({ pois: [{ name: "X", lat: 1, lon: 1, address: "" }], distance: dist("distance") }));
    expect(f.asked).toBe(1);
    expect(f.replaced).toEqual([[["old"], []]]);
    expect(f.places.map((p) => p.id)).toEqual(["own", expect.stringMatching(/^poi-/)]);
    expect(f.patches).toEqual([{ profileDistance: { profileName: "P", ...dist("distance") } }]);

    f.answer = "keep";
    const before = f.places;
    await a.apply(prof({ name: "Q", pois: [{ name: "Y", lat: 2, lon: 2, address: "" }], distance: dist("driveTime") }));
    expect(f.places).toBe(before);
    expect(f.patches).toHaveLength(2);
    expect(f.cleared).toBe(1);
  });

  it.each<[string, (f: Fake) => void, string, boolean]>([
    ["the folder closes while projecting", (f) => (f.project = async () => ((f.folder = { ...f.folder, gen: 2, folder: "/other" }), [])), folderClosedWarning("Elm St"), false],
    ["the folder cannot be listed before a removal", (f) => (f.listed = false), 'The saved edits of "Elm St" could not be listed', true],
  ])("%s: nothing changes", async (_n, arrange, text, sticky) => {
    const f = fake();
    f.places = [place("old", "B", { fromProfile: true })];
    arrange(f);
    const before = f.places;
    await createProfileApplier(f.ports).apply(prof({ pois: [{ name: "X", lat: 1, lon: 1, address: "" }], distance: dist("driveTime") }));
    expect(f.places).toBe(before);
    expect(f.replaced).toEqual([]);
    expect(f.patches).toEqual([]);
    expect(f.toasts).toEqual([{ text: expect.stringContaining(text), sticky }]);
  });

  it("logs a photo whose projection fails and goes on with the others", async () => {
    const f = fake();
    f.edits["/shoots/Elm St/b.jpg"] = {};
    const ok = f.project;
    f.project = async (p, pl) => (p.endsWith("a.jpg") ? Promise.reject(new Error("boom")) : ok(p, pl));
    await createProfileApplier(f.ports).apply(prof({ pois: [{ name: "X", lat: 1, lon: 1, address: "" }] }));
    expect(f.warns[0]![0]).toBe("[Apply] projection failed for a.jpg:");
    expect(f.edits["/shoots/Elm St/b.jpg"]!.enabledPoiIds).toHaveLength(1);
    expect(f.edits["/shoots/Elm St/a.jpg"]!.enabledPoiIds).toBeUndefined();
  });

  it("joins every notice into one warning toast, the colour notice first", async () => {
    const f = fake();
    f.presets = { gone: {}, far: { outputDir: "/mnt/nas", sameFolder: false } };
    f.pathExists = false;
    await createProfileApplier(f.ports).apply(
      prof({ style: { bgColor: "nope" }, exportPresetId: "far", shadow: { mode: "x" }, searchCategories: ["parks", "zoos"], favoritePoiIds: ["S1", "S2"] }),
    );
    expect(f.toasts).toEqual([
      { text: [COLOUR_NOTICE, OUTPUT_FOLDER_NOTICE, INVALID_NOTICE, CATEGORIES_NOTICE, starredMissingNotice(2)].join(" "), sticky: false },
    ]);
    const g = fake();
    await createProfileApplier(g.ports).apply(prof({ exportPresetId: "gone-for-good" }));
    expect(g.toasts.map((t) => t.text)).toEqual([PRESET_MISSING_NOTICE]);
  });

  it("takes the preset's destination when its output folder exists", async () => {
    const f = fake();
    f.presets = { p: { outputDir: "/out", sameFolder: false } };
    await createProfileApplier(f.ports).apply(prof({ exportPresetId: "p" }));
    expect(f.destination).toEqual({ outputDir: "/out", sameFolder: false });
    expect(f.toasts).toEqual([]);
  });

  it("waits while the folder is read; the last one asked wins", async () => {
    const f = fake();
    f.folder = { ...f.folder, reading: true };
    const a = createProfileApplier(f.ports);
    a.apply(prof({ name: "first", distance: dist("distance") }));
    a.apply(prof({ name: "second", distance: dist("driveTime") }));
    expect(f.waiting).toBe(true);
    expect(f.patches).toEqual([]);
    f.folder = { ...f.folder, reading: false };
    f.listeners.forEach((l) => l());
    await new Promise((r) => setTimeout(r, 0));
    expect(f.waiting).toBe(false);
    expect(f.patches).toEqual([{ profileDistance: { profileName: "second", ...dist("driveTime") } }]);
  });

  it("a slow first application waits for its place choice; the later one runs after it and wins", async () => {
    const f = fake();
    f.places = [place("own", "A")];
    let choose: (c: MergeChoice) => void = () => undefined;
    f.ports.askMerge = () => new Promise((r) => (choose = r));
    const a = createProfileApplier(f.ports);
    const first = a.apply(prof({ name: "first", distance: dist("driveTime"), pois: [{ name: "X", lat: 1, lon: 1, address: "" }] }));
    a.apply(prof({ name: "second", distance: dist("distance") }));
    expect(f.waiting).toBe(true);
    choose("add");
    await first;
    await new Promise((r) => setTimeout(r, 0));
    expect(f.patches.map((p) => (p as { profileDistance: { profileName: string } }).profileDistance.profileName)).toEqual(["first", "second"]);
  });

  it("setFolderDistance(null) clears the folder's distance and outranks an earlier waiting application", async () => {
    const f = fake();
    const a = createProfileApplier(f.ports);
    await a.apply(prof({ distance: dist("driveTime") }));
    await a.setFolderDistance(null);
    expect(f.patches.at(-1)).toEqual({ profileDistance: null });
    expect(f.cleared).toBe(2);
  });
});
