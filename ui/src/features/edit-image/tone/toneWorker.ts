// The tone preview's pixel work, off the page's main thread: a source picture
// arrives once as a bitmap and is kept scaled to the preview size (and to the
// canvas's displayed size for the first preview); each request copies those
// pixels and applies the tone. The full preview is encoded as a JPEG file
// (handed over as a Blob: a data URL of it would be parsed again on the
// page's main thread); the first one goes back as a bitmap, with nothing to
// encode or decode.
/// <reference lib="webworker" />
import type { ToneAdjustments } from "../../../domain/photoEdit";
import { applyTonePreview } from "./applyTone";
import {
  previewSize,
  rowBands,
  TONE_PREVIEW_QUALITY,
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
const SPLIT_MIN_PIXELS = 1 << 18;
/** Toned copies handed back after use, by length: one 3072-px copy is 28 MB. */
const spare = new Map<number, Uint8ClampedArray<ArrayBuffer>>();

function scratch(length: number): Uint8ClampedArray<ArrayBuffer> {
  const have = spare.get(length);
  if (!have) return new Uint8ClampedArray(length);
  spare.delete(length);
  return have;
}

/** Bands' buffers come back from the helpers and serve the next preview (a few of them are kept). */
let bandBuffers: Uint8ClampedArray<ArrayBuffer>[] = [];

function bandBuffer(length: number): Uint8ClampedArray<ArrayBuffer> {
  const i = bandBuffers.findIndex((b) => b.length === length);
  if (i < 0) {
    if (bandBuffers.length > 8) bandBuffers = bandBuffers.slice(-8);
    return new Uint8ClampedArray(length);
  }
  return bandBuffers.splice(i, 1)[0]!;
}

/** A toned copy whose pixels have been copied out (encoded or made a bitmap). */
function giveBack(pixels: Uint8ClampedArray<ArrayBuffer>) {
  // One of each size: the full preview's and the first preview's.
  if (spare.size > 2) spare.clear();
  spare.set(pixels.length, pixels);
}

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
  const pixels = scratch(from.length);
  if (helpers.length === 0 || width * height < SPLIT_MIN_PIXELS) {
    pixels.set(from);
    applyTonePreview(pixels, adjustments);
    return pixels;
  }
  const bands = rowBands(height, helpers.length + 1);
  const rowBytes = width * 4;
  // The helpers' bands go out first; this worker tones the last band meanwhile.
  const pending = bands.slice(0, -1).map((band, i) => {
    const offset = band.start * rowBytes;
    const end = band.end * rowBytes;
    const copy = bandBuffer(end - offset);
    copy.set(from.subarray(offset, end));
    return helperTone(helpers[i]!, copy.buffer, adjustments).then((b) => {
      const back = new Uint8ClampedArray(b);
      pixels.set(back, offset);
      bandBuffers.push(back);
    });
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

// The encoder's canvas is kept for the next preview of the same size: a new
// 3072-px canvas per preview leaves tens of megabytes each to the collector.
let encoder: OffscreenCanvasRenderingContext2D | null = null;

function encoderOf(width: number, height: number): OffscreenCanvasRenderingContext2D {
  if (!encoder || encoder.canvas.width !== width || encoder.canvas.height !== height) encoder = context(width, height);
  return encoder;
}

function scaled(bitmap: ImageBitmap, width: number, height: number): Kept {
  const ctx = context(width, height);
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(bitmap, 0, 0, width, height);
  return { pixels: ctx.getImageData(0, 0, width, height).data, width, height };
}

function keep(id: number, bitmap: ImageBitmap, width: number, height: number, quickSide: number) {
  try {
    // The first preview's copy first: it is what the first change waits for.
    const q = previewSize(width, height, quickSide);
    if (q.width < width) keptQuick.set(id, scaled(bitmap, q.width, q.height));
    kept.set(id, scaled(bitmap, width, height));
  } finally {
    bitmap.close();
  }
}

/** The full preview: the toned copy encoded as a JPEG. */
async function tone(id: number, adjustments: ToneAdjustments): Promise<{ blob: Blob; ms: number[] }> {
  const source = kept.get(id);
  if (!source) throw new Error("source picture not loaded");
  const t0 = performance.now();
  const pixels = await tonedCopy(source, adjustments);
  const t1 = performance.now();
  const ctx = encoderOf(source.width, source.height);
  ctx.putImageData(new ImageData(pixels, source.width, source.height), 0, 0);
  giveBack(pixels);
  const blob = await ctx.canvas.convertToBlob({ type: "image/jpeg", quality: TONE_PREVIEW_QUALITY });
  return { blob, ms: [t1 - t0, performance.now() - t1] };
}

/** The first preview: the display-size copy toned, as a bitmap. */
async function toneQuick(id: number, adjustments: ToneAdjustments): Promise<{ bitmap: ImageBitmap; ms: number[] }> {
  const source = keptQuick.get(id) || kept.get(id);
  if (!source) throw new Error("source picture not loaded");
  const t0 = performance.now();
  const pixels = await tonedCopy(source, adjustments);
  const t1 = performance.now();
  const bitmap = await createImageBitmap(new ImageData(pixels, source.width, source.height));
  giveBack(pixels);
  return { bitmap, ms: [t1 - t0, performance.now() - t1] };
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
          keep(m.id, m.bitmap, m.width, m.height, m.quickSide);
          reply({ type: "done", req: m.req, ms: [performance.now() - t0] });
        }
        break;
      case "open": {
        const t0 = performance.now();
        // Decoded here, off the page's main thread, turned upright as the page shows it.
        const bitmap = await createImageBitmap(m.blob, { imageOrientation: "from-image" });
        const size = { width: bitmap.width, height: bitmap.height };
        if (size.width < 1 || size.height < 1) {
          bitmap.close();
          throw new Error("picture has no pixels");
        }
        const t1 = performance.now();
        const p = previewSize(size.width, size.height);
        keep(m.id, bitmap, p.width, p.height, m.quickSide);
        reply({ type: "done", req: m.req, size, ms: [t1 - t0, performance.now() - t1] });
        break;
      }
      case "drop":
        kept.delete(m.id);
        keptQuick.delete(m.id);
        break;
      case "tone":
        if (m.quick) {
          const r = await toneQuick(m.id, m.adjustments);
          reply({ type: "done", req: m.req, ...r }, [r.bitmap]);
        } else {
          reply({ type: "done", req: m.req, ...(await tone(m.id, m.adjustments)) });
        }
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
