// The boundary's style: stroke, fill, outside darkening and effects. A change
// applies to the shown boundary and becomes the next boundary's style.
import { Slider } from "radix-ui";
import type { BlockMarker } from "../../../domain/photoEdit";
import { STYLE_LIMITS, clamp, styleOf, type BoundaryLookStyle } from "./record";
import { changeStyle } from "./tool";

const HEX = /^#[0-9a-f]{6}$/i;
/** The colour picker takes "#rrggbb" only. */
const pickerColour = (c: string, fallback: string) => (HEX.test(c) ? c.toLowerCase() : fallback);

function StyleSlider(props: {
  label: string;
  value: number;
  range: readonly [number, number];
  unit: string;
  disabled: boolean;
  testId: string;
  onChange(v: number): void;
}) {
  const [lo, hi] = props.range;
  const v = clamp(Math.round(props.value), lo, hi);
  return (
    <div className="bd-row" data-testid={props.testId}>
      <div className="bd-row-head">
        <span>{props.label}</span>
        <span className="bd-value" data-testid={`${props.testId}-value`}>
          {v}
          {props.unit}
        </span>
      </div>
      <Slider.Root
        className="bd-slider"
        min={lo}
        max={hi}
        step={1}
        value={[v]}
        disabled={props.disabled}
        onValueChange={([x]) => x !== undefined && props.onChange(x)}
        aria-label={props.label}
      >
        <Slider.Track className="bd-track">
          <Slider.Range className="bd-range" />
        </Slider.Track>
        <Slider.Thumb className="bd-thumb" aria-label={props.label} />
      </Slider.Root>
    </div>
  );
}

function ColourRow(props: { label: string; value: string; fallback: string; disabled: boolean; testId: string; onChange(c: string): void }) {
  return (
    <label className="bd-colour-row" data-testid={props.testId}>
      <span>{props.label}</span>
      <input
        type="color"
        className="bd-colour"
        value={pickerColour(props.value, props.fallback)}
        disabled={props.disabled}
        aria-label={props.label}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

function Toggle(props: { label: string; on: boolean; disabled: boolean; testId: string; onChange(on: boolean): void }) {
  return (
    <button
      type="button"
      className={`bd-toggle${props.on ? " is-on" : ""}`}
      aria-pressed={props.on}
      disabled={props.disabled}
      data-testid={props.testId}
      onClick={() => props.onChange(!props.on)}
    >
      {props.label}
    </button>
  );
}

type Change = (fn: (s: BoundaryLookStyle) => BoundaryLookStyle) => void;

const stroke = (set: Change, patch: Partial<BoundaryLookStyle["stroke"]>) => set((s) => ({ ...s, stroke: { ...s.stroke, ...patch } }));
const fill = (set: Change, patch: Partial<BoundaryLookStyle["fill"]>) => set((s) => ({ ...s, fill: { ...s.fill, ...patch } }));
const outside = (set: Change, patch: Partial<BoundaryLookStyle["outside"]>) => set((s) => ({ ...s, outside: { ...s.outside, ...patch } }));

export function StyleSection(props: { marker: BlockMarker; disabled: boolean }) {
  const s = styleOf(props.marker);
  const d = props.disabled;
  const set: Change = changeStyle;
  return (
    <section className="bd-section" data-testid="boundary-style">
      <h3 className="panel-heading">Style</h3>
      <StyleSlider label="Stroke Width" testId="bd-stroke-width" value={s.stroke.width} range={STYLE_LIMITS.strokeWidth} unit=" px" disabled={d} onChange={(v) => stroke(set, { width: v })} />
      <ColourRow label="Stroke color" testId="bd-stroke-color" value={s.stroke.color} fallback="#ffffff" disabled={d} onChange={(c) => stroke(set, { color: c })} />
      <StyleSlider label="Fill Opacity" testId="bd-fill-opacity" value={s.fill.opacity * 100} range={STYLE_LIMITS.fillOpacity} unit="%" disabled={d} onChange={(v) => fill(set, { opacity: v / 100 })} />
      <ColourRow label="Fill color" testId="bd-fill-color" value={s.fill.color} fallback="#ffffff" disabled={d} onChange={(c) => fill(set, { color: c })} />
      <StyleSlider label="Outside Darkening" testId="bd-outside-opacity" value={s.outside.opacity * 100} range={STYLE_LIMITS.outsideOpacity} unit="%" disabled={d} onChange={(v) => outside(set, { opacity: v / 100 })} />
      <div className="bd-row">
        <div className="bd-row-head">
          <span>Outside Effects</span>
        </div>
        <div className="bd-toggles">
          <Toggle label="Blur" testId="bd-effect-blur" on={s.outside.effectBlur} disabled={d} onChange={(on) => outside(set, { effectBlur: on })} />
          <Toggle label="B&W" testId="bd-effect-bw" on={s.outside.effectBw} disabled={d} onChange={(on) => outside(set, { effectBw: on })} />
        </div>
      </div>
      {s.outside.effectBlur && (
        <StyleSlider label="Blur Amount" testId="bd-blur-amount" value={s.outside.blurAmount} range={STYLE_LIMITS.blurAmount} unit="" disabled={d} onChange={(v) => outside(set, { blurAmount: v })} />
      )}
    </section>
  );
}
