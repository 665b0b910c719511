// One export run, from the dialog's button to the summary: which photos,
// their logos, places for photos never opened, edited bases, the request, the
// native batch and what the user is told. One run at a time; a photo that
// fails never stops the others.
import type { ExifData } from "../../domain/exif";
import type { Units } from "../../domain/formats";
import { hasEdits, type PhotoEditState, type ProjectedPoi } from "../../domain/photoEdit";
import type { ToastSpec } from "../../domain/toastQueue";
import type { Commands, NativeRecord } from "../../platform/commands";
import { useDialogs } from "../../state/dialogs";
import { usePhotos, type PhotoEntry } from "../../state/photos";
import { updateEdits, useProject } from "../../state/project";
import { isAwaiting, useSidecarFolder } from "../../state/sidecarFolder";
import { useExportProgress, useSessionExports } from "../../state/stores";
import { exportAnchorStyle, exportLabelStyle, type Size, type TextEngine } from "../preview";
import { baseName, dateTokens, exportOutputFolder } from "./naming";
import { buildExportParams, type RunPhoto } from "./params";
import { effectiveScope, type ExportScope } from "./settings";
import { exportTravelTimes, straightLineCount, type TravelPhoto } from "./travel";
import type { TravelPlace, TravelTime, TravelTimesResult } from "../../api/travelTimes";
import type { TravelData, TravelMode } from "../../state/travelTimes";
import { useExport } from "./store";
import { exportSummary, failureAlert, fontNameOf, type ExportResult, type LogoState } from "./summary";

export const NO_DESTINATION = "Please select an output folder or enable 'Same folder as original'.";
export const NO_IMAGES = "No images to export.";
export const folderProblem = (path: string, why: string) => `Can't export to ${path}: ${why}. Choose another output folder.`;
export const PROGRESS_CLEAR_MS = 2000;

export interface LogoPorts {
  defaultLogoId(): string | null;
  /** The library has found this logo's file unreadable. */
  isUnreadable(id: string): boolean;
  /** The library still lists this logo. */
  isListed(id: string): Promise<boolean>;
  markUnreadable(id: string): void;
}

/** Travel times of the labels (absent until the labels can show them). */
export interface TravelPorts {
  /** The travel mode the labels are measured by, or null. */
  mode(): TravelMode | null;
  /** The labels show travel times (else route distances). */
  textWanted(): boolean;
  known(mode: string): ReadonlyMap<string, TravelTime>;
  /** The point a photo's travel times are measured from. */
  originOf(path: string, state: PhotoEditState): { lat: number; lon: number } | null;
  offline(): boolean;
  /** A signed-in session; without one nothing is asked and nothing counted. */
  hasSession(): boolean;
  fetch(origin: { lat: number; lon: number }, places: readonly TravelPlace[], mode: string): Promise<TravelTimesResult>;
  /** Keeps the new times and no-route keys (the caller checks that the mode is still `mode`). */
  merge(mode: TravelMode, times: ReadonlyMap<string, TravelTime>, noRoute: ReadonlySet<string>): void;
}

export interface RunPorts {
  commands: Pick<Commands, "exportImages" | "exportFolderCheck" | "getLogoPath" | "getFontPath" | "pathExists">;
  alert(text: string): Promise<unknown>;
  toast(spec: ToastSpec): void;
  log(...a: unknown[]): void;
  warn(...a: unknown[]): void;
  now(): Date;
  setTimeout(fn: () => void, ms: number): unknown;
  logos: LogoPorts;
  /** The library's name of a custom font, when it lists it. */
  libraryFontNames(): Promise<(id: string) => string | null>;
  /** The photo's state as the export sees it (in flight-data mode, the flight data's). */
  sceneState(photo: PhotoEntry, state: PhotoEditState | undefined): PhotoEditState;
  /** Projects the project's places into a photo with its calibration (less the fine tune). */
  project(exif: ExifData, state: PhotoEditState): Promise<ProjectedPoi[]>;
  space(photo: PhotoEntry): Size | null;
  engine(): TextEngine;
  units(): { units: Units; metricKm: boolean };
  /** Counts the export with the web API; answers whether it was the account's first. */
  track(): Promise<boolean>;
  usage(props: { format: string; isFirstExport: boolean; batchSize: number; poiCount: number }): void;
  isSampleFolder(): boolean;
  travel?: TravelPorts;
  /**
   * A label's distance text as the preview draws it (null: no distance);
   * `travel` holds the times this run knows, when it asked for them.
   */
  distanceText?(path: string, poi: ProjectedPoi, travel?: TravelData): string | null;
  /** Whether the photo has a point its distances are measured from (else its labels show none). */
  hasDistanceOrigin?(path: string): boolean;
}

/** The photos of a scope, in filmstrip order. */
export function scopePaths(
  scope: ExportScope,
  photos: readonly { path: string }[],
  project: { shown: string | null; selected: readonly string[]; edits: Readonly<Record<string, PhotoEditState>> },
): string[] {
  const all = photos.map((p) => p.path);
  switch (effectiveScope(scope, project.selected.length)) {
    case "current":
      return project.shown !== null && all.includes(project.shown) ? [project.shown] : [];
    case "edited":
      return all.filter((p) => hasEdits(project.edits[p]));
    case "selected": {
      const chosen = new Set(project.selected);
      return all.filter((p) => chosen.has(p));
    }
    default:
      return all;
  }
}

/** The photos a run would export now, and whether some wait for their saved edits. */
export function runTargets(filter?: (path: string) => boolean): { paths: string[]; waiting: boolean } {
  const { settings } = useExport.getState();
  const project = useProject.getState();
  const photos = usePhotos.getState().photos;
  const sidecars = useSidecarFolder.getState();
  let paths = scopePaths(settings.scope, photos, project);
  if (filter) paths = paths.filter(filter);
  const scope = effectiveScope(settings.scope, project.selected.length);
  // "Edited" is decided by saved edits, so every photo of the folder must have been read.
  const checked = scope === "edited" ? photos.map((p) => p.path) : paths;
  return { paths, waiting: checked.some((p) => isAwaiting(sidecars, p)) };
}

const withLatitude = (exif: ExifData | null | undefined): exif is ExifData =>
  !!exif && typeof exif.lat === "number" && Number.isFinite(exif.lat);

/**
 * Places for the photos of a run never opened (calibrated, nothing projected
 * yet, with a position), projected in parallel and stored in their states.
 * Answers the projected places by path.
 */
export async function preProject(
  targets: readonly { path: string; exif: ExifData | null | undefined; state: PhotoEditState }[],
  ports: Pick<RunPorts, "project" | "log" | "warn">,
): Promise<Map<string, ProjectedPoi[]>> {
  const out = new Map<string, ProjectedPoi[]>();
  if (useProject.getState().places.length === 0) return out;
  const todo = targets.filter((t) => t.state.calibration && (t.state.projectedPois?.length ?? 0) === 0 && withLatitude(t.exif));
  if (todo.length === 0) return out;
  ports.log(`[Export] Pre-projecting POIs for ${todo.length} unvisited image(s)...`);
  const gen = usePhotos.getState().folderLoad;
  await Promise.all(
    todo.map(async (t) => {
      try {
        const pois = await ports.project(t.exif as ExifData, t.state);
        out.set(t.path, pois);
        if (usePhotos.getState().folderLoad === gen) updateEdits(t.path, (s) => ({ ...s, projectedPois: pois }));
      } catch (e) {
        ports.warn(`[Export] Pre-projection failed for ${baseName(t.path)}:`, e);
      }
    }),
  );
  ports.log(`[Export] Pre-projection complete: ${out.size} image(s) ready.`);
  return out;
}

let runSeq = 0;

/** The export button's run. `filter` narrows the scope's photos. */
export async function runExport(ports: RunPorts, filter?: (path: string) => boolean): Promise<void> {
  if (useExport.getState().busy) return;
  const { settings } = useExport.getState();
  if (!settings.sameFolder && settings.outputDir === "") {
    await ports.alert(NO_DESTINATION);
    return;
  }
  const { paths, waiting } = runTargets(filter);
  // The dialog says why the button waits; a run started anyway does nothing.
  if (waiting) return;
  if (paths.length === 0) {
    await ports.alert(NO_IMAGES);
    return;
  }
  // A folder that takes no files is said once, before anything runs (not once per photo after it).
  const folders = [...new Set(paths.map((p) => exportOutputFolder(settings, p)))];
  useExport.setState({ busy: true });
  const problems = await Promise.all(
    folders.map((f) =>
      ports.commands.exportFolderCheck(f).catch((e: unknown) => {
        ports.warn("[Export] folder check failed:", e);
        return null;
      }),
    ),
  );
  const blocked = folders.flatMap((f, i) => (problems[i] ? [folderProblem(f, problems[i]!)] : []));
  if (blocked.length > 0) {
    useExport.setState({ busy: false });
    await ports.alert(blocked.join("\n"));
    return;
  }

  const run = ++runSeq;
  useExportProgress.setState({ progress: { done: 0, total: paths.length, phase: "preparing" } });
  useDialogs.setState({ exportDialog: false });
  try {
    const tokens = dateTokens(ports.now());
    const project = useProject.getState();
    const byPath = new Map(usePhotos.getState().photos.map((p) => [p.path, p]));
    const targets = paths.map((path) => {
      const photo = byPath.get(path) ?? { path, base64: null, exif: null };
      return { path, photo, exif: photo.exif ?? null, state: ports.sceneState(photo, project.edits[path]) };
    });

    // Logos: the library's default logo for every calibrated photo with an anchor.
    const logoStates: LogoState[] = targets.map(() => "none");
    const logoPaths: (string | null)[] = targets.map(() => null);
    const logoIds: (string | null)[] = targets.map(() => null);
    if (exportAnchorStyle(project.anchorStyle).mode === "logo") {
      const id = ports.logos.defaultLogoId();
      const lookups = new Map<string, Promise<string | null>>();
      const lookup = (logo: string) => {
        let p = lookups.get(logo);
        if (!p) {
          p = ports.commands.getLogoPath(logo).then(
            (path) => path,
            (e: unknown) => {
              ports.warn(`[Export] Could not resolve logo path for ${logo}:`, e);
              return null;
            },
          );
          lookups.set(logo, p);
        }
        return p;
      };
      await Promise.all(
        targets.map(async (t, i) => {
          if (!t.state.anchor || !t.state.calibration) return;
          if (id === null) return void (logoStates[i] = "not-selected");
          if (ports.logos.isUnreadable(id)) return void (logoStates[i] = "unreadable");
          const path = await lookup(id);
          if (path !== null) {
            logoStates[i] = "sent";
            logoPaths[i] = path;
            logoIds[i] = id;
          } else {
            logoStates[i] = (await ports.logos.isListed(id).catch(() => false)) ? "unreadable" : "not-selected";
          }
        }),
      );
    }

    const projected = await preProject(targets, ports);

    let straightLine = 0;
    let runTravel: TravelData | undefined;
    const travel = ports.travel;
    const mode = travel?.mode() ?? null;
    if (travel && mode !== null && travel.hasSession()) {
      const places = new Map(project.places.map((pl) => [pl.id, pl]));
      const travelPhotos: TravelPhoto[] = targets.map((t) => {
        const enabled = new Set(t.state.enabledPoiIds ?? []);
        const shown = (projected.get(t.path) ?? t.state.projectedPois ?? []).filter((p) => p.visible && enabled.has(p.id));
        return {
          origin: travel.originOf(t.path, t.state),
          places: shown.flatMap((p) => {
            const pl = places.get(p.id);
            return pl ? [{ id: pl.id, lat: pl.lat, lon: pl.lon }] : [];
          }),
        };
      });
      const outcome = await exportTravelTimes({
        mode,
        known: travel.known(mode),
        photos: travelPhotos,
        offline: () => travel.offline(),
        fetch: (o, p, m) => travel.fetch(o, p, m),
        log: (line, e) => ports.warn(line, e),
      });
      runTravel = { mode, times: outcome.times, noRoute: outcome.noRoute };
      if (travel.mode() === mode) travel.merge(mode, outcome.times, outcome.noRoute);
      const style = exportLabelStyle(project.labelStyle, "metric", false);
      straightLine = straightLineCount(travelPhotos, outcome, { showDistance: style.show_distance, mode: style.mode });
    }

    // Edited bases: a cached file that is gone means exporting the original.
    const baseOnDisk = await Promise.all(
      targets.map(async (t) => {
        const base = t.state.editedBase;
        if (!base?.active || !base.cachePath) return true;
        if (await ports.commands.pathExists(base.cachePath)) return true;
        ports.warn(`[Export] edited base missing for ${baseName(t.path)} — exporting the original (cache purged?)`);
        return false;
      }),
    );

    const runPhotos: RunPhoto[] = targets.map((t, i) => ({
      path: t.path,
      state: t.state,
      exif: t.exif,
      space: ports.space(t.photo),
      ...(projected.has(t.path) ? { projected: projected.get(t.path)! } : {}),
      logoPath: logoPaths[i] ?? null,
      editedBaseOnDisk: baseOnDisk[i]!,
      ...(ports.distanceText ? { distanceTextOf: (poi: ProjectedPoi) => ports.distanceText!(t.path, poi, runTravel) } : {}),
      ...(ports.hasDistanceOrigin ? { hasDistanceOrigin: ports.hasDistanceOrigin(t.path) } : {}),
    }));
    const u = ports.units();
    const params = await buildExportParams(
      {
        photos: runPhotos,
        settings,
        labelStyle: project.labelStyle,
        anchorStyle: project.anchorStyle,
        units: u.units,
        metricKm: u.metricKm,
        places: project.places,
        engine: ports.engine(),
        tokens,
      },
      { getFontPath: (id) => ports.commands.getFontPath(id), log: (line, e) => ports.warn(line, e) },
    );
    const answer = await ports.commands.exportImages(params as unknown as NativeRecord);
    const results = (Array.isArray(answer?.results) ? answer.results : []) as ExportResult[];

    results.forEach((r, i) => {
      const id = logoIds[i];
      if (id && r.warnings?.includes("logo_unreadable")) ports.logos.markUnreadable(id);
    });

    const needsFontNames = results.some((r) => r.warnings?.includes("font_unavailable"));
    const library = needsFontNames ? await ports.libraryFontNames().catch(() => () => null) : () => null;
    const summary = exportSummary({
      results,
      logoStates,
      straightLine,
      travelTimes: travel?.textWanted() ?? false,
      fontName: (id) => fontNameOf(id, library, project.labelStyle, targets.map((t) => t.state)),
    });
    ports.toast({ text: summary.text, tone: summary.tone, sticky: summary.sticky });
    const alert = failureAlert(results, targets.map((t) => t.path));
    if (alert !== null) void ports.alert(alert);

    if (results.some((r) => r.success)) {
      useSessionExports.setState((s) => ({ count: s.count + 1 }));
      if (!ports.isSampleFolder()) {
        const poiCount = results.reduce(
          (n, r, i) => n + (r.success && r.error === null ? (targets[i]?.state.enabledPoiIds?.length ?? 0) : 0),
          0,
        );
        const isFirstExport = await ports.track().catch(() => false);
        ports.usage({
          format: settings.format === "png" && settings.transparent ? "png_transparent" : settings.format,
          isFirstExport,
          batchSize: summary.exported,
          poiCount,
        });
      }
    }
  } catch (e) {
    await ports.alert(`Export failed: ${e instanceof Error ? e.message : String(e)}`);
  } finally {
    useExport.setState({ busy: false });
    ports.setTimeout(() => {
      if (runSeq === run) useExportProgress.setState({ progress: null });
    }, PROGRESS_CLEAR_MS);
  }
}
