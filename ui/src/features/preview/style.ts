// What the canvas reads from a label style: the kind of label, its colours
// (always through the colour reader) and the background's opacity.
import { FALLBACK_LABEL_COLOUR, LABEL_STYLE_DEFAULTS, labelFontId, readColour, type FullLabelStyle, type LabelStyle } from "../../domain/styles";

export type LabelKind = "icon" | "minimal" | "standard";

export function labelKind(style: Pick<LabelStyle, "mode" | "shape">): LabelKind {
  if (style.mode === "icon") return "icon";
  if (style.shape === "minimal" || style.mode === "minimal") return "minimal";
  return "standard";
}

/** `bgOpacity` when it is a finite number, else `opacity`. */
export function backgroundOpacity(style: Pick<LabelStyle, "bgOpacity" | "opacity">): number {
  const bg = style.bgOpacity;
  if (typeof bg === "number" && Number.isFinite(bg)) return bg;
  return typeof style.opacity === "number" ? style.opacity : 1;
}

/** "#rrggbb" below full opacity becomes "#rrggbbaa"; at 1 or more (or unknown) it stays. */
export function colourWithOpacity(colour: string, opacity: number): string {
  const c = readColour(colour) ?? FALLBACK_LABEL_COLOUR;
  if (!(opacity < 1)) return c;
  const a = Math.round(Math.min(Math.max(opacity, 0), 1) * 255);
  return c + a.toString(16).padStart(2, "0");
}

export interface LabelColours {
  bg: string;
  text: string;
  border: string;
}

/** The style's three colours, each read (an unreadable one is the fallback colour). */
export function labelColours(style: Pick<LabelStyle, "bgColor" | "textColor" | "borderColor">): LabelColours {
  const read = (v: unknown, d: string) => (v === undefined ? d : (readColour(v) ?? FALLBACK_LABEL_COLOUR));
  return {
    bg: read(style.bgColor, "#646cff"),
    text: read(style.textColor, "#ffffff"),
    border: read(style.borderColor, "#ffffff"),
  };
}

/**
 * A stored style over the defaults, with each key of the wrong type (or a number
 * that is not finite) left at its default; without a background opacity of its
 * own, the background takes the style's opacity.
 */
export function fullLabelStyle(style: LabelStyle | Record<string, unknown> | null | undefined): FullLabelStyle {
  const out: Record<string, unknown> = { ...LABEL_STYLE_DEFAULTS };
  if (style) {
    for (const [key, value] of Object.entries(style)) {
      const d = (LABEL_STYLE_DEFAULTS as Record<string, unknown>)[key];
      if (d === undefined || (typeof value === typeof d && (typeof value !== "number" || Number.isFinite(value)))) out[key] = value;
    }
    // A style saved before font ids names its face in the family.
    if (typeof style.fontId !== "string") out.fontId = labelFontId(style);
  }
  // A style without its own background opacity draws its background at the style's opacity.
  if (!style || typeof style.bgOpacity !== "number" || !Number.isFinite(style.bgOpacity)) {
    out.bgOpacity = out.opacity;
  }
  return out as FullLabelStyle;
}

// Shadows as CSS text at scale k (display width / 1000).

const alpha3 = (a: number) => (Number.isFinite(a) ? Math.min(Math.max(a, 0), 1) : 0).toFixed(3);

/** A standard label's or icon's box shadow; its alpha follows the background's opacity. */
export function labelBoxShadow(k: number, bgOpacity: number): string {
  return `0 ${2 * k}px ${8 * k}px rgba(0,0,0,${alpha3(0.375 * bgOpacity)})`;
}

/** A minimal label's text shadow; its alpha follows the style's opacity. */
export function minimalTextShadow(k: number, opacity: number): string {
  return `0 ${1.5 * k}px ${3 * k}px rgba(0,0,0,${alpha3(0.5 * opacity)})`;
}

/** A base dot's shadow (the POI's, or the anchor's). */
export function dotShadow(k: number, anchor: boolean): string {
  return anchor ? `0 ${k}px ${4 * k}px rgba(0,0,0,0.4)` : `0 ${k}px ${3 * k}px rgba(0,0,0,0.5)`;
}

export function markerDropShadow(k: number): string {
  return `drop-shadow(0 ${2 * k}px ${4 * k}px rgba(0,0,0,0.3))`;
}

export function logoDropShadow(k: number): string {
  return `drop-shadow(0 ${2 * k}px ${6 * k}px rgba(0,0,0,0.41))`;
}
