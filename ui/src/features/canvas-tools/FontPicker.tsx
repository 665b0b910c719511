// The font picker: the current font's name, and a list of the six bundled
// fonts and the user's own ("Custom", when there are any), each shown in its
// face, with "Manage custom fonts" below. A click outside closes the list.
import { Check, ChevronDown, Settings2 } from "lucide-react";
import { Popover } from "radix-ui";
import { useState } from "react";
import { BUNDLED_FONTS } from "../../domain/styles";
import { openAssetLibrary, useFontLibrary } from "../../state/libraries";
import { labelFont } from "../preview";
import "./fontPicker.css";

export interface PickedFont {
  id: string;
  name: string;
}

/** The name a font id shows under: its bundled or listed name, else the name it was saved with, else Inter's. */
export function fontDisplayName(fontId: string, savedName?: string): string {
  return labelFont(fontId).name ?? savedName ?? "Inter";
}

function FontItem(props: { font: PickedFont; current: boolean; onPick(f: PickedFont): void }) {
  return (
    <button
      type="button"
      role="option"
      aria-selected={props.current}
      className={`fp-item ${props.current ? "fp-item-current" : ""}`}
      data-testid="font-option"
      data-font-id={props.font.id}
      style={{ fontFamily: labelFont(props.font.id).family }}
      onClick={() => props.onPick(props.font)}
    >
      <span className="fp-name">{props.font.name}</span>
      {props.current && <Check size={14} className="fp-check" />}
    </button>
  );
}

export function FontPicker(props: {
  fontId: string;
  fontName?: string;
  onChange(font: PickedFont): void;
  disabled?: boolean;
  label?: string;
  testId?: string;
}) {
  const [open, setOpen] = useState(false);
  const custom = useFontLibrary((f) => f.customFonts);
  const name = fontDisplayName(props.fontId, props.fontName);
  const pick = (f: PickedFont) => {
    setOpen(false);
    if (f.id !== props.fontId) props.onChange(f);
  };
  const testId = props.testId ?? "font-picker";
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger asChild disabled={props.disabled}>
        <button type="button" className="fp-trigger" data-testid={testId} aria-label={props.label ?? "Font"}>
          <span className="fp-current" style={{ fontFamily: labelFont(props.fontId).family }}>
            {name}
          </span>
          <ChevronDown size={14} className="fp-chevron" />
        </button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="fp-list" data-testid={`${testId}-list`} align="start" sideOffset={4} collisionPadding={8}>
          <div role="listbox" aria-label={props.label ?? "Font"}>
            <div className="fp-group">Bundled</div>
            {BUNDLED_FONTS.map((f) => (
              <FontItem key={f.id} font={f} current={f.id === props.fontId} onPick={pick} />
            ))}
            {custom.length > 0 && (
              <>
                <div className="fp-group">Custom</div>
                {custom.map((f) => (
                  <FontItem key={f.id} font={{ id: f.id, name: f.name }} current={f.id === props.fontId} onPick={pick} />
                ))}
              </>
            )}
          </div>
          <div className="fp-separator" />
          <button
            type="button"
            className="fp-manage"
            data-testid="manage-custom-fonts"
            onClick={() => {
              setOpen(false);
              openAssetLibrary("fonts");
            }}
          >
            <Settings2 size={14} />
            Manage custom fonts
          </button>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
