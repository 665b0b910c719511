// @vitest-environment node
import { beforeEach, describe, expect, it, vi, type Mocked } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { useDialogs } from "../../state/dialogs";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { initialSidecarState, useSidecarFolder } from "../../state/sidecarFolder";
import { useExportProgress, useSessionExports } from "../../state/stores";
import { NO_DESTINATION, NO_IMAGES, runExport, scopePaths, type RunPorts } from "./run";
import { DEFAULT_SETTINGS, type ExportSettings } from "./settings";
import { useExport } from "./store";
import type { ExportResult } from "./summary";
import { originKey, type TravelPlace } from "../../api/travelTimes";
import { useTravelTimes } from "../../state/travelTimes";
import { exportTravelPorts, labelDistanceText, usePlacesUi } from "../places";

const exif = (lat: number | null = 47.3) => ({ image_width: 4000, image_height: 3000, lat, xmp_rating: null, source_crop: null }) as never;
const calibrated = (over: PhotoEditState = {}): PhotoEditState => ({
  calibration: { yawOffset: 1, pitchOffset: 0 },
  anchor: { name: "Home", pixelX: 10, pixelY: 10 } as never,
  ...over,
});

function setup(paths: string[], edits: Record<string, PhotoEditState>, settings: Partial<ExportSettings> = {}) {
  usePhotos.setState({ photos: paths.map((path) => ({ path, base64: null, exif: exif() })), folderLoad: 3 });
  useProject.setState({ folder: "/s", edits, places: [], selected: [], shown: paths[0] ?? null, anchorStyle: { mode: "logo" }, labelStyle: null });
  useSidecarFolder.setState(initialSidecarState());
  useExport.setState({ settings: { ...DEFAULT_SETTINGS, outputDir: "/out", scope: "all", ...settings }, busy: false, selectedPresetId: null, userPresets: [] });
  useExportProgress.setState({ progress: null });
  useSessionExports.setState({ count: 0 });
  useDialogs.setState({ exportDialog: true });
}

const ok = (path: string, warnings: string[] = []): ExportResult => ({ success: true, output_path: path, error: null, warnings });

function ports(results: (params: { images: { source_path: string }[] }) => ExportResult[], over: Partial<RunPorts> = {}) {
  const timers: (() => void)[] = [];
  const p = {
    commands: {
      exportImages: vi.fn(async (params: never) => ({ results: results(params) })),
      getLogoPath: vi.fn(async (id: string) => (id === "broken" ? Promise.reject(new Error("Logo not found: broken")) : `/logos/${id}.png`)),
      getFontPath: vi.fn(),
      pathExists: vi.fn(async (path: string) => !path.includes("gone")),
      exportFolderCheck: vi.fn(async (path: string) => (path.includes("locked") ? "the folder is read-only" : null)),
    },
    alert: vi.fn(async () => true),
    toast: vi.fn(),
    log: vi.fn(),
    warn: vi.fn(),
    now: () => new Date(2025, 0, 2, 3, 4),
    setTimeout: (fn: () => void) => void timers.push(fn),
    logos: { defaultLogoId: () => "logo1", isUnreadable: () => false, isListed: vi.fn(async () => true), markUnreadable: vi.fn() },
    libraryFontNames: async () => () => null,
    sceneState: (_photo: unknown, state: PhotoEditState | undefined) => state ?? {},
    project: vi.fn(async () => [{ id: "p", name: "Park", x: 1, y: 2, distance: 30, visible: true }]),
    space: () => ({ width: 4000, height: 3000 }),
    engine: () => "webkit" as const,
    units: () => ({ units: "metric" as const, metricKm: false }),
    track: vi.fn(async () => true),
    usage: vi.fn(),
    isSampleFolder: () => false,
    ...over,
  } as unknown as Mocked<RunPorts> & { commands: Mocked<RunPorts["commands"]>; logos: Mocked<RunPorts["logos"]> };
  return { p, timers };
}

describe("scopePaths", () => {
  const photos = ["/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.jpg"].map((path) => ({ path }));
  const edits = { "/s/c.jpg": { crop: { cx: 1, cy: 1, w: 1, h: 1, angleDeg: 0 } }, "/s/a.jpg": { rating: 3 } } as Record<string, PhotoEditState>;
  it.each([
    ["current: the shown photo", "current", ["/s/b.jpg"], "/s/b.jpg", ["/s/b.jpg"]],
    ["current without a shown photo", "current", [], null, []],
    ["edited: photos with edits (a rating is none), in filmstrip order", "edited", [], null, ["/s/c.jpg"]],
    ["selected: in filmstrip order, not selection order", "selected", ["/s/d.jpg", "/s/a.jpg"], "/s/b.jpg", ["/s/a.jpg", "/s/d.jpg"]],
    ["selected with one photo falls back to the current one", "selected", ["/s/d.jpg"], "/s/b.jpg", ["/s/b.jpg"]],
    ["all", "all", [], null, ["/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.jpg"]],
  ] as const)("%s", (_name, scope, selected, shown, want) => {
    expect(scopePaths(scope, photos, { shown, selected, edits })).toEqual(want);
  });
});

describe("runExport", () => {
  beforeEach(() => setup([], {}));

  it.each([
    ["no destination", { outputDir: "" }, ["/s/a.jpg"], NO_DESTINATION],
    ["no photos in the scope", { scope: "edited" as const }, ["/s/a.jpg"], NO_IMAGES],
  ])("%s: the alert and nothing else", async (_name, settings, paths, text) => {
    setup(paths, {}, settings);
    const { p } = ports(() => []);
    await runExport(p);
    expect(p.alert).toHaveBeenCalledWith(text);
    expect([p.commands.exportImages.mock.calls.length, useExportProgress.getState().progress, useDialogs.getState().exportDialog]).toEqual([0, null, true]);
  });

  it("a folder that takes no files: one alert before the run, nothing exported", async () => {
    setup(["/s/a.jpg", "/s/b.jpg"], {}, { outputDir: "/media/locked", scope: "all" });
    const { p } = ports(() => []);
    await runExport(p);
    expect(p.commands.exportFolderCheck.mock.calls).toEqual([["/media/locked"]]);
    expect(p.alert.mock.calls).toEqual([["Can't export to /media/locked: the folder is read-only. Choose another output folder."]]);
    expect([p.commands.exportImages.mock.calls.length, useExport.getState().busy, useDialogs.getState().exportDialog]).toEqual([0, false, true]);
  });

  it("stops silently while a photo of the folder waits for its saved edits (edited scope)", async () => {
    setup(["/s/a.jpg", "/s/b.jpg"], { "/s/a.jpg": calibrated() }, { scope: "edited" });
    useSidecarFolder.setState({ unread: new Set(["/s/b.jpg"]) });
    const { p } = ports(() => []);
    await runExport(p);
    expect([p.alert.mock.calls.length, p.commands.exportImages.mock.calls.length]).toEqual([0, 0]);
  });

  it("a whole run: logos, pre-projection, edited bases, the request, the summary, the alert and the count", async () => {
    const paths = ["/s/a.jpg", "/s/b.jpg", "/s/c.jpg", "/s/d.jpg"];
    setup(paths, {
      "/s/a.jpg": calibrated({ projectedPois: [{ id: "p", name: "Park", x: 5, y: 5, distance: 9, visible: true }] as never }),
      "/s/b.jpg": calibrated({ editedBase: { action: "sky", cachePath: "/cache/gone.jpg", active: true } }),
      "/s/c.jpg": { anchor: { name: "Home", pixelX: 1, pixelY: 1 } as never },
    });
    useProject.setState({ places: [{ id: "p", name: "Park", lat: 47, lon: 8, address: "" }] });
    let progressAtCall: unknown = null;
    const { p, timers } = ports((params) => {
      progressAtCall = useExportProgress.getState().progress;
      expect(params.images.map((i) => i.source_path)).toEqual(paths);
      return [ok("/out/a.jpg", ["logo_unreadable"]), ok("/out/b.jpg"), ok("/out/c.jpg"), { success: false, output_path: "", error: "Failed to load image: gone", warnings: [] }];
    });
    await runExport(p);

    expect(progressAtCall).toEqual({ done: 0, total: 4, phase: "preparing" });
    expect(useDialogs.getState().exportDialog).toBe(false);
    // Only b is calibrated with nothing projected yet; its places are kept in its state.
    expect(p.project).toHaveBeenCalledTimes(1);
    expect(useProject.getState().edits["/s/b.jpg"]?.projectedPois).toHaveLength(1);
    expect(p.log.mock.calls).toEqual([["[Export] Pre-projecting POIs for 1 unvisited image(s)..."], ["[Export] Pre-projection complete: 1 image(s) ready."]]);
    expect(p.warn).toHaveBeenCalledWith("[Export] edited base missing for b.jpg — exporting the original (cache purged?)");
    const images = (p.commands.exportImages.mock.calls[0]![0] as { images: { anchor: { logo_path: string | null } | null }[] }).images;
    expect(images.map((i) => i.anchor?.logo_path ?? null)).toEqual(["/logos/logo1.png", "/logos/logo1.png", null, null]);
    expect(p.commands.getLogoPath).toHaveBeenCalledTimes(1);
    expect(p.logos.markUnreadable).toHaveBeenCalledWith("logo1");

    expect(p.toast).toHaveBeenCalledWith({ text: "3 images exported · 1 image without the logo (logo file can't be read) · 1 failed", tone: "warning", sticky: false });
    expect(p.alert).toHaveBeenCalledWith("Export completed with 1 error(s):\nd.jpg: Failed to load image: gone");
    expect(useSessionExports.getState().count).toBe(1);
    expect(p.usage).toHaveBeenCalledWith({ format: "jpeg", isFirstExport: true, batchSize: 3, poiCount: 0 });

    expect([useExport.getState().busy, useExportProgress.getState().progress]).toEqual([false, { done: 0, total: 4, phase: "preparing" }]);
    timers.forEach((t) => t());
    expect(useExportProgress.getState().progress).toBeNull();
  });

  it.each([
    ["no default logo", null, false, "not-selected"],
    ["a path that cannot be found for a listed logo", "broken", true, "unreadable"],
    ["a path that cannot be found for a logo no longer listed", "broken", false, "not-selected"],
  ] as const)("logo: %s", async (_name, id, listed, state) => {
    setup(["/s/a.jpg"], { "/s/a.jpg": calibrated() });
    const { p } = ports(() => [ok("/out/a.jpg")], {
      logos: { defaultLogoId: () => id, isUnreadable: () => false, isListed: async () => listed, markUnreadable: vi.fn() },
    });
    await runExport(p);
    const piece = state === "unreadable" ? "without the logo (logo file can't be read)" : "without the logo (no logo selected)";
    expect(p.toast).toHaveBeenCalledWith(expect.objectContaining({ text: `1 image exported · 1 image ${piece}` }));
  });

  it("a rejected export: the alert, no count, not busy; a second run meanwhile does nothing", async () => {
    setup(["/s/a.jpg"], {});
    let release: (e: Error) => void = () => {};
    const { p } = ports(() => []);
    p.commands.exportImages.mockImplementation(() => new Promise((_r, reject) => (release = reject)));
    const first = runExport(p);
    await vi.waitFor(() => expect(p.commands.exportImages).toHaveBeenCalled());
    await runExport(p);
    expect(p.commands.exportImages).toHaveBeenCalledTimes(1);
    release(new Error("disk full"));
    await first;
    expect(p.alert).toHaveBeenCalledWith("Export failed: disk full");
    expect([useExport.getState().busy, useSessionExports.getState().count, p.track.mock.calls.length]).toEqual([false, 0, 0]);
  });

  it("transparent PNG is reported as its own format; the sample folder is not reported", async () => {
    setup(["/s/a.jpg"], { "/s/a.jpg": { enabledPoiIds: ["x", "y"] } }, { format: "png", transparent: true });
    const { p } = ports(() => [ok("/out/a.png")]);
    await runExport(p);
    expect(p.usage).toHaveBeenCalledWith({ format: "png_transparent", isFirstExport: true, batchSize: 1, poiCount: 2 });
    const sample = ports(() => [ok("/out/a.png")], { isSampleFolder: () => true });
    await runExport(sample.p);
    expect([sample.p.track.mock.calls.length, useSessionExports.getState().count]).toEqual([0, 2]);
  });
});

describe("runExport travel times", () => {
  const travel = (over: Record<string, unknown> = {}) => ({
    mode: () => "drive",
    textWanted: () => true,
    known: () => new Map(),
    originOf: () => ({ lat: 47, lon: 8 }),
    offline: () => false,
    hasSession: () => true,
    fetch: vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))),
    merge: vi.fn(),
    ...over,
  });
  const withPlace: PhotoEditState = { enabledPoiIds: ["p"], projectedPois: [{ id: "p", name: "Park", x: 1, y: 1, distance: 5, visible: true }] as never };

  it("a failed group counts its photos under straight-line distances", async () => {
    setup(["/s/a.jpg", "/s/b.jpg"], { "/s/a.jpg": withPlace, "/s/b.jpg": {} });
    useProject.setState({ places: [{ id: "p", name: "Park", lat: 47.1, lon: 8.1, address: "" }], anchorStyle: null });
    const t = travel();
    const { p } = ports(() => [ok("/out/a.jpg"), ok("/out/b.jpg")], { travel: t } as never);
    await runExport(p);
    expect(t.fetch).toHaveBeenCalledTimes(1);
    expect(t.merge).toHaveBeenCalled();
    expect(p.warn).toHaveBeenCalledWith("export travel times failed (falling back to distance):", expect.any(TypeError));
    expect(p.toast).toHaveBeenCalledWith(expect.objectContaining({ text: "2 images exported · 1 image with straight-line distances (travel times unavailable)" }));
  });

  it("without a session nothing is asked and nothing counted", async () => {
    setup(["/s/a.jpg"], { "/s/a.jpg": withPlace });
    useProject.setState({ places: [{ id: "p", name: "Park", lat: 47.1, lon: 8.1, address: "" }], anchorStyle: null });
    const t = travel({ hasSession: () => false });
    const { p } = ports(() => [ok("/out/a.jpg")], { travel: t } as never);
    await runExport(p);
    expect([t.fetch.mock.calls.length, p.toast.mock.calls[0]![0].text]).toEqual([0, "1 image exported"]);
  });
});

describe("runExport with the labels' travel times", () => {
  // Three photos measured from two points and one from none; the shown photo's times are already loaded.
  const A = { lat: 47, lon: 8 };
  const B = { lat: 47.5, lon: 8.5 };
  const origins: Record<string, { lat: number; lon: number } | null> = { "/s/a.jpg": A, "/s/b.jpg": B, "/s/c.jpg": A, "/s/d.jpg": null };
  const withPlace: PhotoEditState = { enabledPoiIds: ["p"], projectedPois: [{ id: "p", name: "Park", x: 1, y: 1, distance: 800, visible: true }] as never };

  function start(fetch: (origin: { lat: number; lon: number }, places: readonly TravelPlace[]) => Promise<unknown>) {
    const paths = Object.keys(origins);
    setup(paths, Object.fromEntries(paths.map((p) => [p, withPlace])));
    useProject.setState({ places: [{ id: "p", name: "Park", lat: 47.1, lon: 8.1, address: "" }], anchorStyle: null });
    usePlacesUi.setState({ prefs: { ...usePlacesUi.getState().prefs, distanceMeasure: "route", distanceDisplay: "driveTime" } });
    useTravelTimes.setState({ data: { mode: "drive", times: new Map([[`${originKey(A)}|p`, { seconds: 300, meters: 4000 }]]), noRoute: new Set() }, failed: false });
    const asked = vi.fn(fetch);
    const travel = exportTravelPorts({
      fetch: asked as never,
      offline: () => false,
      hasSession: () => true,
      originOf: (path) => origins[path] ?? null,
    });
    const { p } = ports(() => paths.map((x) => ok(x)), {
      travel,
      hasDistanceOrigin: (path) => origins[path] !== null,
      distanceText: (path, poi, data) =>
        labelDistanceText(poi.id, origins[path] ? poi.distance : null, origins[path] ?? null, data ?? useTravelTimes.getState().data, usePlacesUi.getState().prefs),
    });
    return { p, asked };
  }
  type Sent = { images: { pois: { distance_text?: string }[]; show_distance?: boolean }[] };
  const sent = (p: ReturnType<typeof start>["p"]) => (p.commands.exportImages.mock.calls[0]![0] as unknown as Sent).images;

  it("asks once per other origin and draws every photo's own time; a photo without an origin shows no distance", async () => {
    const { p, asked } = start(async (o, places) => ({
      times: new Map(places.map((pl) => [`${originKey(o)}|${pl.id}`, { seconds: 720, meters: 9000 }])),
      noRoute: [],
      unanswered: [],
    }));
    await runExport(p);
    expect(asked.mock.calls.map((c) => [c[0], c[1].map((pl) => pl.id)])).toEqual([[B, ["p"]]]);
    expect(sent(p).map((i) => [i.pois[0]?.distance_text ?? null, i.show_distance ?? true])).toEqual([
      ["5 min drive", true],
      ["12 min drive", true],
      ["5 min drive", true],
      [null, false],
    ]);
    // The labels keep what the export learnt.
    expect([...useTravelTimes.getState().data!.times.keys()].sort()).toEqual([`${originKey(A)}|p`, `${originKey(B)}|p`].sort());
    expect(p.toast).toHaveBeenCalledWith(expect.objectContaining({ text: "4 images exported" }));
  });

  it("a failed group keeps its straight distance and is counted; the known times still draw", async () => {
    const { p } = start(async () => Promise.reject(new Error("travel-time 500")));
    await runExport(p);
    expect(sent(p).map((i) => i.pois[0]?.distance_text ?? null)).toEqual(["5 min drive", "800m", "5 min drive", null]);
    expect([...useTravelTimes.getState().data!.times.keys()]).toEqual([`${originKey(A)}|p`]);
    expect(p.toast).toHaveBeenCalledWith(expect.objectContaining({ text: "4 images exported · 1 image with straight-line distances (travel times unavailable)" }));
  });
});
