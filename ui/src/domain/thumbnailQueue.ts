// The importer's thumbnails: at most four loads at a time, first in first
// out, each result kept for the session by path. A load that gave nothing is
// not kept, so a later tile for the same photo tries again.

export interface ThumbnailSources {
  readThumbnail(path: string): Promise<string | null>;
  readImage(path: string): Promise<string | null>;
  assetUrl(path: string): string;
  log(...args: unknown[]): void;
}

export const MAX_THUMBNAIL_LOADS = 4;

export class ThumbnailQueue {
  private readonly cache = new Map<string, string>();
  private readonly waiting: { path: string; done: (v: string | null) => void }[] = [];
  private running = 0;

  constructor(private readonly src: ThumbnailSources) {}

  cached(path: string): string | undefined {
    return this.cache.get(path);
  }

  /** Loads of the paths not started yet. */
  get queued(): number {
    return this.waiting.length;
  }

  get inFlight(): number {
    return this.running;
  }

  load(path: string): Promise<string | null> {
    const hit = this.cache.get(path);
    if (hit !== undefined) return Promise.resolve(hit);
    return new Promise((done) => {
      this.waiting.push({ path, done });
      this.pump();
    });
  }

  private pump() {
    while (this.running < MAX_THUMBNAIL_LOADS && this.waiting.length > 0) {
      const job = this.waiting.shift()!;
      this.running++;
      void this.fetch(job.path).then((v) => {
        this.running--;
        if (v) this.cache.set(job.path, v);
        job.done(v || null);
        this.pump();
      });
    }
  }

  private async fetch(path: string): Promise<string | null> {
    const hit = this.cache.get(path);
    if (hit !== undefined) return hit;
    let v: string | null = null;
    try {
      v = await this.src.readThumbnail(path);
    } catch (e) {
      this.src.log("[ImportThumb] thumbnail failed:", path, e);
    }
    if (v) return v;
    if (path.toLowerCase().endsWith(".dng")) {
      try {
        return await this.src.readImage(path);
      } catch (e) {
        this.src.log("[ImportThumb] DNG preview fallback failed:", path, e);
        return null;
      }
    }
    return this.src.assetUrl(path);
  }
}
