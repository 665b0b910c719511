// The label style editor: the folder's label style in a "BASIC" section
// (colours, font, size, shape, background and line opacity) and a collapsed
// "ADVANCED" one (border, leader line width and the four switches). Every
// change goes into the project's label style, which the canvas draws and the
// sidecars keep.
import { ChevronRight } from "lucide-react";
import { Collapsible, ToggleGroup } from "radix-ui";
import { useState } from "react";
import type { LabelStyle } from "../../../domain/styles";
import { useProject } from "../../../state/project";
import { backgroundOpacity, fullLabelStyle } from "../../preview";
import { ColourRow, SliderRow, SwitchRow, percent, px } from "../controls";
import { FontPicker } from "../FontPicker";
import "../controls.css";
import "./labelStyle.css";
import { SHAPE_CHOICES, shapeChoiceOf, shapePatch, type ShapeChoice } from "./labelShape";

/**
 * Writes part of the label style. A style without its own background opacity
 * draws the background at the line opacity; the background keeps the value it
 * showed when either changes.
 */
export function setLabelStyle(patch: Partial<LabelStyle>) {
  useProject.setState((p) => {
    const current = (p.labelStyle ?? {}) as LabelStyle;
    return { labelStyle: { ...current, bgOpacity: backgroundOpacity(fullLabelStyle(current)), ...patch } };
  });
}

const lineWidthText = (v: number) => `${v.toFixed(1)}px`;

/** The full style's values as the controls read them. */
interface Shown {
  mode: string;
  shape: string;
  bgColor: string;
  textColor: string;
  fontId: string;
  fontName?: unknown;
  fontSize: number;
  opacity: number;
  bgOpacity: number;
  borderColor: string;
  borderWidth: number;
  lineWidth: number;
  showDistance: boolean;
  showArrow: boolean;
  showBaseDots: boolean;
  dropShadow: boolean;
}

function Basic({ style }: { style: Shown }) {
  const shape = shapeChoiceOf(style);
  return (
    <section className="ct-panel" data-testid="label-style-basic">
      <h3 className="panel-heading">BASIC</h3>
      <ColourRow label="Background" testId="label-bg-color" value={style.bgColor} onChange={(v) => setLabelStyle({ bgColor: v })} />
      <ColourRow label="Text" testId="label-text-color" value={style.textColor} onChange={(v) => setLabelStyle({ textColor: v })} />
      <div className="ct-row">
        <span className="ct-field-label">Font</span>
        <FontPicker
          fontId={style.fontId}
          fontName={typeof style.fontName === "string" ? style.fontName : undefined}
          testId="label-font"
          onChange={(f) => setLabelStyle({ fontId: f.id, fontName: f.name })}
        />
      </div>
      <SliderRow label="Size" testId="label-size" min={5} max={15} value={style.fontSize} format={px} onChange={(v) => setLabelStyle({ fontSize: v })} />
      <div className="ct-row">
        <span className="ct-field-label">Shape</span>
        <ToggleGroup.Root
          type="single"
          className="segmented ls-shapes"
          value={shape}
          aria-label="Shape"
          onValueChange={(v) => v && setLabelStyle(shapePatch(v as ShapeChoice))}
        >
          {SHAPE_CHOICES.map((c) => (
            <ToggleGroup.Item key={c.value} value={c.value} className="segmented-item" data-testid={`label-shape-${c.value}`}>
              {c.label}
            </ToggleGroup.Item>
          ))}
        </ToggleGroup.Root>
      </div>
      <SliderRow
        label="Background"
        testId="label-bg-opacity"
        min={0}
        max={100}
        value={Math.round(backgroundOpacity(style) * 100)}
        format={percent}
        onChange={(v) => setLabelStyle({ bgOpacity: v / 100 })}
      />
      <SliderRow
        label="Lines"
        testId="label-opacity"
        min={0}
        max={100}
        value={Math.round(style.opacity * 100)}
        format={percent}
        onChange={(v) => setLabelStyle({ opacity: v / 100 })}
      />
    </section>
  );
}

function Advanced({ style }: { style: Shown }) {
  const [open, setOpen] = useState(false);
  return (
    <Collapsible.Root className="ct-panel" open={open} onOpenChange={setOpen} data-testid="label-style-advanced">
      <Collapsible.Trigger className="ls-collapse" data-testid="label-style-advanced-toggle">
        <ChevronRight size={14} className="ls-chevron" />
        <span className="panel-heading">ADVANCED</span>
      </Collapsible.Trigger>
      <Collapsible.Content className="ls-collapse-body">
        <SliderRow
          label="Border width"
          testId="label-border-width"
          min={0}
          max={4}
          value={style.borderWidth}
          format={px}
          onChange={(v) => setLabelStyle({ borderWidth: v })}
        />
        {style.borderWidth > 0 && (
          <ColourRow label="Border color" testId="label-border-color" value={style.borderColor} onChange={(v) => setLabelStyle({ borderColor: v })} />
        )}
        <SliderRow
          label="Leader line width"
          testId="label-line-width"
          min={0.5}
          max={4}
          step={0.5}
          value={style.lineWidth}
          format={lineWidthText}
          onChange={(v) => setLabelStyle({ lineWidth: v })}
        />
        <SwitchRow label="Show distance" testId="label-show-distance" checked={style.showDistance} onChange={(v) => setLabelStyle({ showDistance: v })} />
        <SwitchRow label="Show arrow pointer" testId="label-show-arrow" checked={style.showArrow} onChange={(v) => setLabelStyle({ showArrow: v })} />
        <SwitchRow label="Show base dots" testId="label-show-base-dots" checked={style.showBaseDots} onChange={(v) => setLabelStyle({ showBaseDots: v })} />
        <SwitchRow label="Drop shadow" testId="label-drop-shadow" checked={style.dropShadow} onChange={(v) => setLabelStyle({ dropShadow: v })} />
      </Collapsible.Content>
    </Collapsible.Root>
  );
}

export function LabelStyleEditor() {
  const raw = useProject((p) => p.labelStyle);
  const style = fullLabelStyle(raw) as unknown as Shown;
  return (
    <div className="ct-tab label-style-editor" data-testid="label-style-editor">
      <Basic style={style} />
      <Advanced style={style} />
    </div>
  );
}
