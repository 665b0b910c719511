// The timers: the shown photo's auto-save after a change, and the shown photo's identity asked for after a while.
import { isAwaiting } from "../../../state/sidecarFolder";
import type { EngineContext } from "./context";
import type { Flushes } from "./flush";
import type { PhotoText } from "./photoText";
import type { SaveFailures } from "./saveFailures";
import { AUTO_SAVE_MS, IDENTITY_DELAY_MS } from "./timing";
import type { Writes } from "./writes";

export function createAutoSave(
  ctx: EngineContext,
  parts: Pick<Flushes, "textOrFailure" | "flushPhoto"> &
    Pick<PhotoText, "sameAsLast" | "changedSinceRead"> &
    Pick<SaveFailures, "saveFailed" | "saveSucceeded"> &
    Pick<Writes, "saveText"> & {
      reread(p: string): Promise<void>;
    },
) {
  const { ports, clock, session, identity, pending, lastText, st, gen, awaiting, unreadable, sidecarName, content } = ctx;
  const { textOrFailure, flushPhoto, sameAsLast, changedSinceRead, saveFailed, saveSucceeded, saveText, reread } = parts;

  let autoSaveTimer: unknown = null;
  let identityTimer: unknown = null;
  let identityAbort: AbortController | null = null;

  function cancelAutoSave() {
    if (autoSaveTimer !== null) clock.clearTimeout(autoSaveTimer);
    autoSaveTimer = null;
  }

  /** After every change of the shown photo's state, the POI list, the styles or the folder origin. */
  function autoSave() {
    cancelAutoSave();
    const p = session.shown();
    if (p === null) return;
    const s = st();
    if (isAwaiting(s, p)) {
      if (!s.restored ? content(p) : changedSinceRead(p)) pending.add(p);
      return;
    }
    if (!content(p) && !lastText.has(p)) return;
    if (session.isSample(p)) return;
    autoSaveTimer = clock.setTimeout(() => {
      autoSaveTimer = null;
      void autoSaveNow(p);
    }, AUTO_SAVE_MS);
  }

  async function autoSaveNow(p: string) {
    if (awaiting(p)) return;
    // A photo with nothing to keep and no sidecar written gets none (a reset
    // may have deleted it since the timer was armed).
    if (!content(p) && !lastText.has(p)) return;
    const g = gen();
    const text = textOrFailure(p, g);
    if (text === null) return;
    if (sameAsLast(p, text)) return saveSucceeded(p, g);
    if (unreadable(p)) {
      pending.add(p);
      void reread(p);
      return;
    }
    try {
      await saveText(p, text);
      if (gen() !== g) return;
      lastText.set(p, text);
      ports.log(`[Sidecar] Auto-saved: ${sidecarName(p)}`);
      saveSucceeded(p, g);
    } catch (e) {
      ports.log("[Sidecar] Save failed:", e);
      saveFailed(p, e, g);
    }
  }

  /** Another photo is shown: the previous one is flushed (held when awaiting), the new one's identity asked for later. */
  function shownChanged(previous: string | null, next: string | null) {
    cancelAutoSave();
    if (identityTimer !== null) clock.clearTimeout(identityTimer);
    identityAbort?.abort();
    identityTimer = null;
    identityAbort = null;
    if (previous !== null) void flushPhoto(previous, true);
    if (next !== null && !session.isSample(next)) {
      identityTimer = clock.setTimeout(() => {
        identityTimer = null;
        identityAbort = new AbortController();
        void identity.resolve([next], { priority: "background", signal: identityAbort.signal });
      }, IDENTITY_DELAY_MS);
    }
  }

  return { cancelAutoSave, autoSave, shownChanged };
}

export type AutoSave = ReturnType<typeof createAutoSave>;
