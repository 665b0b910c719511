// "Reset Image Edits": ask, then empty the photo's state and delete its
// sidecar. Other features add their bookkeeping through `onReset`.
import { fileName } from "../../domain/photoOrder";
import { useProject } from "../../state/project";

export const RESET_TITLE = "Reset Image Edits";
export const RESET_QUESTION = [
  "Reset all edits for this image?",
  "This will remove the anchor, calibration, POIs, boundary, and delete the .velmor file.",
  "This cannot be undone.",
].join("\n\n");

export interface ResetPorts {
  confirm(text: string, opts: { title: string; kind: "warning" }): Promise<boolean>;
  deleteSidecar(imagePath: string): Promise<unknown>;
  log(...a: unknown[]): void;
}

const hooks = new Set<(path: string) => void>();

/** Runs after a photo's edits were reset (sidecar bookkeeping, Auto POI status). */
export function onReset(fn: (path: string) => void): () => void {
  hooks.add(fn);
  return () => void hooks.delete(fn);
}

/** Empties the photo's state, deletes its sidecar and tells the other features. */
export async function resetPhotoEdits(path: string, ports: Pick<ResetPorts, "deleteSidecar" | "log">): Promise<void> {
  useProject.setState((p) => ({ edits: { ...p.edits, [path]: {} } }));
  try {
    await ports.deleteSidecar(path);
    ports.log(`[Sidecar] Reset: ${fileName(path)}.velmor deleted`);
  } catch (e) {
    ports.log("[Sidecar] Delete failed:", e);
  }
  for (const h of hooks) {
    try {
      h(path);
    } catch (e) {
      ports.log("[Sidecar] reset bookkeeping failed:", e);
    }
  }
}

/** The button's flow: the native confirm, then the reset. A cancel changes nothing. */
export async function confirmAndReset(path: string, ports: ResetPorts): Promise<boolean> {
  let ok = false;
  try {
    ok = await ports.confirm(RESET_QUESTION, { title: RESET_TITLE, kind: "warning" });
  } catch (e) {
    ports.log("[Sidecar] Reset confirm failed:", e);
  }
  if (!ok) return false;
  await resetPhotoEdits(path, ports);
  return true;
}
