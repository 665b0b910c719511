// Runs the thumbnails' pixel jobs in a worker; where no worker can start
// (or it fails), in the page: a thumbnail is small, a job there takes about
// a millisecond.
import { applyTonePreview } from "../tone/applyTone";
import { runPixelJob, type PixelJob, type PixelResult } from "./pixels";

type Reply = { id: number; result?: PixelResult; error?: string };

export function createPixelStage(log: (...a: unknown[]) => void): { run(job: PixelJob): Promise<PixelResult>; stop(): void } {
  let worker: Worker | null | undefined;
  let nextId = 1;
  const waiting = new Map<number, { job: PixelJob; resolve(r: PixelResult): void; reject(e: Error): void }>();

  const inPage = (job: PixelJob) => runPixelJob(job, applyTonePreview);

  function giveUp(reason: unknown) {
    log("[Thumb] pixel worker unavailable, working in the page:", reason);
    worker?.terminate();
    worker = null;
    // Jobs handed over are lost with the worker: do them here.
    for (const [id, w] of waiting) {
      waiting.delete(id);
      try {
        w.resolve(inPage(w.job));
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
    worker.onmessage = (e: MessageEvent<Reply>) => {
      const w = waiting.get(e.data.id);
      if (!w) return;
      waiting.delete(e.data.id);
      if (e.data.result) w.resolve(e.data.result);
      else w.reject(new Error(e.data.error ?? "pixel stage failed"));
    };
    worker.onerror = (e) => giveUp(e.message || "worker error");
    return worker;
  }

  return {
    run(job) {
      const w = start();
      if (!w) return Promise.resolve().then(() => inPage(job));
      return new Promise((resolve, reject) => {
        const id = nextId++;
        // The worker gets its own copy: the job stays whole here in case the worker is lost.
        const sent = { ...job, picture: new Uint8ClampedArray(job.picture) };
        waiting.set(id, { job, resolve, reject });
        w.postMessage({ id, job: sent }, [sent.picture.buffer]);
      });
    },
    stop() {
      worker?.terminate();
      worker = undefined;
    },
  };
}
