// Wires the georeferencing auto-align into the folder opening: once a folder
// is ready, each shoot may be aligned with the matching service, the
// calibrations go into the project (and so through the usual saving), and
// the notice takes the georeferencing toast's own place.
import { georefAutoAlignReader } from "../../api/appConfig";
import { settingsReader } from "../../domain/settings";
import type { PhotoEditState } from "../../domain/photoEdit";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { isAwaiting, useSidecarFolder } from "../../state/sidecarFolder";
import { showSlotToast } from "../../state/toasts";
import { cameraFromExif, readCameraSettings } from "../camera";
import {
  AUTO_ALIGN_TOAST_MS,
  autoAlignEnabled,
  georefAlign,
  georefSettings,
  runAutoAlign,
  type AlignPorts,
  type AlignResult,
  type AutoAlignOutcome,
} from "../georef";
import { positionOf } from "../positioning";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";

interface Timed {
  path: string;
  ms: number;
  result: AlignResult;
}

export function startGeoref(ctx: AppContext): () => void {
  const settings = georefSettings(ctx.storage);
  const cameraSettings = readCameraSettings(settingsReader(ctx.storage), { info: () => {}, warn: () => {} });
  // Asked at most once while the interface runs.
  const autoAlignFlag = georefAutoAlignReader(ctx.webApi.base, (...a) => fetch(...a));
  const alignPorts: AlignPorts = {
    serviceUrl: () => settings.url(),
    token: () => ctx.commands.georefToken(),
    buildPseudoOrtho: (params) => ctx.commands.buildPseudoOrtho(params),
    fetch: (...a) => fetch(...a),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    testBuild: ctx.testBuild,
    log: (line) => console.log(line),
  };
  const aligns: Timed[] = [];
  const runs: (AutoAlignOutcome | null)[] = [];

  seams.folder.autoAlign = (gen, folder) => {
    void runAutoAlign(
      {
        enabled: (f) => autoAlignEnabled({ settings, autoAlignFlag, isSample: seams.folder.isSample?.(f) ?? false }),
        current: (g) => usePhotos.getState().folderLoad === g,
        photos: () => usePhotos.getState().photos,
        photoState: (p) => useProject.getState().edits[p],
        sidecarUnreadable: (p) => {
          const s = useSidecarFolder.getState();
          return s.unreadable.has(p) || isAwaiting(s, p);
        },
        positionOf,
        describe: (exif) => cameraFromExif(exif, cameraSettings),
        align: async (path, d) => {
          const start = performance.now();
          const result = await georefAlign(path, d, {}, alignPorts);
          if (ctx.testBuild) aligns.push({ path, ms: performance.now() - start, result });
          return result;
        },
        setPhotoStates: (changes) =>
          useProject.setState((s) => {
            const edits: Record<string, PhotoEditState> = { ...s.edits };
            for (const [p, st] of changes) edits[p] = st;
            return { edits };
          }),
        showToast: (text) => showSlotToast("georef", text, AUTO_ALIGN_TOAST_MS),
        log: (...a) => console.log(...a),
      },
      gen,
      folder,
    ).then((outcome) => {
      if (ctx.testBuild) runs.push(outcome);
    });
  };

  if (ctx.testBuild) {
    const hooks = window.__velmorantTest;
    // Each alignment's time and result, and each run's outcome (null: not run or dropped).
    if (hooks) hooks.georef = Object.freeze({ aligns: () => structuredClone(aligns), runs: () => structuredClone(runs) });
  }
  return () => {
    delete seams.folder.autoAlign;
  };
}
