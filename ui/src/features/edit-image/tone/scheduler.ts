// When the shown photo's tone preview is computed, from which picture, and
// what is kept: results by key (the source and the adjustments, the least
// recently used let go first), the last few source pictures, one computation
// at a time with the latest wish next.
import { toneIsActive, type ToneAdjustments } from "../../../domain/photoEdit";
import type { ShownTonePreview } from "../../../state/tonePreview";

export const TONE_PREVIEW_DELAY_MS = 30;
export const TONE_SOURCE_LIMIT = 4;
export const TONE_RESULT_LIMIT = 10;
/** How long a shown photo stays before its picture is loaded ahead of a first change. */
export const TONE_PREPARE_DELAY_MS = 400;

/** A loaded source picture: its natural size (what the port keeps besides is its own). */
export interface ToneSource {
  width: number;
  height: number;
}

export interface TonePreviewPorts<S extends ToneSource> {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Loads a picture (scaled to the preview size by the port). */
  load(src: string): Promise<S>;
  /** The toned preview of a loaded picture, as a URL. */
  process(source: S, adjustments: ToneAdjustments): Promise<string>;
  /** A full preview's URL dropped from the cache and not shown: it is never used again. */
  discard?(url: string): void;
  /**
   * A first, smaller preview of the same tone, shown while the full one is
   * computed (never cached). Without it only the full preview is made.
   */
  quick?(source: S, adjustments: ToneAdjustments): Promise<string>;
  /** A source picture dropped from the cache. */
  release(source: S): void;
  show(preview: ShownTonePreview | null): void;
  log(...a: unknown[]): void;
}

/** What the shown photo asks for; `source` is the picture the canvas would show without a preview. */
export interface TonePreviewWish {
  path: string | null;
  adjustments: ToneAdjustments | null | undefined;
  source: string | null;
  before: boolean;
}

/** The cache name of a source: a data URL is named after its photo. */
export function toneSourceKey(path: string, source: string): string {
  return source.startsWith("data:") ? `${path}#preview` : source;
}

export function tonePreviewKey(path: string, source: string, adjustments: ToneAdjustments): string {
  return `${toneSourceKey(path, source)}:${JSON.stringify(adjustments)}`;
}

interface Job {
  path: string;
  src: string;
  sourceKey: string;
  key: string;
  adjustments: ToneAdjustments;
}

interface Result {
  url: string;
  width: number;
  height: number;
}

export interface TonePreviewScheduler {
  update(wish: TonePreviewWish): void;
  /**
   * Loads the picture of a photo the user may tone next (kept like any
   * source), a moment after it was asked for; null cancels a pending one.
   */
  prepare(photo: { path: string; source: string } | null): void;
  dispose(): void;
}

export function createTonePreviewScheduler<S extends ToneSource>(ports: TonePreviewPorts<S>): TonePreviewScheduler {
  const sources = new Map<string, Promise<S>>();
  const results = new Map<string, Result>();
  let wanted: Job | null = null;
  let shownPath: string | null = null;
  let timer: unknown = null;
  let running = false;
  let again = false;
  let disposed = false;
  let lastWish = "";
  let prepareTimer: unknown = null;
  let preparing = "";

  const cancelTimer = () => {
    if (timer !== null) ports.clearTimeout(timer);
    timer = null;
  };
  // The full preview on the canvas, and previews dropped from the cache while they were.
  let shownUrl: string | null = null;
  const dropped = new Set<string>();
  const discard = (url: string) => {
    if (url === shownUrl) dropped.add(url);
    else ports.discard?.(url);
  };
  const noteShown = (url: string | null) => {
    shownUrl = url;
    for (const u of dropped) {
      if (u === url) continue;
      dropped.delete(u);
      ports.discard?.(u);
    }
  };
  const showNothing = () => {
    ports.show(null);
    noteShown(null);
  };
  const show = (job: Job, r: Result, quick = false) => {
    ports.show({ path: job.path, url: r.url, sourceWidth: r.width, sourceHeight: r.height, ...(quick ? { quick } : {}) });
    if (!quick) noteShown(r.url);
  };
  const stillWanted = (job: Job) => !disposed && wanted?.key === job.key && wanted.path === job.path;

  function sourceOf(job: Pick<Job, "src" | "sourceKey">): Promise<S> {
    const have = sources.get(job.sourceKey);
    if (have) return have;
    if (sources.size >= TONE_SOURCE_LIMIT) {
      const [oldestKey, oldest] = sources.entries().next().value as [string, Promise<S>];
      sources.delete(oldestKey);
      oldest.then(ports.release, () => undefined);
    }
    const loading = ports.load(job.src);
    sources.set(job.sourceKey, loading);
    loading.catch(() => {
      if (sources.get(job.sourceKey) === loading) sources.delete(job.sourceKey);
    });
    return loading;
  }

  function remember(key: string, r: Result) {
    if (results.size > TONE_RESULT_LIMIT) {
      const [oldKey, old] = results.entries().next().value as [string, Result];
      results.delete(oldKey);
      discard(old.url);
    }
    results.set(key, r);
  }

  async function run() {
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        const job = wanted;
        if (!job || results.has(job.key)) continue;
        try {
          const source = await sourceOf(job);
          if (ports.quick && stillWanted(job)) {
            const first = await ports.quick(source, job.adjustments);
            if (stillWanted(job) && !results.has(job.key)) show(job, { url: first, width: source.width, height: source.height }, true);
            // A newer wish already waits: its first preview comes before this one's full one.
            if (!stillWanted(job)) continue;
          }
          const url = await ports.process(source, job.adjustments);
          if (disposed) {
            ports.discard?.(url);
            return;
          }
          const r = { url, width: source.width, height: source.height };
          remember(job.key, r);
          if (wanted?.key === job.key && wanted.path === job.path) show(job, r);
        } catch (e) {
          if (!disposed) ports.log("[Tone] Preview processing failed:", e);
        }
      } while (again && !disposed);
    } finally {
      running = false;
    }
  }

  return {
    update(wish) {
      if (disposed) return;
      const active = wish.path !== null && !wish.before && !!wish.source && !!wish.adjustments && toneIsActive(wish.adjustments);
      const sig = active ? `${wish.path}\n${tonePreviewKey(wish.path!, wish.source!, wish.adjustments!)}` : `${wish.path}\n`;
      // The same wish again (another part of the store changed): nothing to do.
      if (sig === lastWish) return;
      lastWish = sig;
      if (wish.path !== shownPath) {
        shownPath = wish.path;
        showNothing();
      }
      cancelTimer();
      if (!active) {
        wanted = null;
        showNothing();
        return;
      }
      const path = wish.path!;
      const src = wish.source!;
      const job: Job = {
        path,
        src,
        sourceKey: toneSourceKey(path, src),
        key: tonePreviewKey(path, src, wish.adjustments!),
        adjustments: wish.adjustments!,
      };
      wanted = job;
      const hit = results.get(job.key);
      if (hit) {
        // Used again: the last to be let go.
        results.delete(job.key);
        results.set(job.key, hit);
        show(job, hit);
        return;
      }
      timer = ports.setTimeout(() => {
        timer = null;
        void run();
      }, TONE_PREVIEW_DELAY_MS);
    },
    prepare(photo) {
      const key = photo ? toneSourceKey(photo.path, photo.source) : "";
      if (key === preparing) return;
      preparing = key;
      if (prepareTimer !== null) ports.clearTimeout(prepareTimer);
      prepareTimer = null;
      if (!photo || disposed || sources.has(key)) return;
      prepareTimer = ports.setTimeout(() => {
        prepareTimer = null;
        // A computation under way loads what it needs itself.
        if (disposed || running || sources.has(key)) return;
        sourceOf({ src: photo.source, sourceKey: key }).catch(() => undefined);
      }, TONE_PREPARE_DELAY_MS);
    },
    dispose() {
      disposed = true;
      cancelTimer();
      if (prepareTimer !== null) ports.clearTimeout(prepareTimer);
      for (const s of sources.values()) s.then(ports.release, () => undefined);
      sources.clear();
      for (const r of results.values()) ports.discard?.(r.url);
      for (const u of dropped) ports.discard?.(u);
      results.clear();
      dropped.clear();
      wanted = null;
    },
  };
}
