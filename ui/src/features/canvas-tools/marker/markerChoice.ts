// What a choice in the marker style editor changes: the folder's marker mode
// and the photos the marker is hidden on ("Image off").
import { ANCHOR_STYLE_DEFAULTS } from "../../../domain/styles";

export type MarkerChoice = "pin" | "house" | "label" | "logo" | "off" | "image-off";

export const MARKER_CHOICES: readonly { id: MarkerChoice; label: string }[] = [
  { id: "pin", label: "Pin" },
  { id: "house", label: "House" },
  { id: "label", label: "Label" },
  { id: "logo", label: "Logo" },
  { id: "off", label: "All off" },
  { id: "image-off", label: "Image off" },
];

export const LOGO_SIZE = { min: 20, max: 400, step: 5 } as const;

export interface MarkerStyleView {
  mode: string;
  showAddress: boolean;
  logoSize: number;
  logoShadow: boolean;
}

/** The stored marker style with the defaults filled in. */
export function markerStyleOf(s: Record<string, unknown> | null | undefined): MarkerStyleView {
  const d = ANCHOR_STYLE_DEFAULTS;
  const size = s?.logoSize;
  return {
    mode: typeof s?.mode === "string" ? s.mode : d.mode,
    showAddress: typeof s?.showAddress === "boolean" ? s.showAddress : d.showAddress,
    logoSize: typeof size === "number" && Number.isFinite(size) && size > 0 ? size : d.logoSize,
    logoShadow: typeof s?.logoShadow === "boolean" ? s.logoShadow : d.logoShadow,
  };
}

/** The choice shown as selected: "Image off" while the shown photo hides its marker, else the mode. */
export function activeChoice(mode: string, hiddenOnShown: boolean): MarkerChoice | null {
  if (hiddenOnShown || mode === "image-off") return "image-off";
  return MARKER_CHOICES.some((c) => c.id === mode) ? (mode as MarkerChoice) : null;
}

export interface ChoiceEffect {
  /** The new marker mode, or null to keep the folder's. */
  mode: MarkerChoice | null;
  /** Photos whose `anchorHidden` changes, with the new value. */
  hidden: readonly (readonly [string, boolean])[];
}

/**
 * "Image off" hides the marker on the shown photo, or on every selected photo
 * when two or more are selected and the shown one is among them. Any other
 * choice shows it again on the shown photo and becomes the folder's mode.
 */
export function applyChoice(choice: MarkerChoice, shown: string, selected: readonly string[]): ChoiceEffect {
  if (choice === "image-off") {
    const targets = selected.length >= 2 && selected.includes(shown) ? selected : [shown];
    return { mode: null, hidden: targets.map((p) => [p, true] as const) };
  }
  return { mode: choice, hidden: [[shown, false]] };
}

/** The logo size as stored: a whole step of 5 within 20..400. */
export function clampLogoSize(v: number): number {
  if (!Number.isFinite(v)) return ANCHOR_STYLE_DEFAULTS.logoSize;
  const stepped = Math.round(v / LOGO_SIZE.step) * LOGO_SIZE.step;
  return Math.min(LOGO_SIZE.max, Math.max(LOGO_SIZE.min, stepped));
}
