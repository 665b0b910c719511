// The marker style editor: how the house marker (the anchor) is drawn on the
// folder's photos — pin, house, label, logo or none — whether it carries the
// address, the logo's size and shadow, and hiding it on single photos.
import { Checkbox } from "radix-ui";
import { SliderRow } from "../controls";
import { Check, EyeOff, Home, ImageOff, Images, MapPin, Tag, type LucideIcon } from "lucide-react";
import { openAssetLibrary, useLogoLibrary } from "../../../state/libraries";
import { useModes } from "../../../state/modes";
import { updateEdits, useProject } from "../../../state/project";
import { isWaiting, useSavedEdits } from "../../../state/savedEdits";
import { libraryOps } from "../../library";
import { LOGO_UNREADABLE } from "../../preview";
import {
  LOGO_SIZE,
  MARKER_CHOICES,
  activeChoice,
  applyChoice,
  clampLogoSize,
  markerStyleOf,
  type MarkerChoice,
  type MarkerStyleView,
} from "./markerChoice";
import "./marker.css";

export const LOGO_IN_USE = "Used on all images in the folder";
export const NO_LOGO_SELECTED = 'No logo selected. Click "Manage logos" to add one.';
export const LOGO_DRAG_HINT = "Drag the logo up/down in the preview to adjust the stem length.";
export const NO_LOGO_OPTION = "(No logo)";

const ICONS: Record<MarkerChoice, LucideIcon> = {
  pin: MapPin,
  house: Home,
  label: Tag,
  logo: Images,
  off: EyeOff,
  "image-off": ImageOff,
};

function setStyle(patch: Partial<MarkerStyleView>) {
  useProject.setState((p) => ({ anchorStyle: { ...(p.anchorStyle ?? {}), ...patch } }));
}

function choose(choice: MarkerChoice, shown: string, selected: readonly string[]) {
  const effect = applyChoice(choice, shown, selected);
  for (const [path, hide] of effect.hidden) {
    updateEdits(path, (s) => {
      if ((s.anchorHidden === true) === hide) return s;
      if (hide) return { ...s, anchorHidden: true };
      const { anchorHidden: _gone, ...rest } = s;
      return rest;
    });
  }
  if (effect.mode !== null && markerStyleOf(useProject.getState().anchorStyle).mode !== effect.mode) setStyle({ mode: effect.mode });
}

function CheckRow(props: { label: string; checked: boolean; onChange(v: boolean): void; testId: string }) {
  return (
    <label className="check-row marker-check">
      <Checkbox.Root
        className="checkbox"
        checked={props.checked}
        onCheckedChange={(c) => props.onChange(c === true)}
        data-testid={props.testId}
      >
        <Checkbox.Indicator>
          <Check size={12} strokeWidth={3} />
        </Checkbox.Indicator>
      </Checkbox.Root>
      {props.label}
    </label>
  );
}

function DefaultLogo() {
  const id = useLogoLibrary((s) => s.defaultLogoId);
  const logo = useLogoLibrary((s) => (id === null ? undefined : s.logos.find((l) => l.id === id)));
  const unreadable = useLogoLibrary((s) => id !== null && !!s.unreadable[id]);
  const loaded = useLogoLibrary((s) => s.loaded);
  const preview = useLogoLibrary((s) => (id === null ? undefined : s.dataUrls[id]));
  if (id !== null && unreadable) {
    return (
      <p className="marker-logo-note marker-logo-bad" role="alert" data-testid="marker-logo-unreadable">
        {LOGO_UNREADABLE}
      </p>
    );
  }
  if (logo) {
    return (
      <div className="marker-logo-current" data-testid="marker-logo-current">
        <span className="marker-logo-thumb">{preview && <img src={preview} alt="" />}</span>
        <span className="marker-logo-text">
          <span className="marker-logo-name" data-testid="marker-logo-name">
            {logo.name}
          </span>
          <span className="marker-logo-sub">{LOGO_IN_USE}</span>
        </span>
      </div>
    );
  }
  // Still listing: the default's name is not known yet.
  if (id !== null && !loaded) return null;
  return (
    <p className="marker-logo-note" data-testid="marker-logo-none">
      {NO_LOGO_SELECTED}
    </p>
  );
}

function LogoBlock({ style }: { style: MarkerStyleView }) {
  const logos = useLogoLibrary((s) => s.logos);
  const id = useLogoLibrary((s) => s.defaultLogoId);
  const listed = id !== null && logos.some((l) => l.id === id);
  return (
    <div className="marker-logo" data-testid="marker-logo-block">
      <DefaultLogo />
      <div className="marker-logo-pick">
        <select
          className="marker-select"
          aria-label="Logo"
          data-testid="marker-logo-select"
          value={listed ? id! : ""}
          onChange={(e) => libraryOps()?.logos.setDefaultLogoId(e.target.value === "" ? null : e.target.value)}
        >
          <option value="">{NO_LOGO_OPTION}</option>
          {logos.map((l) => (
            <option key={l.id} value={l.id}>
              {l.name}
            </option>
          ))}
        </select>
        <button type="button" className="btn" data-testid="marker-manage-logos" onClick={() => openAssetLibrary("logos")}>
          Manage logos
        </button>
      </div>
      <SliderRow
        label="Logo size"
        value={clampLogoSize(style.logoSize)}
        min={LOGO_SIZE.min}
        max={LOGO_SIZE.max}
        step={LOGO_SIZE.step}
        format={(v) => `${v} px`}
        onChange={(v) => setStyle({ logoSize: clampLogoSize(v) })}
        testId="marker-logo-size"
      />
      <p className="marker-hint">{LOGO_DRAG_HINT}</p>
      <CheckRow label="Add drop shadow" checked={style.logoShadow} testId="marker-logo-shadow" onChange={(v) => setStyle({ logoShadow: v })} />
    </div>
  );
}

/** "Marker style" in flight-data mode, "Anchor style" otherwise. */
export function markerEditorTitle(flightData: boolean): string {
  return flightData ? "Marker style" : "Anchor style";
}

/** `framed`: a panel of its own (the Profile tab); unframed inside another panel (Calibrate's Anchor Point). */
export function MarkerStyleEditor(props: { framed?: boolean }) {
  const flightData = useModes((m) => m.flightData);
  const shown = useProject((p) => p.shown);
  const selected = useProject((p) => p.selected);
  const style = markerStyleOf(useProject((p) => p.anchorStyle));
  const hidden = useProject((p) => (p.shown !== null ? p.edits[p.shown]?.anchorHidden === true : false));
  // "Image off" may write to every selected photo: all of them must have their saved edits read.
  const blocked = useSavedEdits((s) => isWaiting(s, shown) || (selected.length > 1 && selected.some((p) => isWaiting(s, p))));
  if (shown === null) return null;
  const active = activeChoice(style.mode, hidden);
  const markerShows = active !== "image-off" && active !== "off";
  return (
    <section className={props.framed ? "marker-editor marker-panel" : "marker-editor"} data-testid="marker-editor" data-mode={active ?? ""}>
      <h4 className="marker-title">{markerEditorTitle(flightData)}</h4>
      <fieldset className="marker-fields" disabled={blocked}>
        <div className="marker-choices" role="radiogroup" aria-label={markerEditorTitle(flightData)}>
          {MARKER_CHOICES.map((c) => {
            const Icon = ICONS[c.id];
            const on = active === c.id;
            return (
              <button
                key={c.id}
                type="button"
                role="radio"
                aria-checked={on}
                data-state={on ? "on" : "off"}
                className="marker-choice"
                data-testid={`marker-choice-${c.id}`}
                onClick={() => choose(c.id, shown, selected)}
              >
                <Icon size={15} />
                <span>{c.label}</span>
              </button>
            );
          })}
        </div>
        {markerShows && active !== "logo" && (
          <CheckRow label="Show address" checked={style.showAddress} testId="marker-show-address" onChange={(v) => setStyle({ showAddress: v })} />
        )}
        {active === "logo" && <LogoBlock style={style} />}
      </fieldset>
    </section>
  );
}
