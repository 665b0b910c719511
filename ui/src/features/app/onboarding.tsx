// Wires the walkthrough into the frame: the inputs it watches from the
// project stores, the sample folder (and the predicate every other feature
// asks), the "?" button, the start-up opening, and the sample's landmark
// on the canvas during its "calibrate" step.
import type { ExifData } from "../../domain/exif";
import { settingsReader } from "../../domain/settings";
import { resolveTab } from "../../domain/tabs";
import { resourceDir } from "../../shell";
import { useDialogs } from "../../state/dialogs";
import { useFolderOpening } from "../../state/folderOpening";
import { setSampleFolderTest } from "../../state/folderName";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { photoByPath, usePhotos } from "../../state/photos";
import { setActiveTab, updateEdits, useProject } from "../../state/project";
import { useSessionExports } from "../../state/stores";
import { showToast } from "../../state/toasts";
import { registerCanvasOverlay, registerCanvasTool, type OverlayProps } from "../canvas";
import {
  MarkedPointDot,
  WalkthroughOverlay,
  anchorFromPress,
  createSampleFolder,
  createWalkthrough,
  opensByItself,
  useWalkthrough,
  useWatched,
  type SampleFolder,
  type Walkthrough,
  type Watched,
} from "../onboarding";
import {
  checkPositioning,
  missingPositionSentence,
  placePendingAnchor,
  positionOf,
  positioningFailureText,
} from "../positioning";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";

let current: Walkthrough | null = null;
let autoTried = false;

function untilOpeningEnds(): Promise<void> {
  return new Promise((done) => {
    const stop = useFolderOpening.subscribe((s) => {
      if (!s.busy) {
        stop();
        done();
      }
    });
  });
}

/** The sample folder of this run: its path is resolved once, on the first load. */
const sample: SampleFolder = createSampleFolder({
  resourceDir,
  openFolder: (path) => {
    if (!current) return Promise.reject(new Error("the application is not running"));
    return openFolder(path);
  },
  opening: () => useFolderOpening.getState().busy,
  openingEnded: untilOpeningEnds,
  log: (...a) => console.error(...a),
});
let openFolder: (path: string) => Promise<void> = () => Promise.resolve();

seams.folder.isSample = sample.isSample;
setSampleFolderTest(sample.isSample);
seams.startTour = () => current?.start();
seams.Walkthrough = function Walkthrough() {
  useWalkthrough((s) => s.stage);
  return current ? <WalkthroughOverlay run={current} /> : null;
};

/** The open folder is the sample (for features that ask about the folder rather than a path). */
export function sampleFolderOpen(): boolean {
  const folder = useProject.getState().folder;
  return folder !== null && sample.isSample(folder);
}

function noPoseText(exif: ExifData, sensorScale: number, localSession: boolean): string | null {
  try {
    const check = checkPositioning(exif, { sensorScale });
    return check.ok ? null : positioningFailureText(check, true, !localSession);
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
}

function watchedNow(flightData: boolean, sensorScale: number, localSession: boolean): Watched {
  const p = useProject.getState();
  const photo = photoByPath(p.shown);
  const edits = p.shown === null ? undefined : p.edits[p.shown];
  const exif = photo?.exif ?? null;
  const origin = edits?.origin ?? useFolderOrigin.getState().origin;
  return {
    flightData,
    localSession,
    hasImage: !!photo?.base64,
    hasAnchor: !!edits?.anchor,
    calibrated: !!edits?.calibration,
    hasPlaces: p.places.length > 0,
    hasEnabledPlaces: (edits?.enabledPoiIds?.length ?? 0) > 0,
    exportCount: useSessionExports.getState().count,
    sampleOpen: sampleFolderOpen(),
    exifRead: photo !== undefined && photo.exif !== undefined,
    hasGps: positionOf(exif) !== null,
    gpsNotice: exif ? missingPositionSentence(exif) : "",
    exportDialogOpen: useDialogs.getState().exportDialog,
    // Any shoot origin ends the address step: an address, or "Skip" to the shoot or the drone.
    hasOrigin: origin != null,
    noPoseNotice: flightData && exif ? noPoseText(exif, sensorScale, localSession) : null,
  };
}

/** In the sample's "calibrate" step, until the anchor is down: a click near the landmark places it. */
function landmarkArmed(): boolean {
  const run = useWalkthrough.getState();
  const w = useWatched.getState();
  return (
    run.stage === "calibrate" && run.mode === "sample" && !run.loadingSample &&
    w.sampleOpen && w.hasImage && !w.hasAnchor && !w.calibrated
  );
}

/**
 * The dot also marks the stage while a local session's sample run adds its
 * first place by hand there (no place search without an account).
 */
function landmarkMarked(): boolean {
  const run = useWalkthrough.getState();
  const w = useWatched.getState();
  const byHand =
    run.stage === "pois" && run.mode === "sample" && !run.loadingSample && w.localSession &&
    w.sampleOpen && w.hasImage && !w.hasPlaces;
  return byHand || landmarkArmed();
}

function LandmarkOverlay(props: OverlayProps) {
  useWalkthrough((s) => s.stage + s.mode + s.loadingSample);
  useWatched();
  return landmarkMarked() ? <MarkedPointDot width={props.width} height={props.height} scale={props.scale} view={props.view} /> : null;
}

export function startOnboarding(ctx: AppContext): () => void {
  const flightData = useModes.getState().flightData;
  const sensorScale = settingsReader(ctx.storage).sensorScale();
  openFolder = (path) => ctx.flows.openFolder(path);
  const run = createWalkthrough({
    storage: ctx.storage,
    send: (e) => ctx.webApi.usage.send(e),
    loadSample: () => sample.load(),
    browseFolder: () => void ctx.flows.browseFolder().catch((e: unknown) => console.error("[Import] folder dialog failed:", e)),
    setTab: (tab) => setActiveTab(resolveTab(tab, flightData)),
    watched: () => useWatched.getState(),
    warn: (text) => showToast({ text, tone: "warning" }),
  });
  current = run;
  const refresh = () => {
    useWatched.setState(watchedNow(flightData, sensorScale, ctx.localSession));
    run.watch();
  };
  refresh();
  const stops = [
    usePhotos.subscribe(refresh),
    useProject.subscribe((s, prev) => {
      if (s.folder !== prev.folder) run.folderChanged();
      refresh();
    }),
    useFolderOrigin.subscribe(refresh),
    useSessionExports.subscribe(refresh),
    useDialogs.subscribe((s, prev) => {
      if (s.exportDialog !== prev.exportDialog) refresh();
    }),
    registerCanvasTool({
      id: "walkthrough-landmark",
      active: landmarkArmed,
      cursor: "crosshair",
      onPointer: (p) => {
        if (p.kind !== "down") return;
        const at = anchorFromPress(p, p.view.photo);
        if (at) updateEdits(p.path, (s) => placePendingAnchor(s, at.x, at.y, false));
      },
    }),
    registerCanvasOverlay({ id: "walkthrough-landmark", order: 95, Component: LandmarkOverlay }),
  ];
  if (!autoTried) {
    autoTried = true;
    if (opensByItself(ctx.storage, ctx.testBuild)) run.start(true);
  }
  return () => {
    stops.forEach((s) => s());
    if (current === run) current = null;
    useWalkthrough.setState({ stage: "closed" });
  };
}
