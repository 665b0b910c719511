// The batch bar's status line.
import type { AiBatch } from "../../state/aiEdits";
import { actionText } from "./records";

export function batchLine(b: AiBatch): string {
  if (b.cancelled === "folder") return `Batch cancelled — folder changed · ${b.done}/${b.total}`;
  if (b.running) return `Applying ${actionText(b.action)} — ${b.done}/${b.total}`;
  let s = `Batch done: ${b.ok.length} ok`;
  if (b.failed.length > 0) s += ` · ${b.failed.length} not applied`;
  if (b.skipped.length > 0) s += ` · ${b.skipped.length} skipped`;
  return s;
}

export type BatchIcon = "spinner" | "check" | "warning";

export function batchIcon(b: AiBatch): BatchIcon {
  if (b.running) return "spinner";
  // A folder change that cancelled the rest is no failure: the sign follows the failures alone.
  return b.failed.length === 0 ? "check" : "warning";
}
