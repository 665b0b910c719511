// The bar above the filmstrip: a transform for every selected photo while the
// AI tab is open, then the batch's progress and result.
import { AlertTriangle, Check, Sparkles, X } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { fileName } from "../../domain/photoOrder";
import { Hint } from "../../components/Hint";
import { useAiEdits } from "../../state/aiEdits";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { selectionLine, useSavedEdits } from "../../state/savedEdits";
import { clickArmed, useBatchArming } from "./batchArming";
import { batchIcon, batchLine } from "./batchText";
import { TRANSFORMS } from "./records";
import { editRunner } from "./session";

export const CANCEL_QUEUED_HINT = "Finishes the photos in flight, skips the queued ones";
export const CONFIRM_TEXT = "Click again to start";

/** The selection in the order of the photo list. */
function inListOrder(selected: readonly string[]): string[] {
  const chosen = new Set(selected);
  return usePhotos.getState().photos.map((p) => p.path).filter((p) => chosen.has(p));
}

function BatchProgress() {
  const batch = useAiEdits((s) => s.batch)!;
  const icon = batchIcon(batch);
  return (
    <div className="ai-bar" data-testid="ai-batch-bar" data-state={batch.running ? "running" : "done"}>
      <span className={`ai-bar-icon is-${icon}`} aria-hidden>
        {icon === "spinner" ? <span className="spinner ai-spinner" /> : icon === "check" ? <Check size={14} /> : <AlertTriangle size={14} />}
      </span>
      <span className="ai-bar-text" data-testid="ai-batch-line">
        {batchLine(batch)}
      </span>
      {batch.running ? (
        <Hint text={CANCEL_QUEUED_HINT}>
          <button type="button" className="btn ai-bar-btn" data-testid="ai-batch-cancel" onClick={() => editRunner()?.cancelBatch()}>
            Cancel queued
          </button>
        </Hint>
      ) : (
        <button type="button" className="btn btn-ghost ai-bar-btn" data-testid="ai-batch-dismiss" onClick={() => editRunner()?.dismissBatch()}>
          <X size={13} />
          Dismiss
        </button>
      )}
    </div>
  );
}

function BatchChooser({ selected }: { selected: readonly string[] }) {
  const line = useSavedEdits((s) => selectionLine(s, selected, fileName));
  const armed = useBatchArming((s) => s.action);
  return (
    <div className="ai-bar" data-testid="ai-batch-bar" data-state="idle">
      <span className="ai-bar-text">{`Apply to ${selected.length} selected:`}</span>
      {line ? (
        <span className="ai-bar-note" data-testid="ai-batch-note">
          {line}
        </span>
      ) : (
        <span className="ai-bar-actions">
          {TRANSFORMS.map((t) => (
            <button
              key={t.action}
              type="button"
              className={"btn ai-bar-btn" + (armed === t.action ? " is-armed" : "")}
              data-testid={`ai-batch-${t.action}`}
              aria-pressed={armed === t.action}
              onClick={() => {
                if (clickArmed(t.action)) void editRunner()?.runEditBatch(t.action, inListOrder(selected));
              }}
            >
              {armed === t.action ? <AlertTriangle size={13} /> : <Sparkles size={13} />}
              {armed === t.action ? `${t.label}: ${CONFIRM_TEXT}` : t.label}
            </button>
          ))}
        </span>
      )}
    </div>
  );
}

export function AiBatchBar() {
  const hasBatch = useAiEdits((s) => s.batch !== null);
  const aiTab = useProject((p) => p.activeTab === "ai");
  const selected = useProject(useShallow((p) => p.selected));
  if (hasBatch) return <BatchProgress />;
  if (!aiTab || selected.length < 2) return null;
  return <BatchChooser selected={selected} />;
}
