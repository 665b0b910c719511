// The page's side of the tone worker: a picture's file is fetched and handed
// to the worker, which decodes it (else it is loaded by an image element,
// crossOrigin "anonymous" so the asset scheme allows reading it back, and
// handed over as a bitmap); the worker keeps it scaled and tones it.
import type { ToneAdjustments } from "../../../domain/photoEdit";
import type { ToneSource } from "./scheduler";
import { previewSize, quickSide, toneWorkerCount, type ToneWorkerReply, type ToneWorkerRequest } from "./workerProtocol";

export interface WorkerSource extends ToneSource {
  id: number;
}

export interface ToneWorkerPorts {
  load(src: string): Promise<WorkerSource>;
  /** The full preview, as an object URL (the caller revokes it). */
  process(source: WorkerSource, adjustments: ToneAdjustments): Promise<string>;
  /** The first, display-size preview, as a bitmap (the caller closes it). */
  quick(source: WorkerSource, adjustments: ToneAdjustments): Promise<ImageBitmap>;
  release(source: WorkerSource): void;
  /** Tones RGBA bytes in the worker; the buffer is handed over and back. */
  toneBytes(buffer: ArrayBuffer, adjustments: ToneAdjustments): Promise<ArrayBuffer>;
  terminate(): void;
  /** Milliseconds of the last picture kept (scaling) and the last preview (tone, encode). */
  timings(): { keep: number[]; tone: number[] };
}

export function loadPicture(src: string): Promise<HTMLImageElement> {
  const img = new Image();
  img.crossOrigin = "anonymous";
  img.decoding = "async";
  img.src = src;
  return img.decode().then(
    () => img,
    () => {
      throw new Error(`picture failed to decode: ${src.startsWith("data:") ? src.slice(0, 40) : src}`);
    },
  );
}

/**
 * `displayed`: the longer side, in device pixels, the canvas shows a picture
 * at (0 when unknown); the first preview is computed at that size.
 */
export function createToneWorkerPorts(displayed: () => number = () => 0): ToneWorkerPorts {
  const waiting = new Map<number, { resolve(r: ToneWorkerReply): void; reject(e: Error): void }>();
  let nextReq = 1;
  let nextId = 1;
  // Started on first use: a folder without tone edits never needs it.
  let started: Worker | null = null;
  // Workers that tone bands of rows for the first, each reached over its own channel.
  let helpers: Worker[] = [];
  const last = { keep: [] as number[], tone: [] as number[] };
  const fail = (err: Error) => {
    for (const w of waiting.values()) w.reject(err);
    waiting.clear();
  };
  const spawn = () => new Worker(new URL("./toneWorker.ts", import.meta.url), { type: "module" });
  const worker = () => {
    if (started) return started;
    const w = spawn();
    w.onmessage = (e: MessageEvent<ToneWorkerReply>) => {
      const entry = waiting.get(e.data.req);
      if (!entry) return;
      waiting.delete(e.data.req);
      if (e.data.type === "failed") entry.reject(new Error(e.data.message));
      else entry.resolve(e.data);
    };
    w.onerror = (e) => fail(new Error(`tone worker failed: ${e.message}`));
    started = w;
    const ports: MessagePort[] = [];
    for (let i = 1; i < toneWorkerCount(navigator.hardwareConcurrency); i++) {
      const helper = spawn();
      const channel = new MessageChannel();
      helper.postMessage({ type: "serve", port: channel.port2 } satisfies ToneWorkerRequest, [channel.port2]);
      helper.onerror = (e) => fail(new Error(`tone helper failed: ${e.message}`));
      helpers.push(helper);
      ports.push(channel.port1);
    }
    if (ports.length > 0) w.postMessage({ type: "helpers", ports } satisfies ToneWorkerRequest, ports);
    return w;
  };
  const ask = (m: ToneWorkerRequest, transfer: Transferable[] = []) =>
    new Promise<ToneWorkerReply>((resolve, reject) => {
      waiting.set((m as { req: number }).req, { resolve, reject });
      worker().postMessage(m, transfer);
    });

  return {
    async load(src) {
      const id = nextId++;
      const quick = quickSide(displayed());
      // The file's bytes go to the worker, which decodes them: a 12 MP decode never holds up the page.
      const blob = await fetch(src).then(
        (res) => (res.ok ? res.blob() : null),
        () => null,
      );
      if (blob) {
        const r = await ask({ type: "open", req: nextReq++, id, blob, quickSide: quick }).catch(() => null);
        if (r?.type === "done" && r.size) {
          if (r.ms) last.keep = r.ms;
          return { id, ...r.size };
        }
      }
      // A file the worker cannot read: decoded by an image element here.
      const img = await loadPicture(src);
      const width = img.naturalWidth;
      const height = img.naturalHeight;
      if (width < 1 || height < 1) throw new Error("picture has no pixels");
      const bitmap = await createImageBitmap(img);
      const r = await ask({ type: "keep", req: nextReq++, id, bitmap, ...previewSize(width, height), quickSide: quick }, [
        bitmap,
      ]);
      if (r.type === "done" && r.ms) last.keep = r.ms;
      return { id, width, height };
    },
    async process(source, adjustments) {
      const r = await ask({ type: "tone", req: nextReq++, id: source.id, adjustments });
      if (r.type !== "done" || !r.blob) throw new Error("tone worker gave no picture");
      if (r.ms) last.tone = r.ms;
      return URL.createObjectURL(r.blob);
    },
    async quick(source, adjustments) {
      const r = await ask({ type: "tone", req: nextReq++, id: source.id, adjustments, quick: true });
      if (r.type !== "done" || !r.bitmap) throw new Error("tone worker gave no picture");
      return r.bitmap;
    },
    release(source) {
      started?.postMessage({ type: "drop", id: source.id } satisfies ToneWorkerRequest);
    },
    async toneBytes(buffer, adjustments) {
      const r = await ask({ type: "bytes", req: nextReq++, buffer, adjustments }, [buffer]);
      if (r.type !== "done" || !r.buffer) throw new Error("tone worker gave no bytes");
      return r.buffer;
    },
    timings: () => ({ keep: [...last.keep], tone: [...last.tone] }),
    terminate() {
      started?.terminate();
      started = null;
      helpers.forEach((h) => h.terminate());
      helpers = [];
      fail(new Error("tone worker stopped"));
    },
  };
}
