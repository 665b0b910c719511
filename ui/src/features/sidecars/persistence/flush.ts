// Writing photos now: one photo's flush, the pending saves, the photos changed in the background, and the flush of everything.
import type { EngineContext } from "./context";
import type { PhotoText } from "./photoText";
import type { SaveFailures } from "./saveFailures";
import { POLL_MS, REREAD_POLLS } from "./timing";
import type { Writes } from "./writes";

export function createFlushes(
  ctx: EngineContext,
  parts: Pick<PhotoText, "buildText" | "sameAsLast"> &
    Pick<SaveFailures, "saveFailed" | "saveSucceeded"> &
    Pick<Writes, "saveText"> & {
      cancelAutoSave(): void;
      reread(p: string): Promise<void>;
    },
) {
  const { ports, session, pending, lastText, readStates, rereads, folderQueues, inFlight, gen, flight, sleep, awaiting, unreadable, sidecarName, content, inFolder } =
    ctx;
  const { buildText, sameAsLast, saveFailed, saveSucceeded, saveText, cancelAutoSave, reread } = parts;

  /** The photo's document text, or null when it can't be written (logged and shown as a failed save). */
  function textOrFailure(p: string, g: number): string | null {
    try {
      return buildText(p);
    } catch (e) {
      ports.log("[Sidecar] Save failed:", e);
      saveFailed(p, e, g);
      return null;
    }
  }

  /** Writes the photo's document now if needed; false when it could not be written. */
  async function flushPhoto(p: string, hold: boolean, carriesFolderOrigin = false): Promise<boolean> {
    const g = gen();
    if (session.isSample(p) || !inFolder(p)) return true;
    if (!content(p) && !lastText.has(p) && !carriesFolderOrigin) return saveSucceeded(p, g), true;
    if (awaiting(p)) {
      if (hold) pending.add(p);
      return false;
    }
    const text = textOrFailure(p, g);
    if (text === null) return false;
    if (sameAsLast(p, text)) return saveSucceeded(p, g), true;
    if (unreadable(p)) {
      pending.add(p);
      void reread(p);
      return false;
    }
    try {
      await saveText(p, text);
      if (gen() === g) {
        lastText.set(p, text);
        ports.log(`[Sidecar] Flushed: ${sidecarName(p)}`);
        saveSucceeded(p, g);
      }
      return true;
    } catch (e) {
      ports.log("[Sidecar] Flush failed:", e);
      saveFailed(p, e, g);
      return false;
    }
  }

  /** Photos in pending saves that are no longer awaiting are written (or their sidecar read again). */
  function processPending() {
    for (const p of [...pending]) {
      if (awaiting(p)) continue;
      if (unreadable(p)) {
        void reread(p);
        continue;
      }
      pending.delete(p);
      if (session.photoState(p) !== undefined || lastText.has(p)) void flushPhoto(p, false);
    }
  }

  /**
   * Photos other than the shown one changed (a rating of the selection, a
   * restore, the flight data's calibration): each is written as soon as it can
   * be, when its text would change.
   */
  function photosChanged(paths: Iterable<string>) {
    const shown = session.shown();
    // A photo still awaiting its sidecar is settled by the restore and the end of the listing phase.
    for (const p of paths) if (p !== shown && !awaiting(p) && (content(p) || lastText.has(p))) pending.add(p);
    processPending();
  }

  /** In flight-data mode a change of the folder origin rewrites every photo with a sidecar. */
  function folderOriginChanged() {
    if (!flight()) return;
    for (const p of lastText.keys()) void flushPhoto(p, true);
  }

  /**
   * The user set the folder origin: every photo of the folder carries it,
   * also those that had nothing to save (their documents are written now).
   */
  async function writeFolderOrigin(): Promise<boolean> {
    if (!flight() || session.folderOrigin() === null) return true;
    const done = await Promise.all(session.photoPaths().map((p) => flushPhoto(p, true, true)));
    return done.every(Boolean);
  }

  /** After "Reset Image Edits" deleted the file: the photo has no sidecar any more. */
  function forgetAfterReset(p: string) {
    // The emptied state armed an auto-save; the deleted sidecar must not come back.
    if (session.shown() === p) cancelAutoSave();
    lastText.delete(p);
    readStates.delete(p);
    pending.delete(p);
  }

  async function flushAll(): Promise<boolean> {
    cancelAutoSave();
    for (let i = 0; i < REREAD_POLLS && rereads.size > 0; i++) await sleep(POLL_MS);
    await Promise.resolve();
    let ok = true;
    const shown = session.shown();
    if (shown !== null) ok = (await flushPhoto(shown, false)) && ok;
    for (const p of [...pending]) {
      const done = await flushPhoto(p, false);
      if (done) pending.delete(p);
      ok = done && ok;
    }
    await Promise.all([...folderQueues.values()]);
    await ctx.aiQueue;
    await Promise.all([...inFlight]);
    return ok;
  }

  return { textOrFailure, flushPhoto, processPending, photosChanged, folderOriginChanged, writeFolderOrigin, forgetAfterReset, flushAll };
}

export type Flushes = ReturnType<typeof createFlushes>;
