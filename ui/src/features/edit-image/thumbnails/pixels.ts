// The per-pixel steps of an edited thumbnail on RGBA bytes: the outside
// blur and black-and-white of a boundary, and the order the tone and the
// effects run in. Pure, so it runs in the worker or in the page alike.
import type { ToneAdjustments } from "../../../domain/photoEdit";

/** Below this sigma the blur changes nothing worth drawing and is skipped. */
export const MIN_BLUR_SIGMA = 0.1;

function gaussianKernel(sigma: number): Float64Array {
  const radius = Math.ceil(3 * sigma);
  const k = new Float64Array(2 * radius + 1);
  let sum = 0;
  for (let i = -radius; i <= radius; i++) sum += k[i + radius] = Math.exp(-(i * i) / (2 * sigma * sigma));
  for (let i = 0; i < k.length; i++) k[i]! /= sum;
  return k;
}

/**
 * A separable Gaussian blur of the colour channels in place (alpha kept),
 * edges clamped; nothing below `MIN_BLUR_SIGMA`.
 */
export function gaussianBlur(data: Uint8ClampedArray, w: number, h: number, sigma: number): void {
  if (!(sigma >= MIN_BLUR_SIGMA) || w < 1 || h < 1) return;
  const k = gaussianKernel(sigma);
  const r = (k.length - 1) / 2;
  const tmp = new Float32Array(w * h * 3);
  for (let y = 0; y < h; y++) {
    const row = y * w;
    for (let x = 0; x < w; x++) {
      let sr = 0, sg = 0, sb = 0;
      for (let i = -r; i <= r; i++) {
        const xx = x + i < 0 ? 0 : x + i >= w ? w - 1 : x + i;
        const p = (row + xx) * 4;
        const f = k[i + r]!;
        sr += data[p]! * f;
        sg += data[p + 1]! * f;
        sb += data[p + 2]! * f;
      }
      const t = (row + x) * 3;
      tmp[t] = sr;
      tmp[t + 1] = sg;
      tmp[t + 2] = sb;
    }
  }
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      let sr = 0, sg = 0, sb = 0;
      for (let i = -r; i <= r; i++) {
        const yy = y + i < 0 ? 0 : y + i >= h ? h - 1 : y + i;
        const t = (yy * w + x) * 3;
        const f = k[i + r]!;
        sr += tmp[t]! * f;
        sg += tmp[t + 1]! * f;
        sb += tmp[t + 2]! * f;
      }
      const p = (y * w + x) * 4;
      data[p] = Math.round(sr);
      data[p + 1] = Math.round(sg);
      data[p + 2] = Math.round(sb);
    }
  }
}

/** Each pixel's grey: min(255, round(0.2126 r + 0.7152 g + 0.0722 b)); alpha kept. */
export function blackAndWhite(data: Uint8ClampedArray): void {
  for (let p = 0; p < data.length; p += 4) {
    const v = Math.min(255, Math.round(0.2126 * data[p]! + 0.7152 * data[p + 1]! + 0.0722 * data[p + 2]!));
    data[p] = data[p + 1] = data[p + 2] = v;
  }
}

/** What one thumbnail asks of the pixel stage. */
export interface PixelJob {
  width: number;
  height: number;
  /** The picture drawn on black. */
  picture: Uint8ClampedArray;
  tone: ToneAdjustments | null;
  /** The outside effects (null: none): the processed copy comes back as `outside`. */
  effects: { blurSigma: number; bw: boolean } | null;
}

export interface PixelResult {
  picture: Uint8ClampedArray;
  outside: Uint8ClampedArray | null;
}

export type ToneFn = (data: Uint8ClampedArray, adjustments: ToneAdjustments) => void;

/** Tone on the picture, then (when asked) a copy with blur, then black-and-white. */
export function runPixelJob(job: PixelJob, tone: ToneFn): PixelResult {
  if (job.tone) tone(job.picture, job.tone);
  if (!job.effects) return { picture: job.picture, outside: null };
  const outside = new Uint8ClampedArray(job.picture);
  gaussianBlur(outside, job.width, job.height, job.effects.blurSigma);
  if (job.effects.bw) blackAndWhite(outside);
  return { picture: job.picture, outside };
}
