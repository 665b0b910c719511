// Wires the export into the frame: the dialog's body and the progress line
// in their seams, and the run's ports over the command layer, the shell's
// message boxes, the preview's scene, the positioning flows and the web API.
import { readPreferences } from "../../api/preferences";
import { trackExport } from "../../api/signals";
import { settingsReader } from "../../domain/settings";
import type { ProjectedPoi } from "../../domain/photoEdit";
import type { NativeRecord } from "../../platform/commands";
import { confirm as shellConfirm, message as shellMessage } from "../../shell";
import { useFolderOrigin } from "../../state/folderOrigin";
import { markLogoUnreadable, useLogoLibrary } from "../../state/libraries";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useConnectivity, useSessionExports } from "../../state/stores";
import { showToast } from "../../state/toasts";
import { consoleLogger, readCameraSettings } from "../camera";
import {
  ExportDialogBody,
  ExportProgressBar,
  buildExportParams,
  dateTokens,
  installExport,
  useExport,
  type ExportSessionPorts,
  type LogoPorts,
} from "../export";
import { flightDataState, poiRefOf, projectionRequest } from "../positioning";
import { overlaySpace, pageEngine, photoSpaceOf } from "../preview";
import type { AppContext } from "./bootstrap";
import { hasDistanceOrigin, labelTextOf, travelFetch, travelOriginOf } from "./places";
import { sampleFolderOpen } from "./onboarding";
import { exportTravelPorts } from "../places";
import { seams } from "./seams";

seams.ExportDialogBody = ExportDialogBody;
seams.ExportProgressBar = ExportProgressBar;

/** The logo library as the export asks it (the library feature keeps it in shared state). */
function logoPorts(ctx: AppContext): LogoPorts {
  return {
    defaultLogoId: () => useLogoLibrary.getState().defaultLogoId,
    isUnreadable: (id) => !!useLogoLibrary.getState().unreadable[id],
    isListed: (id) => ctx.commands.listLogos().then((list) => list.some((l) => l.id === id)),
    markUnreadable: (id) => markLogoUnreadable(id),
  };
}

const projectedOf = (answer: unknown): ProjectedPoi[] =>
  Array.isArray(answer)
    ? answer.filter((p): p is ProjectedPoi => !!p && typeof p === "object" && typeof p.id === "string" && Number.isFinite(p.x))
    : [];

export function startExport(ctx: AppContext): () => void {
  const camera = readCameraSettings(settingsReader(ctx.storage), consoleLogger);
  const ports: ExportSessionPorts = {
    commands: ctx.commands,
    storage: ctx.storage,
    alert: (text) => shellMessage(text, { title: "Export", kind: "warning" }),
    confirm: (text, o) => shellConfirm(text, { ...o, kind: "warning" }),
    pickExportFolder: () => ctx.commands.pickExportFolder(),
    toast: showToast,
    log: (...a) => console.log(...a),
    warn: (...a) => console.warn(...a),
    now: () => new Date(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    logos: logoPorts(ctx),
    libraryFontNames: async () => {
      const fonts = await ctx.commands.listFonts();
      const names = new Map(fonts.map((f) => [String(f.id), typeof f.name === "string" ? f.name : null]));
      return (id) => names.get(id) ?? null;
    },
    sceneState: (photo, state) =>
      useModes.getState().flightData && photo.exif
        ? flightDataState(photo.exif, state, useFolderOrigin.getState().origin, camera)
        : (state ?? {}),
    project: async (exif, state) => {
      const pois = useProject.getState().places.map(poiRefOf);
      const request = projectionRequest(exif, pois, state, camera, consoleLogger);
      return projectedOf(await ctx.commands.projectPoisToImage(request as unknown as NativeRecord));
    },
    space: (photo) => photoSpaceOf(photo.path) ?? overlaySpace(photo.exif, null, photo.path),
    engine: pageEngine,
    units: () => {
      const p = readPreferences(ctx.webApi.preferences.shown);
      return { units: p.units, metricKm: p.metricKm };
    },
    track: () =>
      trackExport({ base: ctx.webApi.base, fetch: (...a) => fetch(...a), token: () => ctx.webApi.tokens.getSessionTokenWithCause() }),
    usage: (props) => ctx.webApi.usage.send({ name: "image_exported", props }),
    isSampleFolder: sampleFolderOpen,
    // The same distance texts as the preview's labels (origin, travel times).
    distanceText: labelTextOf,
    hasDistanceOrigin,
    // Every exported photo's travel times, from its own origin.
    travel: exportTravelPorts({
      fetch: travelFetch(ctx),
      offline: () => useConnectivity.getState().offline,
      hasSession: () => !ctx.localSession,
      originOf: travelOriginOf,
    }),
  };
  const stop = installExport(ports);
  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks)
      hooks.export = Object.freeze({
        store: useExport,
        sessionExports: useSessionExports,
        /** Milliseconds to build the request for every photo of the folder (fonts resolved, nothing exported). */
        async timeRequest() {
          const t0 = performance.now();
          const project = useProject.getState();
          const photos = usePhotos.getState().photos.map((photo) => ({
            path: photo.path,
            state: ports.sceneState(photo, project.edits[photo.path]),
            exif: photo.exif ?? null,
            space: ports.space(photo),
          }));
          const u = ports.units();
          const params = await buildExportParams(
            { photos, settings: { ...useExport.getState().settings, outputDir: "/tmp" }, labelStyle: project.labelStyle,
              anchorStyle: project.anchorStyle, units: u.units, metricKm: u.metricKm, places: project.places,
              engine: pageEngine(), tokens: dateTokens(new Date()) },
            { getFontPath: (id) => ctx.commands.getFontPath(id), log: (line, e) => console.warn(line, e) },
          );
          return { ms: performance.now() - t0, images: params.images.length };
        },
      });
  }
  return stop;
}
