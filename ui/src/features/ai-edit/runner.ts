// One AI edit of one photo, and batches of them. An edited image, once
// received, is never lost: a download that fails keeps its address, a result
// that cannot be composited stays stored, and a version already composited is
// applied again instead of being paid for twice.
import { fileName } from "../../domain/photoOrder";
import { useAiEdits, type AiBatch } from "../../state/aiEdits";
import type { AiResult } from "../sidecars";
import * as text from "./messages";
import type { PendingResults } from "./pending";
import {
  editKey,
  folderNameOf,
  isValidResultBody,
  MAX_CONCURRENT_EDITS,
  resultStem,
  transformLabel,
  type EditOutcome,
} from "./records";

/** The service gets five minutes: a hung request would hold one of the three slots until a restart. */
export const GENERATE_TIMEOUT_MS = 300_000;
/** A hung download would keep the button on "Applying…"; it counts as a failed download. */
export const DOWNLOAD_TIMEOUT_MS = 120_000;
export const AWAIT_POLL_MS = 120;
export const BUSY_RETRY_MS = 2_000;
export const BUSY_RETRIES = 90;
export const BATCH_WORKERS = 3;
const COMPOSITE_ATTEMPTS = 2;

export interface EditClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
}

export interface EditCommands {
  buildEditProxy(path: string): Promise<unknown>;
  compositeEdit(
    params: { original_path: string; action: string } & ({ edit_jpeg_path: string } | { edit_jpeg_base64: string }),
  ): Promise<Record<string, unknown>>;
  /** Rejects with the native error, which the log shows. */
  savePaidEditOrFail(stem: string, action: string, jpegBase64: string): Promise<unknown>;
  paidEditPath(stem: string, action: string): Promise<string | null>;
  discardPaidEdit(stem: string, action: string): Promise<unknown>;
  pathExists(path: string): Promise<boolean>;
}

export interface EditPorts {
  commands: EditCommands;
  clock: EditClock;
  /** The session token, or null when signed out (or when it cannot be had). */
  token(): Promise<string | null>;
  /** POST "/edit/generate" with the given token. */
  generate(action: string, imageB64: string, token: string, signal: AbortSignal): Promise<Response>;
  /** GET of an edited image's address. */
  download(url: string, signal: AbortSignal): Promise<Response>;
  /** https on the edit-storage host (or its loopback stand-in in test builds). */
  resultUrlAllowed(url: string): boolean;
  pending: PendingResults;
  /** The photo on the canvas. */
  shown(): string | null;
  /** The folder generation, raised at every opening. */
  folderLoad(): number;
  /** The photo's saved edits are still being read. */
  awaitingSavedEdits(path: string): boolean;
  editVersion(path: string, action: string): string | undefined;
  /** Drops a saved version whose file is gone. */
  forgetVersion(path: string, action: string): void;
  isSample(path: string): boolean;
  /** Makes the composited file the photo's edited base and saves it; false when it could not be added. */
  apply(path: string, result: AiResult): Promise<boolean>;
  /** The AI tab's message line (null clears it). */
  say(message: string | null): void;
  /** A sticky warning toast. */
  warn(message: string): void;
  /** The batch-bar notice of a folder change. */
  notify(message: string): void;
  log(...a: unknown[]): void;
}

export interface RunOptions {
  /** A batch's photo; without it the edit works on the photo on the canvas. */
  photoPath?: string;
  /** Passes over the saved version (a stored result is still recovered first). */
  regenerate?: boolean;
  /** The batch was cancelled. */
  cancelled?: () => boolean;
}

class TimedOut extends Error {}

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) s += String.fromCharCode(...bytes.subarray(i, i + CHUNK));
  return btoa(s);
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function createEditRunner(ports: EditPorts) {
  const { commands: cmd, clock } = ports;
  const keys = new Set<string>();
  let running = 0;
  let batchCancel = false;
  let batchActive = false;

  const sleep = (ms: number) => new Promise<void>((r) => clock.setTimeout(r, ms));

  /** Runs `work` with an abort signal that fires after `ms`; then rejects with TimedOut. */
  function withTimeout<T>(ms: number, work: (signal: AbortSignal) => Promise<T>): Promise<T> {
    const ctl = new AbortController();
    return new Promise<T>((resolve, reject) => {
      const h = clock.setTimeout(() => {
        ctl.abort();
        reject(new TimedOut(`timed out after ${ms / 1000} s`));
      }, ms);
      work(ctl.signal).then(
        (v) => {
          clock.clearTimeout(h);
          resolve(v);
        },
        (e) => {
          clock.clearTimeout(h);
          reject(e);
        },
      );
    });
  }

  function setPhase(key: string, path: string, action: string, phase: "generate" | "apply") {
    useAiEdits.setState((s) => ({ inFlight: { ...s.inFlight, [key]: { path, action, phase } } }));
  }

  function release(key: string) {
    useAiEdits.setState((s) => {
      if (!(key in s.inFlight)) return s;
      const inFlight = { ...s.inFlight };
      delete inFlight[key];
      return { inFlight };
    });
  }

  /** The image at the address as Base64, or null when the answer is not a result. */
  async function download(url: string): Promise<string | null> {
    try {
      const bytes = await withTimeout(DOWNLOAD_TIMEOUT_MS, async (signal) => {
        const r = await ports.download(url, signal);
        if (!r.ok) throw new Error(`HTTP ${r.status}`);
        return new Uint8Array(await r.arrayBuffer());
      });
      if (!isValidResultBody(bytes)) {
        ports.log(`[Edit] The download of a result gave ${bytes.length} bytes that are not an edited image`);
        return null;
      }
      ports.log(`[Edit] Downloaded the result: ${(bytes.length / 1_048_576).toFixed(1)} MB`);
      return bytesToBase64(bytes);
    } catch (e) {
      ports.log("[Edit] Downloading the result failed:", errorText(e));
      return null;
    }
  }

  function warnNotAdded(path: string, action: string, stored: boolean) {
    ports.warn(
      text.notAddedText({ label: transformLabel(action), fileName: fileName(path), folder: folderNameOf(path), stored }),
    );
  }

  async function runEdit(action: string, opts: RunOptions = {}): Promise<EditOutcome> {
    const batch = opts.photoPath !== undefined;
    const path = opts.photoPath ?? ports.shown();
    if (path === null) return "skipped";
    const key = editKey(path, action);
    if (keys.has(key)) return "skipped";
    keys.add(key);
    const gen = ports.folderLoad();
    const cancelled = () => ports.folderLoad() !== gen || !!opts.cancelled?.();
    const say = (m: string) => ports.say(m);
    const stem = resultStem(path);
    let rose = false;
    try {
      // Wait until the photo's saved edits are known: the result lands in them.
      while (ports.awaitingSavedEdits(path)) {
        if (cancelled()) return "skipped";
        await sleep(AWAIT_POLL_MS);
      }
      if (cancelled()) return "skipped";

      // A result whose download failed earlier.
      let result: string | null = null;
      const pending = ports.pending.get(key);
      if (pending) {
        setPhase(key, path, action, "apply");
        result = ports.resultUrlAllowed(pending.url) ? await download(pending.url) : null;
        if (result === null) {
          say(text.PENDING_STILL_FAILS_TEXT);
          return "failed";
        }
      }

      // A result received earlier and stored, not yet composited.
      const stored = result === null ? await cmd.paidEditPath(stem, action).catch(() => null) : null;

      // The version composited earlier.
      const version = ports.editVersion(path, action);
      if (!opts.regenerate && result === null && stored === null && version) {
        if (await cmd.pathExists(version)) {
          const applied = await ports.apply(path, {
            action,
            editedBase: { action, cachePath: version, active: true },
            versionPath: version,
          });
          if (!applied) {
            // The composited file is still there: a later click applies it again.
            say(text.photoFailedText(fileName(path), text.VERSION_NOT_ADDED_TEXT));
            return "failed";
          }
          ports.log(`[Edit] The saved ${action} version of ${fileName(path)} was re-applied`);
          return "ok";
        }
        ports.forgetVersion(path, action);
        say(text.VERSION_PURGED_TEXT);
        return "failed";
      }

      if (result === null && stored === null && ports.isSample(path)) {
        say(text.SAMPLE_TEXT);
        return "skipped";
      }
      if (cancelled()) return "skipped";

      if (running >= MAX_CONCURRENT_EDITS) {
        if (!batch) say(text.LIMIT_TEXT);
        return "busy";
      }
      running++;
      rose = true;
      setPhase(key, path, action, "generate");
      if (!batch) ports.say(null);

      if (stored !== null) {
        setPhase(key, path, action, "apply");
        let answer: Record<string, unknown>;
        try {
          answer = await cmd.compositeEdit({ original_path: path, action, edit_jpeg_path: stored });
        } catch (e) {
          ports.log("[Edit] Compositing the stored result failed:", errorText(e));
          say(text.COMPOSITE_AGAIN_TEXT);
          return "failed";
        }
        return (await applyComposited(path, action, answer, true)) ? "ok" : "failed";
      }

      let storedNow = false;
      if (result === null) {
        const token = await ports.token();
        if (!token) {
          say(text.SIGN_IN_TEXT);
          return "failed";
        }
        const proxy = await cmd.buildEditProxy(path);
        const proxyB64 = typeof proxy === "string" ? proxy : "";
        let res: Response;
        let body: Record<string, unknown>;
        try {
          ({ res, body } = await withTimeout(GENERATE_TIMEOUT_MS, async (signal) => {
            const r = await ports.generate(action, proxyB64, token, signal);
            const b: unknown = await r.json().catch(() => ({}));
            return { res: r, body: isRecord(b) ? b : {} };
          }));
        } catch (e) {
          if (e instanceof TimedOut) {
            ports.log("[Edit] The edit service did not answer in time");
            say(text.GENERATE_TIMED_OUT_TEXT);
            return "failed";
          }
          throw e;
        }
        if (body.noop === true) {
          say(text.NOOP_TEXT);
          return "noop";
        }
        const url = body.edited_url;
        const b64 = body.edited_b64;
        if (!res.ok || (typeof url !== "string" && typeof b64 !== "string")) {
          say(typeof body.error === "string" && body.error !== "" ? body.error : text.editFailedText(res.status));
          return "failed";
        }
        if (typeof url === "string") {
          if (!ports.resultUrlAllowed(url)) {
            ports.log("[Edit] The edit service answered an address on a host that is not allowed");
            say(text.FOREIGN_URL_TEXT);
            return "failed";
          }
          setPhase(key, path, action, "apply");
          result = await download(url);
          if (result === null) {
            ports.pending.put(key, url);
            say(text.DOWNLOAD_FAILED_TEXT);
            return "failed";
          }
        } else {
          result = b64 as string;
        }
        if (body.degraded === true) say(text.DEGRADED_TEXT);
      }

      // Keep the result before anything else can fail.
      setPhase(key, path, action, "apply");
      try {
        await cmd.savePaidEditOrFail(stem, action, result);
        storedNow = true;
        ports.pending.remove(key);
      } catch (e) {
        ports.log("[Edit] Storing the result failed:", errorText(e));
      }

      let answer: Record<string, unknown> | null = null;
      let lastError = "";
      for (let i = 0; i < COMPOSITE_ATTEMPTS && answer === null; i++) {
        try {
          answer = await cmd.compositeEdit({ original_path: path, action, edit_jpeg_base64: result });
        } catch (e) {
          lastError = errorText(e);
          ports.log(`[Edit] Compositing failed (attempt ${i + 1}):`, lastError);
        }
      }
      if (answer === null) {
        say(storedNow ? text.COMPOSITE_KEPT_TEXT : text.compositeFailedText(lastError));
        return "failed";
      }
      if (await applyComposited(path, action, answer, storedNow, result)) return "ok";
      return "failed";
    } catch (e) {
      say(text.photoFailedText(fileName(path), errorText(e)));
      return "failed";
    } finally {
      if (rose) running--;
      release(key);
      keys.delete(key);
    }
  }

  /**
   * The composited file becomes the photo's edited base. The stored copy is
   * removed only once that is saved; a result that cannot be added is
   * stored (when it is not yet) and announced.
   */
  async function applyComposited(
    path: string,
    action: string,
    answer: Record<string, unknown>,
    stored: boolean,
    resultB64?: string,
  ): Promise<boolean> {
    const cachePath = answer.cache_path;
    if (typeof cachePath !== "string" || cachePath === "") throw new Error("compositing answered no file");
    const stem = resultStem(path);
    const applied = await ports.apply(path, {
      action,
      editedBase: { action, cachePath, active: true },
      versionPath: cachePath,
    });
    if (applied) {
      await cmd.discardPaidEdit(stem, action).catch(() => null);
      const mask = typeof answer.mask_frac === "number" ? Math.round(answer.mask_frac * 100) : null;
      const shift = typeof answer.align_shift_px === "number" ? answer.align_shift_px.toFixed(1) : "?";
      ports.log(`[Edit] ${action} applied to ${fileName(path)}: mask ${mask ?? "?"}%, shift ${shift} px`);
      return true;
    }
    let kept = stored;
    if (!kept && resultB64 !== undefined) {
      try {
        await cmd.savePaidEditOrFail(stem, action, resultB64);
        kept = true;
      } catch (e) {
        ports.log("[Edit] Storing the result that could not be added failed:", errorText(e));
      }
    }
    warnNotAdded(path, action, kept);
    return false;
  }

  function setBatch(fn: (b: AiBatch) => AiBatch) {
    useAiEdits.setState((s) => (s.batch ? { batch: fn(s.batch) } : s));
  }

  async function runEditBatch(action: string, paths: readonly string[]): Promise<void> {
    if (batchActive || paths.length === 0) return;
    batchActive = true;
    batchCancel = false;
    const queue = [...paths];
    useAiEdits.setState({
      batch: { action, total: queue.length, done: 0, ok: [], failed: [], skipped: [], running: true },
    });
    const cancelled = () => batchCancel;
    const worker = async () => {
      while (!batchCancel && queue.length > 0) {
        const photoPath = queue.shift()!;
        let out = await runEdit(action, { photoPath, cancelled });
        for (let retry = 0; out === "busy" && retry < BUSY_RETRIES && !batchCancel; retry++) {
          await sleep(BUSY_RETRY_MS);
          if (batchCancel) break;
          out = await runEdit(action, { photoPath, cancelled });
        }
        const list = out === "ok" || out === "noop" ? "ok" : out === "failed" ? "failed" : "skipped";
        setBatch((b) => ({ ...b, done: b.done + 1, [list]: [...b[list], photoPath] }));
      }
    };
    try {
      await Promise.all(Array.from({ length: BATCH_WORKERS }, worker));
    } finally {
      const left = queue.splice(0);
      setBatch((b) => ({ ...b, done: b.done + left.length, skipped: [...b.skipped, ...left], running: false }));
      batchActive = false;
    }
  }

  return {
    runEdit,
    runEditBatch,
    /** "Cancel queued": the photos in flight finish, the queue is skipped. */
    cancelBatch() {
      if (batchActive) batchCancel = true;
    },
    /** Another folder opens: a running batch stops and says why. */
    folderChanged() {
      if (!batchActive) return;
      batchCancel = true;
      setBatch((b) => ({ ...b, cancelled: "folder" }));
      ports.notify(text.BATCH_FOLDER_CANCEL_TEXT);
    },
    dismissBatch() {
      if (!batchActive) useAiEdits.setState({ batch: null });
    },
    /** Edits in flight or a batch running. */
    busy: () => batchActive || running > 0 || keys.size > 0,
    running: () => running,
  };
}

export type EditRunner = ReturnType<typeof createEditRunner>;
