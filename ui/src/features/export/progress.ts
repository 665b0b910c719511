// The export's progress line: its percentage and text.
import type { ExportProgress } from "../../domain/assets";

export function progressPercent(p: ExportProgress): number {
  return p.total > 0 ? Math.round((p.done / p.total) * 100) : 0;
}

export function progressComplete(p: ExportProgress): boolean {
  return p.phase === "exporting" && p.done >= p.total;
}

export function progressText(p: ExportProgress): string {
  if (progressComplete(p)) return `Export complete — ${p.total} image${p.total === 1 ? "" : "s"}`;
  return `${p.phase === "preparing" ? "Preparing" : "Exporting"} ${p.done} / ${p.total} images…`;
}
