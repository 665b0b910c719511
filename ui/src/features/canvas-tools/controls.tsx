// Small labelled controls the canvas tools' panels share: a slider with its
// value, a colour swatch and a switch row.
import { Slider, Switch } from "radix-ui";
import { readColour } from "../../domain/styles";
import "./controls.css";

export function SliderRow(props: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  /** The value as shown ("16px", "60%"). */
  format(v: number): string;
  onChange(v: number): void;
  /** Double-click on the slider (e.g. back to 0). */
  onReset?(): void;
  disabled?: boolean;
  /** A range about 0 (e.g. −180..180): a tick at 0 instead of a fill from the left. */
  centred?: boolean;
  testId: string;
}) {
  const v = Math.min(props.max, Math.max(props.min, props.value));
  const zero = ((0 - props.min) / (props.max - props.min)) * 100;
  return (
    <div className="ct-row" data-testid={props.testId}>
      <div className="ct-row-head">
        <span>{props.label}</span>
        <span className="ct-value" data-testid={`${props.testId}-value`}>
          {props.format(v)}
        </span>
      </div>
      <Slider.Root
        className="range ct-slider"
        min={props.min}
        max={props.max}
        step={props.step ?? 1}
        value={[v]}
        disabled={props.disabled}
        onValueChange={([n]) => n !== undefined && n !== v && props.onChange(n)}
        onDoubleClick={props.onReset}
        aria-label={props.label}
      >
        <Slider.Track className="range-track">
          {props.centred ? <span className="range-zero" style={{ left: `${zero}%` }} /> : <Slider.Range className="range-fill" />}
        </Slider.Track>
        <Slider.Thumb className="range-thumb" aria-label={props.label} />
      </Slider.Root>
    </div>
  );
}

export function ColourRow(props: {
  label: string;
  value: string;
  onChange(v: string): void;
  disabled?: boolean;
  testId: string;
  /** What the swatch shows for a value that is no colour ("#000000" unless given). */
  fallback?: string;
}) {
  const colour = readColour(props.value) ?? props.fallback ?? "#000000";
  return (
    <label className="ct-row ct-inline" data-testid={props.testId}>
      <span>{props.label}</span>
      <span className="ct-colour">
        <span className="ct-hex">{colour.toUpperCase()}</span>
        <input
          type="color"
          className="ct-swatch"
          value={colour}
          disabled={props.disabled}
          aria-label={props.label}
          onChange={(e) => props.onChange(e.currentTarget.value)}
        />
      </span>
    </label>
  );
}

export function SwitchRow(props: { label: string; checked: boolean; onChange(v: boolean): void; disabled?: boolean; testId: string }) {
  return (
    <div className="ct-row ct-inline" data-testid={props.testId}>
      <span>{props.label}</span>
      <Switch.Root
        className="switch"
        checked={props.checked}
        disabled={props.disabled}
        onCheckedChange={props.onChange}
        aria-label={props.label}
        data-testid={`${props.testId}-switch`}
      >
        <Switch.Thumb className="switch-thumb" />
      </Switch.Root>
    </div>
  );
}

export const px = (v: number) => `${v}px`;
export const percent = (v: number) => `${Math.round(v)}%`;
export const degrees = (v: number) => `${v}°`;
