// The card of a step: its icon and position, the skip button, the texts, a
// notice for own photos that cannot go on, the dots and the step's button.
import { AlertTriangle, Anchor, Download, ListChecks, MapPin, Palette, ScanSearch, Search, X } from "lucide-react";
import type { ComponentType, CSSProperties } from "react";
import type { CardPosition } from "./geometry";
import { cardAction, cardNotice, photoUnposed } from "./progress";
import { CARD_TEXTS, STEPS, stepsFor, type StepId } from "./steps";
import { useWalkthrough, type Walkthrough } from "./walkthrough";
import { useWatched } from "./watched";

const ICONS: Record<StepId, ComponentType<{ size?: number }>> = {
  info: ScanSearch,
  calibrate: Anchor,
  address: MapPin,
  pois: Search,
  select: ListChecks,
  style: Palette,
  export: Download,
};

export function StepCard(props: { step: StepId; position: CardPosition; run: Walkthrough }) {
  const { step, position, run } = props;
  const mode = useWalkthrough((s) => s.mode);
  const w = useWatched();
  const steps = stepsFor(w.flightData);
  const index = steps.indexOf(step);
  const def = STEPS[step];
  const choice = { flightData: w.flightData, sample: mode === "sample", local: w.localSession, unposed: photoUnposed(mode, w) };
  const extra = def.extra(choice);
  const notice = cardNotice(step, mode, w);
  const action = cardAction(step, w);
  const Icon = ICONS[step];
  return (
    <div className="wt-card wt-step" style={position as CSSProperties} role="dialog" aria-label={def.title} data-testid="walkthrough-card" data-step={step}>
      <div className="wt-step-head">
        <span className="wt-step-icon">
          <Icon size={15} />
        </span>
        <span className="wt-step-count">{CARD_TEXTS.stepOf(index + 1, steps.length)}</span>
        <button type="button" className="wt-close" aria-label={CARD_TEXTS.skip} title={CARD_TEXTS.skip} onClick={run.dismiss}>
          <X size={15} />
        </button>
      </div>
      <h2 className="wt-title">{def.title}</h2>
      <p className="wt-text">{def.text(choice)}</p>
      {extra && <p className="wt-extra">{extra}</p>}
      {notice && (
        <div className="wt-notice" role="alert" data-testid="walkthrough-notice">
          <AlertTriangle size={15} />
          <div>
            <p>{notice}</p>
            <button type="button" className="btn btn-primary" onClick={run.switchToSample}>
              {CARD_TEXTS.useSample}
            </button>
          </div>
        </div>
      )}
      <div className="wt-foot">
        <span className="wt-dots" aria-hidden="true">
          {steps.map((s, i) => (
            <span key={s} className={i === index ? "wt-dot wt-dot-on" : i < index ? "wt-dot wt-dot-done" : "wt-dot"} />
          ))}
        </span>
        {action.kind === "button" ? (
          <button type="button" className="btn btn-primary" onClick={run.next} data-testid="walkthrough-next">
            {action.label}
          </button>
        ) : (
          <span className={action.kind === "gate" ? "wt-gate" : "wt-try"} data-testid="walkthrough-hint">
            {action.text}
          </span>
        )}
      </div>
    </div>
  );
}
