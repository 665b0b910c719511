// Wires the sidecar persistence into the frame: the native store through the
// command layer, the open session over the project stores, the folder
// opening's seams, the auto-save and flush triggers, "Reset Image Edits", the
// flush of everything before a reload, a window close or an update's restart,
// the views' texts and the test probe.
import { settingsReader } from "../../domain/settings";
import { fileName } from "../../domain/photoOrder";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../domain/styles";
import { bundledFont } from "../../domain/styles";
import { askBeforeClosing, listen } from "../../shell";
import { useFolderOrigin } from "../../state/folderOrigin";
import { listedFont } from "../../state/libraries";
import { photoByPath, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useSavedEdits, type SavedEditsStatus } from "../../state/savedEdits";
import { initialSidecarState, isAwaiting, listingFailed, LISTING_FAILED_TEXT, useSidecarFolder, type FolderSidecarState } from "../../state/sidecarFolder";
import { showToast } from "../../state/toasts";
import { useAppInfo } from "../../state/stores";
import { deriveCamera, legacyPitchOffset, legacyYawOffset, readCameraSettings, solvePoseFromAnchor, cameraFromExif } from "../camera";
import { isValidPosition, placeHousePin } from "../positioning";
import { calibrationMigrator, createIdentityResolver, createPersistence, type CalibrationSolvers, type Persistence } from "../sidecars";
import { onReset } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";
import { pagePacer } from "../../services/framePacer";

/** The event the shell sends when the window manager asks the window to close. */
export const CLOSE_REQUESTED_EVENT = "velmorant://close-requested";

const NEW_BOUNDARY_LOOK = {
  stroke: { color: "#ffffff", width: 3 },
  fill: { color: "#ffffff", opacity: 0.15 },
  outside: { color: "#000000", opacity: 0 },
};

/** The views' per-photo statuses from the folder sidecar state. */
/** The name a sidecar records for a font: the bundled face's, else the font library's current one. */
export function sidecarFontName(id: string): string | undefined {
  return bundledFont(id)?.name ?? listedFont(id)?.name;
}

export function savedEditsOf(s: FolderSidecarState, photos: readonly string[]) {
  const byPath: Record<string, SavedEditsStatus> = {};
  if (s.folder !== null || s.scanPending) {
    const failed = listingFailed(s);
    for (const p of photos) {
      if (isAwaiting(s, p)) byPath[p] = failed ? "unlisted" : "reading";
      else if (s.unreadable.has(p)) byPath[p] = "unreadable";
    }
  }
  return {
    folderReading: s.folder !== null && !s.restored && (s.scanPending || s.unread.size > 0),
    byPath,
    listingMessage: listingFailed(s) ? LISTING_FAILED_TEXT : null,
  };
}

function cacheDirOfBridge(): string | null {
  const b = window.__VELMORANT__ as { cacheDir?: unknown } | undefined;
  return typeof b?.cacheDir === "string" && b.cacheDir !== "" ? b.cacheDir : null;
}

const withoutScope = (o: ShootOrigin): ShootOrigin => {
  const { scope: _scope, ...rest } = o;
  return rest as ShootOrigin;
};

let engine: Persistence | null = null;

/** The running engine (for other features' background patches and AI results). */
export function sidecarPersistence(): Persistence | null {
  return engine;
}

export function startSidecars(ctx: AppContext, flightData: boolean): () => void {
  const { commands } = ctx;
  const quiet = { info: () => {}, warn: () => {} };
  const settings = readCameraSettings(settingsReader(ctx.storage), quiet);
  type Desc = ReturnType<typeof cameraFromExif>;
  const solvers: CalibrationSolvers<Desc, NonNullable<ReturnType<typeof deriveCamera>>> = {
    isValidPosition: (lat, lon) => isValidPosition(lat, lon),
    deriveCamera: (d) => deriveCamera(d),
    solvePoseFromAnchor: (cam, anchor, limits) => solvePoseFromAnchor(cam, anchor, limits),
    legacyYawOffset: (i) => legacyYawOffset(i as never, quiet),
    legacyPitchOffset: (i) => legacyPitchOffset(i as never, quiet),
  };
  const migrate = calibrationMigrator(solvers);
  const identity = createIdentityResolver((paths) => commands.fileSha256Batch(paths));
  const project = () => useProject.getState();

  const e = createPersistence(
    {
      store: {
        load: (p) => commands.loadSidecarOrFail(p),
        // Writes take turns with the window's frames (hundreds follow a change to every photo).
        save: (p, text) => pagePacer.run(() => commands.saveSidecar(p, text)),
        remove: (p) => commands.deleteSidecar(p),
        scan: async (folder, photos) => {
          const found: unknown = await commands.scanSidecars(folder, photos);
          return Array.isArray(found) ? found.filter((p): p is string => typeof p === "string") : [];
        },
        realPath: (p) => commands.realPath(p),
      },
      clock: {
        now: () => Date.now(),
        setTimeout: (fn, ms) => window.setTimeout(fn, ms),
        clearTimeout: (h) => window.clearTimeout(h as number),
      },
      log: (...a) => console.log(...a),
      warn: (...a) => console.warn(...a),
      saveStatus: (failure) => useSavedEdits.setState({ saveFailure: failure }),
      notices: { notify: (text, o) => showToast({ text, tone: o.sticky ? "warning" : "info", sticky: o.sticky }) },
      slot: {
        get: () => useSidecarFolder.getState(),
        set: (patch) => useSidecarFolder.setState(patch),
      },
      session: {
        photoState: (p) => project().edits[p],
        setPhotoStates: (changes) =>
          useProject.setState((s) => {
            const edits: Record<string, PhotoEditState> = { ...s.edits };
            for (const [p, st] of changes) {
              if (st === null) delete edits[p];
              else edits[p] = st;
            }
            return { edits };
          }),
        photoPaths: () => usePhotos.getState().photos.map((p) => p.path),
        exif: (p) => photoByPath(p)?.exif,
        shown: () => project().shown,
        pois: () => project().places,
        setPois: (places) => useProject.setState({ places: [...places] }),
        labelStyle: () => project().labelStyle as LabelStyle | null,
        anchorStyle: () => project().anchorStyle as AnchorStyle | null,
        setStyles: (label, anchor) =>
          useProject.setState({
            labelStyle: label as Record<string, unknown>,
            anchorStyle: anchor as Record<string, unknown> | null,
          }),
        flightData: () => flightData,
        folderOrigin: () => useFolderOrigin.getState().origin,
        setFolderOrigin: (origin) => useFolderOrigin.setState({ origin }),
        partial: () => project().partial,
        isSample: (p) => seams.folder.isSample?.(p) ?? false,
        prepareForSave: flightData
          ? (p, s) => {
              const folderOrigin = useFolderOrigin.getState().origin;
              const origin = s.origin ? { ...s.origin, scope: "photo" as const } : folderOrigin ? withoutScope(folderOrigin) : null;
              const exif = photoByPath(p)?.exif;
              const out: PhotoEditState = { ...s, origin };
              return exif ? placeHousePin(out, exif, origin, settings) : out;
            }
          : undefined,
        model: () => settings.projectionModel,
        appVersion: () => `desktop/${useAppInfo.getState().version ?? "unknown"}`,
        fontName: sidecarFontName,
        newBoundaryLook: () => NEW_BOUNDARY_LOOK,
        readContext: (p) => {
          const exif = photoByPath(p)?.exif;
          return {
            photoPath: p,
            cacheDir: cacheDirOfBridge(),
            pathExists: (q: string) => commands.pathExists(q),
            model: settings.projectionModel,
            camera: exif ? cameraFromExif(exif, settings) : null,
            migrate: migrate as never,
          };
        },
      },
    },
    { identity },
  );
  engine = e;

  // The folder opening's seams.
  const folder = seams.folder;
  folder.leaveFolder = () => e.leaveFolder();
  folder.listSidecars = (gen, path, paths) => e.listSidecars(gen, path, paths);
  folder.restore = (gen, path) => e.restore(gen, path);
  folder.ready = (gen, path) => e.ready(gen, path);
  seams.flushAllSaves = () => e.flushAll();
  seams.deleteSidecar = (p) => e.deleteSidecar(p);
  useSidecarFolder.setState(initialSidecarState());
  useSavedEdits.setState({ retryListing: () => e.retryListing() });

  const project$ = useProject.subscribe((s, prev) => {
    if (s.shown !== prev.shown) e.shownChanged(prev.shown, s.shown);
    const shownChanged = s.shown !== null && s.edits[s.shown] !== prev.edits[s.shown];
    if (
      (shownChanged && s.shown === prev.shown) ||
      s.places !== prev.places ||
      s.labelStyle !== prev.labelStyle ||
      s.anchorStyle !== prev.anchorStyle
    )
      e.autoSave();
    if (s.edits !== prev.edits) {
      const changed: string[] = [];
      for (const p of Object.keys(s.edits)) if (s.edits[p] !== prev.edits[p] && p !== s.shown) changed.push(p);
      e.photosChanged(changed);
    }
  });
  const showStatus = () => {
    const s = useSidecarFolder.getState();
    const photos = usePhotos.getState().photos.map((p) => p.path);
    useSavedEdits.setState(savedEditsOf(s, photos));
  };
  const folder$ = useSidecarFolder.subscribe((s, prev) => {
    showStatus();
    if (s.unread !== prev.unread || s.restored !== prev.restored || s.unreadable !== prev.unreadable || s.scanPending !== prev.scanPending)
      e.processPending();
  });
  const photos$ = usePhotos.subscribe((s, prev) => {
    if (s.photos.length !== prev.photos.length || s.folderLoad !== prev.folderLoad) showStatus();
    if (s.folderLoad !== prev.folderLoad) useFolderOrigin.setState({ origin: null });
  });
  const origin$ = useFolderOrigin.subscribe((s, prev) => {
    if (s.origin !== prev.origin) {
      e.folderOriginChanged();
      e.autoSave();
    }
  });
  const reset$ = onReset((p) => e.forgetAfterReset(p));

  // The page about to go: the shown photo is written (a plain flush).
  const unload = () => {
    const shown = useProject.getState().shown;
    if (shown !== null) void e.flushPhoto(shown, false);
  };
  window.addEventListener("pagehide", unload);

  // A close from the window manager: write everything, then close; while
  // edits could not be saved the user decides (the window may stay open).
  let closing = false;
  const closeRequested = async () => {
    if (closing) return;
    closing = true;
    try {
      const ok = await e.flushAll();
      const unsaved = e.unsaved();
      if (unsaved.length > 0) {
        const folder = useSavedEdits.getState().saveFailure?.folder ?? useSidecarFolder.getState().folder ?? "";
        console.warn(`[Sidecar] ${unsaved.length} photo(s) hold changes that could not be saved; asking before closing.`);
        if (!(await askBeforeClosing(folder, unsaved.length))) {
          closing = false;
          return;
        }
      } else if (!ok) console.warn("[Sidecar] Some edits could not be written before the window closed.");
    } catch (err) {
      console.warn("[Sidecar] Writing the edits before closing failed:", err);
    }
    window.close();
  };
  const closeOff = listen(CLOSE_REQUESTED_EVENT, () => void closeRequested());

  if (ctx.testBuild) installProbe(e, closeRequested);
  return () => {
    project$();
    folder$();
    photos$();
    origin$();
    reset$();
    window.removeEventListener("pagehide", unload);
    closeOff.then((f) => f(), () => undefined);
    for (const k of ["leaveFolder", "listSidecars", "restore", "ready"] as const) delete folder[k];
    delete seams.flushAllSaves;
    delete seams.deleteSidecar;
    useSavedEdits.setState({ retryListing: null, saveFailure: null });
    if (engine === e) engine = null;
  };
}

/**
 * Test builds: the sidecar state and bookkeeping read-only, the flush of
 * everything, and the window manager's close as the shell sends it.
 */
function installProbe(e: Persistence, requestClose: () => Promise<void>) {
  const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
  if (!hooks) return;
  hooks.sidecars = Object.freeze({
    state() {
      const s = useSidecarFolder.getState();
      return {
        gen: s.gen,
        folder: s.folder,
        scanPending: s.scanPending,
        scanFailed: s.scanFailed,
        restored: s.restored,
        paths: [...s.paths],
        unread: [...s.unread],
        unreadable: [...s.unreadable],
      };
    },
    lastText: (p: string) => e.lastText(p) ?? null,
    writesSent: (p: string) => e.writesSent(p),
    unsaved: () => e.unsaved(),
    flushAll: () => e.flushAll(),
    retryListing: () => e.retryListing(),
    /** What the page does on the shell's close request: write everything, then close. */
    requestClose: () => requestClose(),
    sidecarName: (p: string) => `${fileName(p)}.velmor`,
  });
}
