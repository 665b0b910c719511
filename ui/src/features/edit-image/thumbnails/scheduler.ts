// Which edited thumbnails are drawn and when: the visible photos with their
// box sizes, one pending key per photo, finished results as object URLs,
// keys that failed, and the shown photo first. One render at a time, so the
// filmstrip never holds up the page.
import { fileName } from "../../../domain/photoOrder";
import { thumbnailKey, thumbnailSignature, type Box, type ThumbEdit } from "./edit";

/** Delays of a run: after a visibility or size change, after an edit, and the longest wait from the first request. */
export const VISIBLE_DELAY_MS = 50;
export const EDIT_DELAY_MS = 250;
export const MAX_WAIT_MS = 1000;
/** Between two renders of a run: an idle callback with this time-out, else this pause. */
export const IDLE_TIMEOUT_MS = 500;
export const NEXT_PAUSE_MS = 16;

export interface SchedulerPorts {
  render(edit: ThumbEdit, box: Box): Promise<Blob>;
  /** The photo's thumbnail record now, or null when it gets none. */
  editOf(path: string): ThumbEdit | null;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Absent where the browser has none. */
  requestIdleCallback?: (fn: () => void, opts: { timeout: number }) => unknown;
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  log(...a: unknown[]): void;
}

export interface ThumbnailScheduler {
  /** The photo's edited thumbnail (possibly a stale one still shown), or null. */
  get(path: string): string | null;
  /** `listener(path)` after a photo's result changed; answers the unsubscribe. */
  subscribe(listener: (path: string) => void): () => void;
  setVisible(path: string, box: Box | null): void;
  setPriority(path: string | null): void;
  /** The edits changed: stale results are drawn again. */
  invalidate(): void;
  /** The result `url` failed to display: its key counts as failed. */
  reject(path: string, url: string): void;
  /** Stops everything; renders under way are ignored and every URL is revoked. */
  reset(): void;
  /** Object URLs handed out and not revoked. */
  liveUrls(): number;
}

interface Result {
  key: string;
  url: string;
  box: Box;
}

interface Next {
  path: string;
  edit: ThumbEdit;
  box: Box;
  key: string;
}

export function createThumbnailScheduler(ports: SchedulerPorts): ThumbnailScheduler {
  const visible = new Map<string, Box>();
  const results = new Map<string, Result>();
  const pending = new Map<string, string>();
  const failed = new Set<string>();
  const listeners = new Set<(path: string) => void>();
  let priority: string | null = null;
  let timer: unknown = null;
  let firstRequest: number | null = null;
  let running = false;
  // Raised by reset: work started under an older generation is dropped.
  let generation = 0;

  const notify = (path: string) => listeners.forEach((l) => l(path));
  const keyOf = (edit: ThumbEdit, box: Box) => thumbnailKey(box, thumbnailSignature(edit));

  function drop(path: string) {
    const r = results.get(path);
    if (!r) return;
    results.delete(path);
    ports.revokeObjectURL(r.url);
    notify(path);
  }

  function request(delay: number) {
    const t = ports.now();
    if (firstRequest === null) firstRequest = t;
    const due = Math.min(t + delay, firstRequest + MAX_WAIT_MS);
    if (timer !== null) ports.clearTimeout(timer);
    timer = ports.setTimeout(fire, Math.max(0, due - t));
  }

  function fire() {
    timer = null;
    firstRequest = null;
    if (!running) {
      running = true;
      step(generation);
    }
  }

  /** The first visible photo, the priority one first, whose result is missing or stale and whose key has not failed. */
  function next(): Next | null {
    const order = [...visible.keys()];
    if (priority !== null && visible.has(priority)) order.unshift(priority);
    for (const path of order) {
      const box = visible.get(path)!;
      const edit = ports.editOf(path);
      if (!edit) {
        drop(path);
        continue;
      }
      const key = keyOf(edit, box);
      if (results.get(path)?.key === key || failed.has(key)) continue;
      return { path, edit, box, key };
    }
    return null;
  }

  function step(gen: number) {
    if (gen !== generation) return;
    const job = next();
    if (!job) {
      running = false;
      return;
    }
    pending.set(job.path, job.key);
    ports.render(job.edit, job.box).then(
      (blob) => {
        if (gen !== generation || pending.get(job.path) !== job.key) return;
        pending.delete(job.path);
        const old = results.get(job.path);
        results.set(job.path, { key: job.key, url: ports.createObjectURL(blob), box: job.box });
        if (old) ports.revokeObjectURL(old.url);
        notify(job.path);
      },
      (e: unknown) => {
        if (gen !== generation) return;
        pending.delete(job.path);
        failed.add(job.key);
        ports.log(`[Thumb] edited thumbnail failed for ${fileName(job.path)}:`, e);
      },
    ).finally(() => continueRun(gen));
  }

  function continueRun(gen: number) {
    if (gen !== generation) return;
    // A request that came meanwhile waits for its own time; its timer starts the run again.
    if (timer !== null) {
      running = false;
      return;
    }
    const go = () => step(gen);
    if (ports.requestIdleCallback) ports.requestIdleCallback(go, { timeout: IDLE_TIMEOUT_MS });
    else ports.setTimeout(go, NEXT_PAUSE_MS);
  }

  return {
    get: (path) => results.get(path)?.url ?? null,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    setVisible(path, box) {
      const was = visible.get(path);
      if (box === null) {
        if (was) visible.delete(path);
        return;
      }
      if (was && was.w === box.w && was.h === box.h) return;
      visible.set(path, { w: box.w, h: box.h });
      request(VISIBLE_DELAY_MS);
    },
    setPriority(path) {
      if (priority === path) return;
      priority = path;
      if (path !== null && visible.has(path)) request(VISIBLE_DELAY_MS);
    },
    invalidate() {
      for (const [path, r] of [...results]) {
        const edit = ports.editOf(path);
        if (!edit) drop(path);
        // A visible photo keeps its old thumbnail until the new one replaces it.
        else if (keyOf(edit, visible.get(path) ?? r.box) !== r.key && !visible.has(path)) drop(path);
      }
      request(EDIT_DELAY_MS);
    },
    reject(path, url) {
      const r = results.get(path);
      if (!r || r.url !== url) return;
      failed.add(r.key);
      ports.log(`[Thumb] edited thumbnail failed for ${fileName(path)}:`, "the image did not display");
      drop(path);
    },
    reset() {
      generation++;
      if (timer !== null) ports.clearTimeout(timer);
      timer = null;
      firstRequest = null;
      running = false;
      pending.clear();
      failed.clear();
      priority = null;
      for (const path of [...results.keys()]) drop(path);
      // Tiles of the next folder may already have said they show.
      if (visible.size > 0) request(VISIBLE_DELAY_MS);
    },
    liveUrls: () => results.size,
  };
}
