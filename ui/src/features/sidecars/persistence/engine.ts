// Keeps each photo's sidecar in step with its edit state: when a document is
// written, reading a folder's documents when it opens, protecting documents not
// read yet from being overwritten, background changes to other photos'
// documents, and the flushes before a folder change, a reload or a close.
//
// Everything runs on the page's one script thread; interleaving happens only
// at awaits. Every asynchronous step captures the folder generation and stops
// without touching shared state once a newer folder opened.
//
// The parts share one EngineContext (./context) and are wired together here:
// timers and auto-save, flushes and pending saves, failed saves, read-modify-
// write and the folder queues, background patches, opening a folder, the
// restore and re-reads, AI results.
import { createAiResults } from "./aiResults";
import { createAutoSave } from "./autoSave";
import { createBackgroundPatches } from "./backgroundPatches";
import { createEngineContext } from "./context";
import { createFlushes } from "./flush";
import { createFolderQueues } from "./folderQueues";
import { createIdentityResolver, type IdentityResolver } from "./identity";
import { createOpening } from "./opening";
import { createPhotoText } from "./photoText";
import type { PersistencePorts } from "./ports";
import { applySidecarEdit, createReadModifyWrite } from "./readModifyWrite";
import { createReread } from "./reread";
import { createRestore } from "./restore";
import { createSaveFailures } from "./saveFailures";
import { createWrites } from "./writes";

export * from "./timing";
export { MAX_SIDECAR_BYTES, SidecarTooLargeError } from "./writes";
export { saveFailureCause } from "./saveFailures";
export { comparableText, hasContent, hasCurvedSides, oneMsLater } from "./contentRules";
export { withoutPois } from "./poiRemoval";
export { settleFolderOrigin } from "./settleOrigin";
export type { AiResult } from "./aiResults";

export function createPersistence(ports: PersistencePorts, opts: { identity?: IdentityResolver } = {}) {
  const identity = opts.identity ?? createIdentityResolver(async () => []);
  const ctx = createEngineContext(ports, identity);
  const { lastText, writesSent, pending, unsaved } = ctx;

  // Parts that call one created after them do it through an arrow, looked up when called.
  const writes = createWrites(ctx);
  const text = createPhotoText(ctx);
  const failures = createSaveFailures(ctx, { flushPhoto: (p, hold) => flushes.flushPhoto(p, hold) });
  const flushes = createFlushes(ctx, {
    ...text,
    ...failures,
    ...writes,
    cancelAutoSave: () => timers.cancelAutoSave(),
    reread: (p) => rereads.reread(p),
  });
  const timers = createAutoSave(ctx, { ...flushes, ...text, ...failures, ...writes, reread: (p) => rereads.reread(p) });
  const rmw = createReadModifyWrite(ctx, writes);
  const queues = createFolderQueues(ctx);
  const patches = createBackgroundPatches(ctx, { ...rmw, ...queues, ...failures });
  const opening = createOpening(ctx, { ...timers, ...text, ...flushes, ...failures });
  const restore = createRestore(ctx, queues);
  const rereads = createReread(ctx, { ...restore, processPending: flushes.processPending });
  const ai = createAiResults(ctx, { ...flushes, ...rmw });

  return {
    // state and bookkeeping (read-only views for the frame and the tests)
    lastText: (p: string) => lastText.get(p),
    writesSent: (p: string) => writesSent.get(p) ?? 0,
    isPending: (p: string) => pending.has(p),
    /** Photos whose edits could not be saved (only in memory). */
    unsaved: () => [...unsaved],
    folderValues: () => ({ distance: ctx.distance, nextBoundary: ctx.nextBoundary }),
    changedSinceRead: text.changedSinceRead,
    // triggers
    autoSave: timers.autoSave,
    processPending: flushes.processPending,
    photosChanged: flushes.photosChanged,
    shownChanged: timers.shownChanged,
    folderOriginChanged: flushes.folderOriginChanged,
    writeFolderOrigin: flushes.writeFolderOrigin,
    // writes
    flushPhoto: flushes.flushPhoto,
    flushAll: flushes.flushAll,
    deleteSidecar: writes.deleteSidecar,
    forgetAfterReset: flushes.forgetAfterReset,
    readModifyWrite: rmw.readModifyWrite,
    forcedReadModifyWrite: rmw.forcedReadModifyWrite,
    applySidecarEdit,
    patchWhenReadable: rmw.patchWhenReadable,
    enqueueForFolder: queues.enqueueForFolder,
    waitForFolderQueues: queues.waitForFolderQueues,
    // background patches
    removePoi: patches.removePoi,
    replaceProfilePois: patches.replaceProfilePois,
    makePoiUsers: patches.makePoiUsers,
    renamePoi: patches.renamePoi,
    updateAutoPoiRun: patches.updateAutoPoiRun,
    setFolderSettings: patches.setFolderSettings,
    // opening a folder
    leaveFolder: opening.leaveFolder,
    listSidecars: opening.listSidecars,
    retryListing: opening.retryListing,
    restore: restore.restore,
    ready: opening.ready,
    reread: rereads.reread,
    persistAiResult: ai.persistAiResult,
    identity,
  };
}

export type Persistence = ReturnType<typeof createPersistence>;
