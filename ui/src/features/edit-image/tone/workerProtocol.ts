// Messages between the page and the tone worker.
import type { ToneAdjustments } from "../../../domain/photoEdit";

export const TONE_PREVIEW_QUALITY = 0.97;
export const TONE_PREVIEW_MAX_SIDE = 3072;

export type ToneWorkerRequest =
  | { type: "keep"; req: number; id: number; bitmap: ImageBitmap; width: number; height: number }
  | { type: "drop"; id: number }
  | { type: "tone"; req: number; id: number; adjustments: ToneAdjustments }
  | { type: "bytes"; req: number; buffer: ArrayBuffer; adjustments: ToneAdjustments };

export type ToneWorkerReply =
  | { type: "done"; req: number; url?: string; buffer?: ArrayBuffer; ms?: number[] }
  | { type: "failed"; req: number; message: string };

/** The preview size of a picture: the longer side at most `max`, never enlarged. */
export function previewSize(width: number, height: number, max = TONE_PREVIEW_MAX_SIDE): { width: number; height: number } {
  const s = Math.min(1, max / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}
