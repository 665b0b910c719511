// Wires AI edits into the frame: the edit runner over the native commands,
// the web API and the sidecar persistence; the AI tab, the batch bar, the
// folder opening's batch cancel, Settings' busy check, and the kept result
// addresses, read once as the main view mounts.
import { generateEdit } from "../../api/signals";
import { fileName } from "../../domain/photoOrder";
import { useAiEdits } from "../../state/aiEdits";
import { usePhotos } from "../../state/photos";
import { updateEdits, useProject } from "../../state/project";
import { isWaiting, useSavedEdits } from "../../state/savedEdits";
import { showToast } from "../../state/toasts";
import {
  AiBatchBar, AiTab, createEditRunner, disarmBatch, PendingResults, resultUrlAllowed, sameSelection, sayInAiTab,
  setEditRunner,
} from "../ai-edit";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { sidecarPersistence } from "./sidecars";
import { seams } from "./seams";

// The main window reads its bar when it first draws.
seams.AiBatchBar = AiBatchBar;

const folderOf = (path: string) => path.slice(0, Math.max(0, path.length - fileName(path).length - 1));

export function startAiEdits(ctx: AppContext): () => void {
  const { commands, webApi, hosts, testBuild } = ctx;
  const allowed = (url: string) => resultUrlAllowed(url, hosts.editStorage, testBuild);
  const log = (...a: unknown[]) => console.log(...a);
  const pending = new PendingResults({ storage: ctx.storage, now: () => Date.now(), allowed, log });
  pending.load();
  const inFolder = (path: string) => usePhotos.getState().photos.some((p) => p.path === path);

  const runner = createEditRunner({
    commands,
    clock: {
      now: () => Date.now(),
      setTimeout: (fn, ms) => window.setTimeout(fn, ms),
      clearTimeout: (h) => window.clearTimeout(h as number),
    },
    token: () => webApi.tokens.getSessionToken().catch(() => null),
    generate: (action, imageB64, token, signal) =>
      generateEdit(
        { base: webApi.base, fetch: (input, init) => fetch(input, { ...init, signal }), token: async () => token },
        action,
        imageB64,
      ),
    download: (url, signal) => fetch(url, { signal, credentials: "omit" }),
    resultUrlAllowed: allowed,
    pending,
    shown: () => useProject.getState().shown,
    folderLoad: () => usePhotos.getState().folderLoad,
    awaitingSavedEdits: (path) => inFolder(path) && isWaiting(useSavedEdits.getState(), path),
    editVersion: (path, action) => (inFolder(path) ? useProject.getState().edits[path]?.editVersions?.[action] : undefined),
    forgetVersion: (path, action) =>
      updateEdits(path, (s) => {
        if (!s.editVersions || !(action in s.editVersions)) return s;
        const editVersions = { ...s.editVersions };
        delete editVersions[action];
        return { ...s, editVersions };
      }),
    isSample: (path) => seams.folder.isSample?.(folderOf(path)) ?? false,
    apply: async (path, result) => (await sidecarPersistence()?.persistAiResult(path, result)) ?? false,
    say: sayInAiTab,
    warn: (text) => showToast({ text, tone: "warning", sticky: true }),
    notify: (text) => showToast({ text, tone: "warning" }),
    log,
  });
  setEditRunner(runner);
  seams.aiBusy = () => runner.busy();
  seams.folder.cancelAiBatch = () => runner.folderChanged();

  const stops = [
    registerTabBody("ai", AiTab),
    useProject.subscribe((s, prev) => {
      if (!sameSelection(s.selected, prev.selected) || s.folder !== prev.folder) disarmBatch();
    }),
  ];
  if (testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks) hooks.aiEdits = Object.freeze({ store: useAiEdits, runner });
  }
  return () => {
    stops.forEach((s) => s());
    disarmBatch();
    setEditRunner(null);
    delete seams.aiBusy;
    delete seams.folder.cancelAiBatch;
  };
}
