// Runs the thumbnails' pixel work in a worker: decoding a picture and cutting
// it down to a raster (a 12 MP decode and its high-quality scaling would hold
// up the page for a few hundred milliseconds), and the pixel jobs. Where no
// worker can start (or it fails), in the page: a pixel job on a thumbnail
// takes about a millisecond there.
import { applyTonePreview } from "../tone/applyTone";
import { runPixelJob, type PixelJob, type PixelResult } from "./pixels";
import type { PixelReply, PixelRequest } from "./pixelWorker";
import { decodeInPage, fetchBlob, type Decoded } from "./render";

export interface PixelStage {
  run(job: PixelJob): Promise<PixelResult>;
  /** Decodes a picture in the worker (in the page when the worker cannot). */
  decode(src: string): Promise<Decoded>;
  stop(): void;
}

interface Waiting {
  resolve(r: PixelReply): void;
  reject(e: Error): void;
  /** A pixel job, done in the page when the worker is lost. */
  job?: PixelJob;
}

type Sent = PixelRequest extends infer R ? (R extends { id: number } ? Omit<R, "id"> : never) : never;

export function createPixelStage(log: (...a: unknown[]) => void, fetchPort: (url: string) => Promise<Blob> = fetchBlob): PixelStage {
  let worker: Worker | null | undefined;
  let nextId = 1;
  const waiting = new Map<number, Waiting>();

  const inPage = (job: PixelJob) => runPixelJob(job, applyTonePreview);

  function giveUp(reason: unknown) {
    log("[Thumb] pixel worker unavailable, working in the page:", reason);
    worker?.terminate();
    worker = null;
    // Work handed over is lost with the worker: its pixel jobs are done here, a decode under
    // way is made again in the page (see decode), a raster asked of it fails.
    for (const [id, w] of waiting) {
      waiting.delete(id);
      if (!w.job) {
        w.reject(new Error("pixel worker lost"));
        continue;
      }
      try {
        w.resolve({ id, result: inPage(w.job) });
      } catch (e) {
        w.reject(e instanceof Error ? e : new Error(String(e)));
      }
    }
  }

  function start(): Worker | null {
    if (worker !== undefined) return worker;
    try {
      worker = new Worker(new URL("./pixelWorker.ts", import.meta.url), { type: "module" });
    } catch (e) {
      worker = null;
      log("[Thumb] pixel worker unavailable, working in the page:", e);
      return null;
    }
    worker.onmessage = (e: MessageEvent<PixelReply>) => {
      const w = waiting.get(e.data.id);
      if (!w) return;
      waiting.delete(e.data.id);
      if (e.data.error === undefined) w.resolve(e.data);
      else w.reject(new Error(e.data.error));
    };
    worker.onerror = (e) => giveUp(e.message || "worker error");
    return worker;
  }

  function ask(w: Worker, m: Sent, transfer: Transferable[] = [], job?: PixelJob): Promise<PixelReply> {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      waiting.set(id, { resolve, reject, job });
      w.postMessage({ id, ...m }, transfer);
    });
  }

  async function decodeInWorker(w: Worker, src: string): Promise<Decoded> {
    const blob = await fetchPort(src);
    const opened = await ask(w, { open: blob });
    const picture = opened.id;
    const size = opened.size;
    const drop = () => {
      if (worker === w) w.postMessage({ drop: picture } satisfies PixelRequest);
    };
    if (!size || size.width < 1 || size.height < 1) {
      drop();
      throw new Error("picture has no pixels");
    }
    return {
      ...size,
      scaled: async (sw, sh) => {
        // A worker lost since keeps nothing, and a message to it would never be answered.
        if (worker !== w) throw new Error("pixel worker lost");
        const r = await ask(w, { scale: { picture, w: sw, h: sh } });
        if (!r.bitmap) throw new Error("pixel worker gave no raster");
        return r.bitmap;
      },
      release: drop,
    };
  }

  return {
    run(job) {
      const w = start();
      if (!w) return Promise.resolve().then(() => inPage(job));
      // The worker gets its own copy: the job stays whole here in case the worker is lost.
      const sent = { ...job, picture: new Uint8ClampedArray(job.picture) };
      return ask(w, { job: sent }, [sent.picture.buffer], job).then((r) => {
        if (!r.result) throw new Error("pixel stage failed");
        return r.result;
      });
    },
    async decode(src) {
      const w = start();
      if (w) {
        try {
          return await decodeInWorker(w, src);
        } catch {
          // Not readable there (or the worker was lost): the page tries, and reports a failure its own way.
        }
      }
      return decodeInPage(src, fetchPort);
    },
    stop() {
      worker?.terminate();
      worker = undefined;
    },
  };
}
