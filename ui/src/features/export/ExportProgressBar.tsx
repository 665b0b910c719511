// The progress line under the top bar while an export runs and for a moment after.
import { CircleCheck } from "lucide-react";
import { useExportProgress } from "../../state/stores";
import { progressComplete, progressPercent, progressText } from "./progress";

export function ExportProgressBar() {
  const p = useExportProgress((s) => s.progress);
  if (!p) return null;
  const pct = progressPercent(p);
  const done = progressComplete(p);
  return (
    <div className={`export-progress${done ? " is-complete" : ""}`} data-testid="export-progress" data-phase={p.phase}>
      <div className="export-progress-line">
        {done && <CircleCheck size={14} className="export-progress-check" />}
        <span className="export-progress-text" data-testid="export-progress-text">
          {progressText(p)}
        </span>
        <span className="spacer" />
        <span className="export-progress-percent" data-testid="export-progress-percent">
          {pct}%
        </span>
      </div>
      <div className="export-progress-track">
        <div className="export-progress-fill" style={{ width: `${pct}%` }} />
      </div>
    </div>
  );
}
