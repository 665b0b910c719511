// One tone or colour slider: its label (marked while not 0, double-click
// resets), a track filled from 0 with a tick at 0, and its value (double-click
// to type one). The thumb follows the pointer from local state; while it is
// dragged the photo's value is written at most every 100 ms (and at once when
// it is let go), so the thumb keeps moving while the canvas and the preview
// catch up.
import { Slider } from "radix-ui";
import { memo, useEffect, useRef, useState } from "react";
import { Hint } from "../../components/Hint";
import { clampToSlider, formatAdjustment, parseTyped, type SliderDef } from "./adjustments";

export const RESET_HINT = "Double-click to reset";
export const TYPE_HINT = "Double-click to type value";

interface Props {
  def: SliderDef;
  value: number;
  onChange(v: number): void;
  disabled?: boolean;
}

/** Writes during a drag, this far apart at most. */
export const DRAG_WRITE_MS = 100;

/** Throttles calls to one per `ms` (the last value wins); `flush` runs a pending one now. */
function useThrottled(fn: (v: number) => void, ms: number) {
  const pending = useRef<{ v: number; id: number } | null>(null);
  const latest = useRef(fn);
  latest.current = fn;
  useEffect(() => () => void (pending.current && window.clearTimeout(pending.current.id)), []);
  const push = (v: number) => {
    if (pending.current) {
      pending.current.v = v;
      return;
    }
    const id = window.setTimeout(() => {
      const p = pending.current;
      pending.current = null;
      if (p) latest.current(p.v);
    }, ms);
    pending.current = { v, id };
  };
  const flush = (v: number) => {
    if (pending.current) window.clearTimeout(pending.current.id);
    pending.current = null;
    latest.current(v);
  };
  return { push, flush };
}

function ValueField(props: { def: SliderDef; value: number; onDone(v: number | null): void }) {
  const [text, setText] = useState(() => formatAdjustment({ step: props.def.step }, props.value));
  const done = useRef(false);
  const finish = (v: number | null) => {
    if (done.current) return;
    done.current = true;
    props.onDone(v);
  };
  return (
    <input
      className="adj-field"
      data-testid={`adj-${props.def.key}-field`}
      aria-label={props.def.label}
      autoFocus
      value={text}
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => finish(parseTyped(props.def, text))}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          finish(parseTyped(props.def, text));
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
    />
  );
}

/** Re-renders only when its value changes (the handler is read from the latest props). */
export const AdjustmentSlider = memo(AdjustmentSliderView, (a, b) => a.def === b.def && a.value === b.value && a.disabled === b.disabled);

function AdjustmentSliderView({ def, value, onChange, disabled }: Props) {
  const [draft, setDraft] = useState<number | null>(null);
  const [typing, setTyping] = useState(false);
  const write = useThrottled(onChange, DRAG_WRITE_MS);
  const shown = draft ?? value;
  const span = def.max - def.min;
  const pct = (v: number) => ((v - def.min) / span) * 100;
  const from = Math.min(pct(0), pct(shown));
  const to = Math.max(pct(0), pct(shown));
  const set = (v: number) => {
    const c = clampToSlider(def, v);
    if (c !== value) write.flush(c);
  };
  return (
    <div className={`adj-row${shown !== 0 ? " adj-changed" : ""}`} data-testid={`adj-${def.key}`} data-value={shown}>
      <div className="adj-head">
        <Hint text={RESET_HINT} side="top">
          <span className="adj-label" data-testid={`adj-${def.key}-label`} onDoubleClick={() => !disabled && set(0)}>
            {def.label}
            {shown !== 0 && <span className="adj-dot" aria-hidden />}
          </span>
        </Hint>
        {typing ? (
          <ValueField
            def={def}
            value={shown}
            onDone={(v) => {
              setTyping(false);
              if (v !== null) set(v);
            }}
          />
        ) : (
          <Hint text={TYPE_HINT} side="top">
            <span className="adj-value" data-testid={`adj-${def.key}-value`} onDoubleClick={() => !disabled && setTyping(true)}>
              {formatAdjustment(def, shown)}
            </span>
          </Hint>
        )}
      </div>
      <Slider.Root
        className="range adj-slider"
        min={def.min}
        max={def.max}
        step={def.step}
        value={[shown]}
        disabled={disabled}
        aria-label={def.label}
        onValueChange={([v]) => {
          if (v === undefined) return;
          setDraft(v);
          write.push(clampToSlider(def, v));
        }}
        onValueCommit={([v]) => {
          if (v !== undefined) write.flush(clampToSlider(def, v));
          setDraft(null);
        }}
      >
        <Slider.Track className="range-track adj-track">
          <span className="range-fill" style={{ left: `${from}%`, width: `${to - from}%` }} />
          <span className="range-zero" style={{ left: `${pct(0)}%` }} />
        </Slider.Track>
        <Slider.Thumb className="range-thumb" aria-label={def.label} data-testid={`adj-${def.key}-thumb`} />
      </Slider.Root>
    </div>
  );
}
