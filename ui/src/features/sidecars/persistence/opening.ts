// Opening a folder: the old one flushed and left, the new one's sidecars listed (retried until it works), the end of the listing phase.
import { fileName } from "../../../domain/photoOrder";
import type { AutoSave } from "./autoSave";
import type { EngineContext } from "./context";
import type { Flushes } from "./flush";
import type { PhotoText } from "./photoText";
import type { SaveFailures } from "./saveFailures";
import { lostChangesWarning, unsavedLostWarning } from "./texts";
import { SCAN_RETRY_MS } from "./timing";

export function createOpening(
  ctx: EngineContext,
  parts: Pick<AutoSave, "cancelAutoSave"> &
    Pick<PhotoText, "changedSinceRead"> &
    Pick<Flushes, "flushPhoto" | "processPending"> &
    Pick<SaveFailures, "stopRecheck" | "reportFailure">,
) {
  const { ports, store, clock, session, slot, notices, pending, lastText, readStates, removedPois, unsaved, st, gen, awaiting, unreadable, folderName, content } =
    ctx;
  const { cancelAutoSave, changedSinceRead, flushPhoto, processPending, stopRecheck, reportFailure } = parts;

  let retryTimer: unknown = null;
  let retryNow: (() => void) | null = null;

  /** Step 1: the old folder is flushed; what cannot be written is named. */
  async function leaveFolder(): Promise<void> {
    cancelAutoSave();
    const s = st();
    if (s.folder !== null) {
      if (s.restored && s.unread.size > 0) {
        const unread = new Set(s.unread);
        for (const p of pending) if (unread.has(p) && changedSinceRead(p)) unread.delete(p);
        slot.set({ unread });
      }
      const shown = session.shown();
      if (shown !== null) await flushPhoto(shown, false);
      for (const p of [...pending]) if (!awaiting(p) && !unreadable(p)) await flushPhoto(p, false);
      const now = st();
      const lost = new Set<string>();
      if (!now.restored) for (const p of now.scanFailed ? now.paths : now.unread) if (content(p)) lost.add(p);
      for (const p of pending) if (now.unreadable.has(p) && content(p)) lost.add(p);
      if (lost.size > 0) {
        const names = session.photoPaths().filter((p) => lost.has(p)).map(fileName);
        for (const p of lost) if (!session.photoPaths().includes(p)) names.push(fileName(p));
        notices.notify(lostChangesWarning(names, folderName(s.folder)), { sticky: true });
      }
      const notSaved = session.photoPaths().filter((p) => unsaved.has(p) && !lost.has(p));
      if (notSaved.length > 0) notices.notify(unsavedLostWarning(notSaved.map(fileName), folderName(s.folder)), { sticky: true });
    }
    unsaved.clear();
    ctx.failure = null;
    stopRecheck();
    reportFailure();
    pending.clear();
    lastText.clear();
    readStates.clear();
    removedPois.clear();
    ctx.distance = { known: false, value: null };
    ctx.nextBoundary = { known: false, value: null };
    stopRetry();
    ctx.openingGen = null;
    slot.set({
      gen: st().gen + 1,
      folder: null,
      scanPending: true,
      scanFailed: false,
      paths: new Set(),
      unread: new Set(),
      restored: false,
      unreadable: new Set(),
    });
  }

  function stopRetry() {
    if (retryTimer !== null) clock.clearTimeout(retryTimer);
    retryTimer = null;
    retryNow?.();
    retryNow = null;
  }

  /** Step 2: the folder's sidecars listed, retried every 5 s until it succeeds; false when a newer folder opened. */
  async function listSidecars(openGen: number, folder: string, paths: readonly string[]): Promise<boolean> {
    const g = gen();
    ctx.openingGen = openGen;
    const all = new Set(paths);
    slot.set({ folder, scanPending: true, scanFailed: false, restored: false, unread: new Set(), unreadable: new Set() });
    if (session.isSample(folder)) {
      slot.set({ paths: all, scanPending: false, scanFailed: false });
      return true;
    }
    for (;;) {
      try {
        const found = await store.scan(folder, [...paths]);
        if (gen() !== g) return false;
        const unread = new Set((Array.isArray(found) ? found : []).filter((p) => all.has(p)));
        slot.set({ paths: all, unread, scanPending: false, scanFailed: false });
        processPending();
        return true;
      } catch (e) {
        if (gen() !== g) return false;
        ports.log("[Sidecar] Scan failed:", e);
        slot.set({ paths: all, scanFailed: true, scanPending: true });
      }
      await new Promise<void>((done) => {
        retryNow = () => {
          retryNow = null;
          if (retryTimer !== null) clock.clearTimeout(retryTimer);
          retryTimer = null;
          done();
        };
        retryTimer = clock.setTimeout(() => retryNow?.(), SCAN_RETRY_MS);
      });
      if (gen() !== g) return false;
    }
  }

  /** "Try again": the failed listing is retried at once. */
  function retryListing() {
    retryNow?.();
  }

  /** Step 8, 500 ms after the restore: the listing phase ends and what waited is written. */
  function ready(openGen: number, _folder: string) {
    if (ctx.openingGen !== openGen) return;
    const s = st();
    if (s.scanPending) return;
    slot.set({ unread: new Set(), restored: true });
    for (const p of session.photoPaths()) {
      if (lastText.has(p) && readStates.has(p)) continue;
      if (content(p) || lastText.has(p)) pending.add(p);
    }
    processPending();
  }

  return { leaveFolder, listSidecars, retryListing, ready };
}
