// The tone preview's pixel work, off the page's main thread: a source picture
// arrives once as a bitmap and is kept scaled to the preview size; each
// request copies those pixels, applies the tone and encodes a JPEG data URL.
/// <reference lib="webworker" />
import type { ToneAdjustments } from "../../../domain/photoEdit";
import { applyTonePreview } from "./applyTone";
import {
  previewSize,
  rowBands,
  TONE_PREVIEW_QUALITY,
  TONE_QUICK_MAX_SIDE,
  TONE_QUICK_QUALITY,
  type ToneWorkerReply,
  type ToneWorkerRequest,
} from "./workerProtocol";

interface Kept {
  pixels: Uint8ClampedArray<ArrayBuffer>;
  width: number;
  height: number;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;
const kept = new Map<number, Kept>();
/** The same pictures at the first preview's size. */
const keptQuick = new Map<number, Kept>();
/** Other workers that tone bands of rows for this one (none when this one is a helper). */
let helpers: MessagePort[] = [];
const helperWaiting = new Map<number, { resolve(b: ArrayBuffer): void; reject(e: Error): void }>();
let nextHelperReq = 1;
/** Below this many pixels, handing bands out costs more than it saves. */
const SPLIT_MIN_PIXELS = 1 << 20;

function helperTone(port: MessagePort, buffer: ArrayBuffer, adjustments: ToneAdjustments): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const req = nextHelperReq++;
    helperWaiting.set(req, { resolve, reject });
    port.postMessage({ type: "bytes", req, buffer, adjustments } satisfies ToneWorkerRequest, [buffer]);
  });
}

function listenToHelper(port: MessagePort) {
  port.onmessage = (e: MessageEvent<ToneWorkerReply>) => {
    const entry = helperWaiting.get(e.data.req);
    if (!entry) return;
    helperWaiting.delete(e.data.req);
    if (e.data.type === "done" && e.data.buffer) entry.resolve(e.data.buffer);
    else entry.reject(new Error(e.data.type === "failed" ? e.data.message : "tone helper gave no bytes"));
  };
}

/** A copy of the kept pixels with the tone applied, bands of rows toned by the helpers at the same time. */
async function tonedCopy(source: Kept, adjustments: ToneAdjustments): Promise<Uint8ClampedArray<ArrayBuffer>> {
  const { pixels: from, width, height } = source;
  if (helpers.length === 0 || width * height < SPLIT_MIN_PIXELS) {
    const pixels = from.slice();
    applyTonePreview(pixels, adjustments);
    return pixels;
  }
  const bands = rowBands(height, helpers.length + 1);
  const rowBytes = width * 4;
  const pixels = new Uint8ClampedArray(from.length);
  // The helpers' bands go out first; this worker tones the last band meanwhile.
  const pending = bands.slice(0, -1).map((band, i) => {
    const offset = band.start * rowBytes;
    const buffer = from.slice(offset, band.end * rowBytes).buffer;
    return helperTone(helpers[i]!, buffer, adjustments).then((b) => pixels.set(new Uint8ClampedArray(b), offset));
  });
  const own = bands[bands.length - 1]!;
  const mine = pixels.subarray(own.start * rowBytes, own.end * rowBytes);
  mine.set(from.subarray(own.start * rowBytes, own.end * rowBytes));
  applyTonePreview(mine, adjustments);
  await Promise.all(pending);
  return pixels;
}

function context(width: number, height: number): OffscreenCanvasRenderingContext2D {
  const ctx = new OffscreenCanvas(width, height).getContext("2d");
  if (!ctx) throw new Error("no 2d context");
  return ctx;
}

function scaled(bitmap: ImageBitmap, width: number, height: number): Kept {
  const ctx = context(width, height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(bitmap, 0, 0, width, height);
  return { pixels: ctx.getImageData(0, 0, width, height).data, width, height };
}

function keep(id: number, bitmap: ImageBitmap, width: number, height: number) {
  try {
    kept.set(id, scaled(bitmap, width, height));
    const q = previewSize(width, height, TONE_QUICK_MAX_SIDE);
    if (q.width < width) keptQuick.set(id, scaled(bitmap, q.width, q.height));
  } finally {
    bitmap.close();
  }
}

async function tone(id: number, adjustments: ToneAdjustments, quick = false): Promise<{ url: string; ms: number[] }> {
  const source = (quick && keptQuick.get(id)) || kept.get(id);
  if (!source) throw new Error("source picture not loaded");
  const t0 = performance.now();
  const pixels = await tonedCopy(source, adjustments);
  const t1 = performance.now();
  const ctx = context(source.width, source.height);
  ctx.putImageData(new ImageData(pixels, source.width, source.height), 0, 0);
  const quality = quick ? TONE_QUICK_QUALITY : TONE_PREVIEW_QUALITY;
  const blob = await ctx.canvas.convertToBlob({ type: "image/jpeg", quality });
  const t2 = performance.now();
  const url = new FileReaderSync().readAsDataURL(blob);
  return { url, ms: [t1 - t0, t2 - t1, performance.now() - t2] };
}

/** Tones bytes sent over (and handed back) without a picture. */
function toneBytes(buffer: ArrayBuffer, adjustments: ToneAdjustments): ArrayBuffer {
  applyTonePreview(new Uint8ClampedArray(buffer), adjustments);
  return buffer;
}

async function handle(m: ToneWorkerRequest, reply: (r: ToneWorkerReply, transfer?: Transferable[]) => void) {
  try {
    switch (m.type) {
      case "keep":
        {
          const t0 = performance.now();
          keep(m.id, m.bitmap, m.width, m.height);
          reply({ type: "done", req: m.req, ms: [performance.now() - t0] });
        }
        break;
      case "drop":
        kept.delete(m.id);
        keptQuick.delete(m.id);
        break;
      case "tone":
        reply({ type: "done", req: m.req, ...(await tone(m.id, m.adjustments, m.quick === true)) });
        break;
      case "bytes": {
        const buffer = toneBytes(m.buffer, m.adjustments);
        reply({ type: "done", req: m.req, buffer }, [buffer]);
        break;
      }
      case "helpers":
        helpers = m.ports;
        helpers.forEach(listenToHelper);
        break;
      case "serve":
        m.port.onmessage = (e: MessageEvent<ToneWorkerRequest>) =>
          void handle(e.data, (r, transfer = []) => m.port.postMessage(r, transfer));
        break;
    }
  } catch (err) {
    if ("req" in m) reply({ type: "failed", req: m.req, message: err instanceof Error ? err.message : String(err) });
  }
}

scope.onmessage = (e: MessageEvent<ToneWorkerRequest>) =>
  void handle(e.data, (r, transfer = []) => scope.postMessage(r, transfer));
