// Wires the shoot origin into the frame: its flows over the project stores
// with the shell's warning box, the photographed-address and house-pin cards
// at the top of POI Search, and the folder question once a folder is ready.
import { settingsReader } from "../../domain/settings";
import { probeNow } from "../../services/connectivity";
import { anyDialogOpen, useDialogs } from "../../state/dialogs";
import { useSidecarFolder } from "../../state/sidecarFolder";
import { useConnectivity } from "../../state/stores";
import { showToast } from "../../state/toasts";
import type { PhotoEditState } from "../../domain/photoEdit";
import { confirm as shellConfirm } from "../../shell";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { photoByPath, usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { consoleLogger, readCameraSettings } from "../camera";
import {
  createFolderQuestion,
  createOriginFlows,
  FolderQuestionCard,
  installOrigin,
  OriginCards,
  resolveFolderAddress,
  shotOf,
  typingElsewhere,
  useFolderQuestion,
  whenFree,
  type Shot,
} from "../origin";
import { defaultAnchorLabelOffset, photoCamera } from "../positioning";
import { registerTabTop } from "../tool-panel";
import { useWalkthrough } from "../onboarding";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";
import { sidecarPersistence } from "./sidecars";

export function startOrigin(ctx: AppContext): () => void {
  const settings = readCameraSettings(settingsReader(ctx.storage), consoleLogger);
  const flows = createOriginFlows({
    photoPaths: () => usePhotos.getState().photos.map((p) => p.path),
    edits: () => useProject.getState().edits,
    setEdits: (changes) =>
      useProject.setState((s) => {
        const edits: Record<string, PhotoEditState> = { ...s.edits };
        for (const [p, st] of changes) edits[p] = st;
        return { edits };
      }),
    folderOrigin: () => useFolderOrigin.getState().origin,
    setFolderOrigin: (origin) => {
      useFolderOrigin.setState({ origin });
      void sidecarPersistence()?.writeFolderOrigin();
    },
    confirm: (text, o) => shellConfirm(text, { title: o.title, kind: "warning", okLabel: "Continue", cancelLabel: "Cancel" }),
    shots: () => {
      const edits = useProject.getState().edits;
      const out: Shot[] = [];
      for (const p of usePhotos.getState().photos) {
        const s = p.exif ? shotOf(p.exif, edits[p.path], settings) : null;
        if (s) out.push(s);
      }
      return out;
    },
    defaultPinLabelOffset: (path) => {
      const exif = photoByPath(path)?.exif;
      const cam = exif ? photoCamera(exif, useProject.getState().edits[path], settings, true) : null;
      return cam ? defaultAnchorLabelOffset(cam.imageWidth) : null;
    },
    log: (...a) => console.log(...a),
  });
  const flightData = useModes.getState().flightData;
  const timer = { setTimeout: (fn: () => void, ms: number) => window.setTimeout(fn, ms), clearTimeout: (h: unknown) => window.clearTimeout(h as number) };
  const question = createFolderQuestion({
    flightData,
    // Test builds only: end-to-end checks of other features keep the folder
    // undecided, so the question's card never covers what they click.
    localSession: ctx.localSession || (ctx.testBuild && testStorageFlag(ctx, NO_FOLDER_QUESTION_KEY)),
    folder: () => useProject.getState().folder,
    generation: () => usePhotos.getState().folderLoad,
    offline: () => useConnectivity.getState().offline,
    sidecarsRead: () => {
      const s = useSidecarFolder.getState();
      return useProject.getState().ready && s.folder === useProject.getState().folder && s.restored && !s.scanPending;
    },
    folderOrigin: () => useFolderOrigin.getState().origin,
    isSample: (p) => seams.folder.isSample?.(p) ?? false,
    walkthroughRunning: () => useWalkthrough.getState().stage !== "closed",
    photos: () => usePhotos.getState().photos,
    edits: () => useProject.getState().edits,
    scanSidecars: async (folder) => {
      const found: unknown = await ctx.commands.scanSidecars(folder);
      return Array.isArray(found) ? found.filter((p): p is string => typeof p === "string") : [];
    },
    resolve: (request) => resolveFolderAddress(ctx.webApi.client(), request, timer),
    probeNow,
    warn: (text) => showToast({ text, tone: "warning" }),
    applyRemembered: (origin) => {
      useFolderOrigin.setState({ origin });
      void sidecarPersistence()?.writeFolderOrigin();
    },
    show: (q) => useFolderQuestion.setState({ question: q, open: false }),
    log: (...a) => console.warn(...a),
  });

  // A waiting question opens once no dialog is open and no field has the focus.
  let stopWatch: (() => void) | null = null;
  const question$ = useFolderQuestion.subscribe((s, prev) => {
    if (s.question === prev.question) return;
    stopWatch?.();
    stopWatch = null;
    useDialogs.setState({ folderQuestion: false });
    if (!s.question) return;
    stopWatch = whenFree(
      {
        busy: () => anyDialogOpen() || typingElsewhere(document),
        setInterval: (fn, ms) => window.setInterval(fn, ms),
        clearInterval: (h) => window.clearInterval(h as number),
        setTimeout: (fn, ms) => window.setTimeout(fn, ms),
        target: document,
      },
      () => {
        stopWatch = null;
        useFolderQuestion.setState({ open: true });
        useDialogs.setState({ folderQuestion: true });
      },
    );
  });
  const consider = () => void question.consider();
  const stops = [
    installOrigin({ flows, settings, question }),
    registerTabTop("poi-search", OriginCards),
    () => question$(),
    () => stopWatch?.(),
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) question.folderChanged();
      consider();
    }),
    useProject.subscribe((s, prev) => {
      if (s.ready !== prev.ready || s.folder !== prev.folder) consider();
    }),
    useSidecarFolder.subscribe((s, prev) => {
      if (s.restored !== prev.restored || s.scanPending !== prev.scanPending) consider();
    }),
    useFolderOrigin.subscribe(consider),
    considerAfterWalkthrough(consider),
    useConnectivity.subscribe((s, prev) => {
      if (prev.offline && !s.offline) question.onlineAgain();
    }),
  ];
  seams.FolderQuestion = FolderQuestionCard;
  return () => {
    stops.forEach((s) => s());
    if (seams.FolderQuestion === FolderQuestionCard) delete seams.FolderQuestion;
    useFolderQuestion.setState({ question: null, open: false });
  };
}

/** The walkthrough held the folder question back: once it closes, the folder is looked at again. */
export function considerAfterWalkthrough(consider: () => void): () => void {
  return useWalkthrough.subscribe((s, prev) => {
    if (prev.stage !== "closed" && s.stage === "closed") consider();
  });
}

/** The key end-to-end checks set ("1") to run a test build without the folder question. */
export const NO_FOLDER_QUESTION_KEY = "velmorant_test_no_folder_question";

function testStorageFlag(ctx: AppContext, key: string): boolean {
  try {
    return ctx.storage?.getItem(key) === "1";
  } catch {
    return false;
  }
}
