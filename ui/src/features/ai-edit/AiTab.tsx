// The tab "AI Edits": one button per transform for the photo on the canvas,
// "Regenerate" beside a done transform, the edited base's switch and the
// tab's message line.
import { Check, Eye, EyeOff, RefreshCw, Sparkles, Trash2 } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { updateEdits, useProject } from "../../state/project";
import { usePhotos } from "../../state/photos";
import { useAiEdits } from "../../state/aiEdits";
import { useSavedEdits } from "../../state/savedEdits";
import type { TabBodyProps } from "../tool-panel";
import { editKey, MAX_CONCURRENT_EDITS, TRANSFORMS, type Transform } from "./records";
import { LIMIT_TEXT } from "./messages";
import { editRunner } from "./session";
import { useAiMessage } from "./tabMessage";
import "./aiEdit.css";

export const SAVED_VERSION_NOTE = "Saved version — click to re-apply";
export const PHOTO_LOADING_NOTE = "The transforms are available once the photo has loaded.";

function runEdit(action: string, regenerate = false) {
  void editRunner()?.runEdit(action, regenerate ? { regenerate: true } : {});
}

function TransformRow(props: { path: string; t: Transform; usable: boolean; loaded: boolean }) {
  const { path, t } = props;
  const key = editKey(path, t.action);
  const phase = useAiEdits((s) => s.inFlight[key]?.phase ?? null);
  const full = useAiEdits((s) => Object.keys(s.inFlight).length >= MAX_CONCURRENT_EDITS);
  const applied = useProject((p) => {
    const b = p.edits[path]?.editedBase;
    return !!b && b.active && b.action === t.action;
  });
  const saved = useProject((p) => !!p.edits[path]?.editVersions?.[t.action]);
  const disabled = (full && phase === null) || !props.usable || !props.loaded;
  const showRegenerate = (applied || saved) && phase === null && !full && props.usable;
  return (
    <div className="ai-row">
      <button
        type="button"
        className={"btn ai-transform" + (applied ? " ai-applied" : "") + (phase ? " ai-busy" : "")}
        data-testid={`ai-${t.action}`}
        data-state={phase ?? (applied ? "applied" : saved ? "saved" : "idle")}
        disabled={disabled}
        aria-busy={phase !== null}
        onClick={() => runEdit(t.action)}
      >
        {phase ? (
          <>
            <span className="spinner ai-spinner" aria-hidden />
            <span className="ai-text">
              <span className="ai-label">{phase === "generate" ? "Generating…" : "Applying…"}</span>
              <span className="ai-sub">{phase === "generate" ? "AI is working (~20s)" : "Compositing full-res"}</span>
            </span>
          </>
        ) : applied ? (
          <>
            <Check size={16} className="ai-check" aria-hidden />
            <span className="ai-text">
              <span className="ai-label">Applied</span>
              <span className="ai-sub">{t.label}</span>
            </span>
          </>
        ) : (
          <>
            <Sparkles size={16} aria-hidden />
            <span className="ai-text">
              <span className="ai-label">{t.label}</span>
              {saved && <span className="ai-sub">{SAVED_VERSION_NOTE}</span>}
            </span>
          </>
        )}
      </button>
      {showRegenerate && (
        <button
          type="button"
          className="btn btn-ghost ai-regenerate"
          data-testid={`ai-regenerate-${t.action}`}
          disabled={!props.loaded}
          onClick={() => runEdit(t.action, true)}
        >
          <RefreshCw size={12} />
          Regenerate
        </button>
      )}
    </div>
  );
}

function EditedBaseRow({ path }: { path: string }) {
  const base = useProject(useShallow((p) => {
    const b = p.edits[path]?.editedBase;
    return b ? { action: b.action, active: b.active } : null;
  }));
  if (!base) return null;
  const toggle = () =>
    updateEdits(path, (s) => (s.editedBase ? { ...s, editedBase: { ...s.editedBase, active: !s.editedBase.active } } : s));
  // The composited file and the saved versions stay: the transform can be re-applied without a new edit.
  const remove = () => updateEdits(path, (s) => ({ ...s, editedBase: null }));
  return (
    <div className="ai-base" data-testid="ai-edited-base">
      <span className={"ai-base-state" + (base.active ? " is-on" : "")} data-testid="ai-base-state">
        {`Edited base ${base.active ? "active" : "off"}`}
      </span>
      <button type="button" className="btn ai-base-toggle" data-testid="ai-base-toggle" onClick={toggle}>
        {base.active ? <EyeOff size={13} /> : <Eye size={13} />}
        {base.active ? "Show original" : "Re-apply edit"}
      </button>
      <button type="button" className="btn btn-ghost" data-testid="ai-base-remove" onClick={remove}>
        <Trash2 size={13} />
        Remove
      </button>
    </div>
  );
}

export function AiTab({ path }: TabBodyProps) {
  const usable = useSavedEdits((s) => path !== null && s.byPath[path] === undefined);
  const loaded = usePhotos((s) => {
    const p = s.photos.find((x) => x.path === path);
    return !!p && (!!p.base64 || !!p.hires_base64);
  });
  const message = useAiMessage((s) => s.text);
  // Why every transform waits: the limit (unless this photo has an edit in flight) or the picture.
  const waitsForSlot = useAiEdits((s) => {
    const all = Object.values(s.inFlight);
    return all.length >= MAX_CONCURRENT_EDITS && !all.some((e) => e.path === path);
  });
  if (path === null) return null;
  const note = !loaded ? PHOTO_LOADING_NOTE : waitsForSlot ? LIMIT_TEXT : null;
  return (
    <div className="ai-tab" data-testid="ai-tab">
      <section className="ai-section">
        <div className="ai-head">
          <h3 className="panel-heading">AI Edits</h3>
          <span className="ai-subtitle">One-click transforms</span>
        </div>
        <div className="ai-list">
          {TRANSFORMS.map((t) => (
            <TransformRow key={t.action} path={path} t={t} usable={usable} loaded={loaded} />
          ))}
        </div>
        {note && (
          <p className="ai-note" data-testid="ai-note">
            {note}
          </p>
        )}
        <EditedBaseRow path={path} />
      </section>
      {message && (
        <p className="ai-message" role="status" data-testid="ai-message">
          {message}
        </p>
      )}
    </div>
  );
}
