// The edited thumbnails' pixel work off the page's main thread: a picture's
// file decoded and cut down to a raster, then tone and the boundary's outside
// effects on bytes handed over (not copied).
import { applyTonePreview } from "../tone/applyTone";
import { runPixelJob, type PixelJob, type PixelResult } from "./pixels";

export type PixelRequest =
  | { id: number; job: PixelJob }
  /** Decodes a picture's file (turned upright as the page shows it) and keeps it under `id`; answers its size. */
  | { id: number; open: Blob }
  /** The kept picture `picture` drawn at w × h with high-quality smoothing, as a bitmap. */
  | { id: number; scale: { picture: number; w: number; h: number } }
  | { drop: number };

export type PixelReply = {
  id: number;
  result?: PixelResult;
  size?: { width: number; height: number };
  bitmap?: ImageBitmap;
  error?: string;
};

interface Scope {
  onmessage: ((e: MessageEvent<PixelRequest>) => void) | null;
  postMessage(message: PixelReply, transfer: Transferable[]): void;
}

const scope = self as unknown as Scope;
const pictures = new Map<number, ImageBitmap>();

async function answer(m: Exclude<PixelRequest, { drop: number }>): Promise<[PixelReply, Transferable[]]> {
  if ("job" in m) {
    const result: PixelResult = runPixelJob(m.job, applyTonePreview);
    const transfer: Transferable[] = [result.picture.buffer as ArrayBuffer];
    if (result.outside) transfer.push(result.outside.buffer as ArrayBuffer);
    return [{ id: m.id, result }, transfer];
  }
  if ("open" in m) {
    const bitmap = await createImageBitmap(m.open, { imageOrientation: "from-image" });
    pictures.set(m.id, bitmap);
    return [{ id: m.id, size: { width: bitmap.width, height: bitmap.height } }, []];
  }
  const { picture, w, h } = m.scale;
  const source = pictures.get(picture);
  if (!source) throw new Error("picture not kept");
  const ctx = new OffscreenCanvas(w, h).getContext("2d");
  if (!ctx) throw new Error("no 2d context");
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(source, 0, 0, w, h);
  const bitmap = ctx.canvas.transferToImageBitmap();
  return [{ id: m.id, bitmap }, [bitmap]];
}

scope.onmessage = (e) => {
  const m = e.data;
  if ("drop" in m) {
    pictures.get(m.drop)?.close();
    pictures.delete(m.drop);
    return;
  }
  answer(m).then(
    ([reply, transfer]) => scope.postMessage(reply, transfer),
    (err: unknown) => scope.postMessage({ id: m.id, error: err instanceof Error ? err.message : String(err) }, []),
  );
};
