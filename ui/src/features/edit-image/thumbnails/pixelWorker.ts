// The edited thumbnails' pixel stage off the page's main thread: tone, then
// the boundary's outside effects, on bytes handed over (not copied).
import { applyTonePreview } from "../tone/applyTone";
import { runPixelJob, type PixelJob, type PixelResult } from "./pixels";

interface Scope {
  onmessage: ((e: MessageEvent<{ id: number; job: PixelJob }>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
}

const scope = self as unknown as Scope;

scope.onmessage = (e) => {
  const { id, job } = e.data;
  try {
    const result: PixelResult = runPixelJob(job, applyTonePreview);
    const transfer: Transferable[] = [result.picture.buffer as ArrayBuffer];
    if (result.outside) transfer.push(result.outside.buffer as ArrayBuffer);
    scope.postMessage({ id, result }, transfer);
  } catch (err) {
    scope.postMessage({ id, error: err instanceof Error ? err.message : String(err) }, []);
  }
};
