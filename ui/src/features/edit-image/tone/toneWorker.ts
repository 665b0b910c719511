// The tone preview's pixel work, off the page's main thread: a source picture
// arrives once as a bitmap and is kept scaled to the preview size; each
// request copies those pixels, applies the tone and encodes a JPEG data URL.
/// <reference lib="webworker" />
import type { ToneAdjustments } from "../../../domain/photoEdit";
import { applyTonePreview } from "./applyTone";
import { TONE_PREVIEW_QUALITY, type ToneWorkerReply, type ToneWorkerRequest } from "./workerProtocol";

interface Kept {
  pixels: Uint8ClampedArray;
  width: number;
  height: number;
}

const scope = self as unknown as DedicatedWorkerGlobalScope;
const kept = new Map<number, Kept>();

function context(width: number, height: number): OffscreenCanvasRenderingContext2D {
  const ctx = new OffscreenCanvas(width, height).getContext("2d");
  if (!ctx) throw new Error("no 2d context");
  return ctx;
}

function keep(id: number, bitmap: ImageBitmap, width: number, height: number) {
  try {
    const ctx = context(width, height);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    ctx.drawImage(bitmap, 0, 0, width, height);
    kept.set(id, { pixels: ctx.getImageData(0, 0, width, height).data, width, height });
  } finally {
    bitmap.close();
  }
}

async function tone(id: number, adjustments: ToneAdjustments): Promise<{ url: string; ms: number[] }> {
  const source = kept.get(id);
  if (!source) throw new Error("source picture not loaded");
  const t0 = performance.now();
  const pixels = source.pixels.slice();
  applyTonePreview(pixels, adjustments);
  const t1 = performance.now();
  const ctx = context(source.width, source.height);
  ctx.putImageData(new ImageData(pixels, source.width, source.height), 0, 0);
  const blob = await ctx.canvas.convertToBlob({ type: "image/jpeg", quality: TONE_PREVIEW_QUALITY });
  const t2 = performance.now();
  const url = new FileReaderSync().readAsDataURL(blob);
  return { url, ms: [t1 - t0, t2 - t1, performance.now() - t2] };
}

/** Tones bytes sent over (and handed back) without a picture. */
function toneBytes(buffer: ArrayBuffer, adjustments: ToneAdjustments): ArrayBuffer {
  applyTonePreview(new Uint8ClampedArray(buffer), adjustments);
  return buffer;
}

scope.onmessage = async (e: MessageEvent<ToneWorkerRequest>) => {
  const m = e.data;
  const reply = (r: ToneWorkerReply, transfer: Transferable[] = []) => scope.postMessage(r, transfer);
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
        break;
      case "tone":
        reply({ type: "done", req: m.req, ...(await tone(m.id, m.adjustments)) });
        break;
      case "bytes": {
        const buffer = toneBytes(m.buffer, m.adjustments);
        reply({ type: "done", req: m.req, buffer }, [buffer]);
        break;
      }
    }
  } catch (err) {
    if ("req" in m) reply({ type: "failed", req: m.req, message: err instanceof Error ? err.message : String(err) });
  }
};
