// Failed saves: the photos kept only in memory, the cause shown, the periodic re-check and the retry once saves work again.
import type { EngineContext } from "./context";
import { SAVE_RECHECK_MS } from "./timing";
import { DISK_FULL, FOLDER_GONE, FOLDER_READ_ONLY, TOO_LARGE } from "./texts";
import { SidecarTooLargeError } from "./writes";

/** The cause of a failed save in plain words, from the native error's code (ENOSPC, EROFS, ENOENT...). */
export function saveFailureCause(e: unknown): string {
  if (e instanceof SidecarTooLargeError || e instanceof RangeError) return TOO_LARGE;
  const m = String(e instanceof Error ? e.message : e);
  switch (Number(/\(os error (\d+)\)/.exec(m)?.[1])) {
    case 28: // ENOSPC
    case 122: // EDQUOT
      return DISK_FULL;
    case 1: // EPERM
    case 13: // EACCES
    case 30: // EROFS
      return FOLDER_READ_ONLY;
    case 2: // ENOENT
    case 20: // ENOTDIR
    case 116: // ESTALE
      return FOLDER_GONE;
  }
  return `the file could not be written (${m}).`;
}

export function createSaveFailures(ctx: EngineContext, parts: { flushPhoto(p: string, hold: boolean): Promise<boolean> }) {
  const { ports, clock, pending, unsaved, gen, inFolder, folderName, st, writeErrors } = ctx;
  const { flushPhoto } = parts;

  let recheckTimer: unknown = null;
  const retrying = new Set<string>();

  function reportFailure() {
    ports.saveStatus?.(ctx.failure && unsaved.size > 0 ? { ...ctx.failure, unsaved: [...unsaved] } : null);
  }

  /** A save of the photo (generation `g`) failed: it stays marked, the notice names the cause, a re-check is due. */
  function saveFailed(p: string, e: unknown, g: number) {
    writeErrors.delete(e);
    if (gen() !== g || !inFolder(p)) return;
    unsaved.add(p);
    pending.add(p);
    ctx.failure = { folder: folderName(st().folder ?? p.replace(/[\\/][^\\/]*$/, "")), cause: saveFailureCause(e) };
    reportFailure();
    if (recheckTimer === null) recheckTimer = clock.setTimeout(recheck, SAVE_RECHECK_MS);
  }

  /** A save of the photo succeeded (or it needs none): once saves failed, the others are tried again now. */
  function saveSucceeded(p: string, g: number) {
    if (gen() !== g || ctx.failure === null) return;
    const was = unsaved.delete(p);
    if (was) pending.delete(p);
    if (unsaved.size === 0) {
      stopRecheck();
      ctx.failure = null;
      reportFailure();
      ports.log("[Sidecar] Saving works again; every change is saved.");
      return;
    }
    if (was) reportFailure();
    for (const q of unsaved) {
      if (retrying.has(q)) continue;
      retrying.add(q);
      void flushPhoto(q, false).finally(() => retrying.delete(q));
    }
  }

  function recheck() {
    recheckTimer = null;
    const first = unsaved.values().next();
    if (first.done) return;
    recheckTimer = clock.setTimeout(recheck, SAVE_RECHECK_MS);
    void flushPhoto(first.value, false);
  }

  function stopRecheck() {
    if (recheckTimer !== null) clock.clearTimeout(recheckTimer);
    recheckTimer = null;
  }

  return { reportFailure, saveFailed, saveSucceeded, stopRecheck };
}

export type SaveFailures = ReturnType<typeof createSaveFailures>;
