// The selected text's editor: its content, position helpers, font, size,
// rotation, colour and background.
import { Crosshair, RotateCcw } from "lucide-react";
import type { BlockMarker, BlockText, FreeText } from "../../../domain/photoEdit";
import { Hint } from "../../../components/Hint";
import { boundaryClosed } from "../../preview";
import { ColourRow, SliderRow, SwitchRow, degrees, percent, px } from "../controls";
import { FontPicker } from "../FontPicker";
import { editText } from "./textEdits";
import {
  TEXT_ROTATION_RANGE, TEXT_SIZE_RANGE, boundaryCentre, cleanTypedText, movedFromCentre, styleOf, type TextRef,
} from "./textRules";

export const TEXT_PLACEHOLDER = "e.g. 456m²";
export const RESET_POSITION_HINT = "Move the text back to the polygon centroid";

export function TextEditor(props: {
  path: string;
  textRef: TextRef;
  text: FreeText | BlockText;
  marker: BlockMarker | null | undefined;
  disabled: boolean;
}) {
  const { path, textRef, text, marker, disabled } = props;
  const style = styleOf(text);
  const change = (patch: Partial<FreeText & BlockText>, sticky = false) => editText(path, textRef, patch, sticky);
  const rotation = typeof text.rotation === "number" && Number.isFinite(text.rotation) ? text.rotation : 0;
  const closed = boundaryClosed(marker);
  const block = textRef.kind === "boundary" ? (text as BlockText) : null;
  return (
    <section className="ct-panel text-editor" data-testid="text-editor">
      <label className="ct-field-label" htmlFor="text-content">
        Text
      </label>
      <input
        id="text-content"
        className="text-input"
        data-testid="text-content"
        type="text"
        value={text.content}
        placeholder={TEXT_PLACEHOLDER}
        disabled={disabled}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => change({ content: cleanTypedText(e.currentTarget.value) })}
      />
      {(block && movedFromCentre(block)) || (!block && closed) ? (
        <div className="text-position">
          {block ? (
            <Hint text={RESET_POSITION_HINT}>
              <button
                type="button"
                className="btn"
                data-testid="reset-text-position"
                disabled={disabled}
                onClick={() => change({ offsetX: 0, offsetY: 0 })}
              >
                <RotateCcw size={14} />
                Reset text position
              </button>
            </Hint>
          ) : (
            <button
              type="button"
              className="btn"
              data-testid="snap-to-centre"
              disabled={disabled}
              onClick={() => {
                const c = boundaryCentre(marker!);
                change({ x: c.x, y: c.y });
              }}
            >
              <Crosshair size={14} />
              Snap to boundary centre
            </button>
          )}
        </div>
      ) : null}
      <div className="ct-row">
        <span className="ct-field-label">Font</span>
        <FontPicker
          fontId={style.fontId}
          fontName={style.fontName}
          disabled={disabled}
          testId="text-font"
          onChange={(f) => change({ fontId: f.id, fontName: f.name }, true)}
        />
      </div>
      <SliderRow
        label="Size"
        testId="text-size"
        {...TEXT_SIZE_RANGE}
        value={style.fontSize}
        format={px}
        disabled={disabled}
        onChange={(v) => change({ fontSize: v }, true)}
      />
      <SliderRow
        label="Rotation"
        testId="text-rotation"
        {...TEXT_ROTATION_RANGE}
        value={rotation}
        format={degrees}
        centred
        disabled={disabled}
        onChange={(v) => change({ rotation: v })}
        onReset={() => change({ rotation: 0 })}
      />
      <ColourRow label="Color" testId="text-color" value={style.color} disabled={disabled} onChange={(v) => change({ color: v }, true)} />
      <SwitchRow
        label="Background"
        testId="text-background"
        checked={style.showBackground}
        disabled={disabled}
        onChange={(v) => change({ showBackground: v }, true)}
      />
      {style.showBackground && (
        <>
          <ColourRow
            label="Background Color"
            testId="text-bg-color"
            value={style.bgColor}
            disabled={disabled}
            onChange={(v) => change({ bgColor: v }, true)}
          />
          <SliderRow
            label="Background Opacity"
            testId="text-bg-opacity"
            min={0}
            max={100}
            value={Math.round(style.bgOpacity * 100)}
            format={percent}
            disabled={disabled}
            onChange={(v) => change({ bgOpacity: v / 100 }, true)}
          />
        </>
      )}
    </section>
  );
}
