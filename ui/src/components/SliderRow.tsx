// A labelled slider with its value shown at the right of the label: the row
// the tool panels use for every numeric setting.
import { Slider } from "radix-ui";
import "./SliderRow.css";

export function SliderRow(props: {
  label: string;
  value: number;
  min: number;
  max: number;
  step?: number;
  /** The value as shown ("16px", "60%", "up to 2 km"). */
  format(v: number): string;
  onChange(v: number): void;
  /** Double-click on the slider (e.g. back to 0). */
  onReset?(): void;
  disabled?: boolean;
  /** A range about 0 (e.g. −180..180): a tick at 0 instead of a fill from the left. */
  centred?: boolean;
  /** The panel's own row class (spacing between rows). */
  className?: string;
  testId: string;
}) {
  const v = Math.min(props.max, Math.max(props.min, props.value));
  const zero = ((0 - props.min) / (props.max - props.min)) * 100;
  return (
    <div className={props.className ? `slider-row ${props.className}` : "slider-row"} data-testid={props.testId}>
      <div className="slider-row-head">
        <span>{props.label}</span>
        <span className="slider-row-value" data-testid={`${props.testId}-value`}>
          {props.format(v)}
        </span>
      </div>
      <Slider.Root
        className="range slider-row-range"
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
