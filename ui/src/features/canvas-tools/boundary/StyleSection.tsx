// The boundary's style: stroke, fill, outside darkening and effects. A change
// applies to the shown boundary and becomes the next boundary's style.
import type { BlockMarker } from "../../../domain/photoEdit";
import { ColourRow, SliderRow, SwitchRow, percent } from "../controls";
import { STYLE_LIMITS, styleOf, type BoundaryLookStyle } from "./record";
import { changeStyle } from "./tool";

type Change = (fn: (s: BoundaryLookStyle) => BoundaryLookStyle) => void;

const stroke = (set: Change, patch: Partial<BoundaryLookStyle["stroke"]>) => set((s) => ({ ...s, stroke: { ...s.stroke, ...patch } }));
const fill = (set: Change, patch: Partial<BoundaryLookStyle["fill"]>) => set((s) => ({ ...s, fill: { ...s.fill, ...patch } }));
const outside = (set: Change, patch: Partial<BoundaryLookStyle["outside"]>) => set((s) => ({ ...s, outside: { ...s.outside, ...patch } }));

/** "3 px": the stroke width as the panel shows it. */
const spacedPx = (v: number) => `${v} px`;
const plain = (v: number) => `${v}`;

export function StyleSection(props: { marker: BlockMarker; disabled: boolean }) {
  const s = styleOf(props.marker);
  const d = props.disabled;
  const set: Change = changeStyle;
  const [wLo, wHi] = STYLE_LIMITS.strokeWidth;
  const [fLo, fHi] = STYLE_LIMITS.fillOpacity;
  const [oLo, oHi] = STYLE_LIMITS.outsideOpacity;
  const [bLo, bHi] = STYLE_LIMITS.blurAmount;
  return (
    <section className="bd-section" data-testid="boundary-style">
      <h3 className="panel-heading">Style</h3>
      <SliderRow label="Stroke Width" testId="bd-stroke-width" value={Math.round(s.stroke.width)} min={wLo} max={wHi} format={spacedPx} disabled={d} onChange={(v) => stroke(set, { width: v })} />
      <ColourRow label="Stroke color" testId="bd-stroke-color" value={s.stroke.color} fallback="#ffffff" disabled={d} onChange={(c) => stroke(set, { color: c })} />
      <SliderRow label="Fill Opacity" testId="bd-fill-opacity" value={Math.round(s.fill.opacity * 100)} min={fLo} max={fHi} format={percent} disabled={d} onChange={(v) => fill(set, { opacity: v / 100 })} />
      <ColourRow label="Fill color" testId="bd-fill-color" value={s.fill.color} fallback="#ffffff" disabled={d} onChange={(c) => fill(set, { color: c })} />
      <SliderRow label="Outside Darkening" testId="bd-outside-opacity" value={Math.round(s.outside.opacity * 100)} min={oLo} max={oHi} format={percent} disabled={d} onChange={(v) => outside(set, { opacity: v / 100 })} />
      <div className="ct-row">
        <div className="ct-row-head">
          <span>Outside Effects</span>
        </div>
      </div>
      <SwitchRow label="Blur" testId="bd-effect-blur" checked={s.outside.effectBlur} disabled={d} onChange={(on) => outside(set, { effectBlur: on })} />
      <SwitchRow label="B&W" testId="bd-effect-bw" checked={s.outside.effectBw} disabled={d} onChange={(on) => outside(set, { effectBw: on })} />
      {s.outside.effectBlur && (
        <SliderRow label="Blur Amount" testId="bd-blur-amount" value={Math.round(s.outside.blurAmount)} min={bLo} max={bHi} format={plain} disabled={d} onChange={(v) => outside(set, { blurAmount: v })} />
      )}
    </section>
  );
}
