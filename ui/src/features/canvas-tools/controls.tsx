// Small labelled controls the canvas tools' panels share: a slider with its
// value, a colour swatch and a switch row.
import { Switch } from "radix-ui";
import { SliderRow as SharedSliderRow } from "../../components/SliderRow";
import { readColour } from "../../domain/styles";
import "./controls.css";

/** The shared slider row with the canvas panels' row spacing. */
export function SliderRow(props: Omit<Parameters<typeof SharedSliderRow>[0], "className">) {
  return <SharedSliderRow {...props} className="ct-row" />;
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
