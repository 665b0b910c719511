// Messages between the page and the tone worker.
import type { ToneAdjustments } from "../../../domain/photoEdit";

export const TONE_PREVIEW_QUALITY = 0.97;
export const TONE_PREVIEW_MAX_SIDE = 3072;
/** The first preview's longer side when the canvas's displayed size is not known. */
export const TONE_QUICK_MAX_SIDE = 1024;
/** The first preview's longer side is rounded up to a multiple of this, within [min, the full preview's]. */
const QUICK_SIDE_STEP = 128;
const QUICK_SIDE_MIN = 256;

export type ToneWorkerRequest =
  | {
      type: "keep";
      req: number;
      id: number;
      bitmap: ImageBitmap;
      width: number;
      height: number;
      /** The first preview's longer side (a smaller copy is kept for it). */
      quickSide: number;
    }
  /** A picture's file: decoded, scaled and kept by the worker (the answer gives its size). */
  | { type: "open"; req: number; id: number; blob: Blob; quickSide: number }
  | { type: "drop"; id: number }
  | { type: "tone"; req: number; id: number; adjustments: ToneAdjustments; quick?: boolean }
  | { type: "bytes"; req: number; buffer: ArrayBuffer; adjustments: ToneAdjustments }
  /** Helpers' ports: the worker hands them bands of rows to tone beside its own. */
  | { type: "helpers"; ports: MessagePort[] }
  /** Makes this worker a helper: "bytes" requests arrive on the port and are answered there. */
  | { type: "serve"; port: MessagePort };

export type ToneWorkerReply =
  | {
      type: "done";
      req: number;
      /** The full preview, a JPEG file. */
      blob?: Blob;
      bitmap?: ImageBitmap;
      buffer?: ArrayBuffer;
      ms?: number[];
      size?: { width: number; height: number };
    }
  | { type: "failed"; req: number; message: string };

/** The preview size of a picture: the longer side at most `max`, never enlarged. */
export function previewSize(width: number, height: number, max = TONE_PREVIEW_MAX_SIDE): { width: number; height: number } {
  const s = Math.min(1, max / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

/** How many workers share one preview's tone: up to four, leaving a core for the page. */
export function toneWorkerCount(hardwareConcurrency: number | undefined): number {
  const cores = hardwareConcurrency && hardwareConcurrency > 0 ? Math.floor(hardwareConcurrency) : 1;
  return Math.max(1, Math.min(4, cores - 1));
}

/** Splits `height` rows into at most `count` bands of near-equal size, top to bottom, none empty. */
export function rowBands(height: number, count: number): Array<{ start: number; end: number }> {
  const n = Math.max(1, Math.min(count, height));
  const bands: Array<{ start: number; end: number }> = [];
  for (let i = 0; i < n; i++) bands.push({ start: Math.floor((height * i) / n), end: Math.floor((height * (i + 1)) / n) });
  return bands;
}

/** The first preview's longer side for a picture shown `displayed` device pixels long (0: unknown). */
export function quickSide(displayed: number): number {
  if (!(displayed > 0)) return TONE_QUICK_MAX_SIDE;
  const side = Math.ceil(displayed / QUICK_SIDE_STEP) * QUICK_SIDE_STEP;
  return Math.min(TONE_PREVIEW_MAX_SIDE, Math.max(QUICK_SIDE_MIN, side));
}
