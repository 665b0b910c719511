// The AI edit workflow's records: the four transforms, the edit key, the
// name a received result is stored under, what counts as a result body, the
// batch state and the outcomes.
import { fileName } from "../../domain/photoOrder";

export type EditAction = "enhance" | "perfect_sky" | "golden_hour" | "day_to_dusk";

export interface Transform {
  action: EditAction;
  label: string;
}

export const TRANSFORMS: readonly Transform[] = [
  { action: "enhance", label: "Enhance" },
  { action: "perfect_sky", label: "Blue Sky" },
  { action: "golden_hour", label: "Golden Hour" },
  { action: "day_to_dusk", label: "Day to Dusk" },
];

export function transformLabel(action: string): string {
  return TRANSFORMS.find((t) => t.action === action)?.label ?? action;
}

/** The action as the batch bar writes it ("golden hour"). */
export function actionText(action: string): string {
  return action.replace(/_/g, " ");
}

/** At most this many edits run at once, single edits and batches together. */
export const MAX_CONCURRENT_EDITS = 3;

export { aiEditKey as editKey } from "../../state/aiEdits";

export type { AiInFlight as InFlightEdit, AiBatch as BatchState } from "../../state/aiEdits";

export type EditOutcome = "ok" | "noop" | "failed" | "busy" | "skipped";


/**
 * DJB2 over the path's UTF-16 code units, kept as signed 32-bit at every
 * step and read unsigned: the same digits on every platform, whatever the
 * path's characters.
 */
export function pathHash(path: string): string {
  let h = 5381;
  for (let i = 0; i < path.length; i++) h = (Math.imul(h, 33) + path.charCodeAt(i)) | 0;
  return (h >>> 0).toString(16).padStart(8, "0");
}

/** The name a received result of the photo is stored under (with the action). */
export function resultStem(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return `${dot < 0 ? name : name.slice(0, dot)}-${pathHash(path)}`;
}

const MIN_RESULT_BYTES = 50_000;

/** A received edit is a JPEG of real size; anything else is an error page or a cut-off download. */
export function isValidResultBody(bytes: Uint8Array): boolean {
  return bytes.length > MIN_RESULT_BYTES && bytes[0] === 0xff && bytes[1] === 0xd8;
}

/** The folder that holds the photo (its last path element). */
export function folderNameOf(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i <= 0 ? "" : fileName(path.slice(0, i));
}
