// The folder's label and anchor styles with their defaults, the colour reader
// that restored styles go through, and the six bundled label faces.

export type LabelMode = "standard" | "icon" | "minimal" | string;

/** The folder's label style; every key is optional in a stored copy. */
export interface LabelStyle {
  mode?: LabelMode;
  bgColor?: string;
  textColor?: string;
  fontFamily?: string;
  fontId?: string;
  /** Display name of the font when the style was saved (for readers without the font). */
  fontName?: string;
  fontSize?: number;
  shape?: string;
  opacity?: number;
  bgOpacity?: number;
  borderColor?: string;
  borderWidth?: number;
  lineWidth?: number;
  showDistance?: boolean;
  showArrow?: boolean;
  showBaseDots?: boolean;
  dropShadow?: boolean;
  [k: string]: unknown;
}

export type FullLabelStyle = LabelStyle & Required<Omit<LabelStyle, "fontName">>;

export const LABEL_STYLE_DEFAULTS: Readonly<FullLabelStyle> = Object.freeze({
  mode: "standard",
  bgColor: "#646cff",
  textColor: "#ffffff",
  fontFamily: "'Inter', sans-serif",
  fontId: "bundled:inter",
  fontSize: 11,
  shape: "rounded",
  opacity: 1,
  bgOpacity: 1,
  borderColor: "#ffffff",
  borderWidth: 0,
  lineWidth: 1.5,
  showDistance: true,
  showArrow: true,
  showBaseDots: true,
  dropShadow: true,
});

export type AnchorMode = "pin" | "house" | "label" | "logo" | "off" | "image-off" | string;

export interface AnchorStyle {
  mode?: AnchorMode;
  showAddress?: boolean;
  logoSize?: number;
  logoShadow?: boolean;
  [k: string]: unknown;
}

export const ANCHOR_STYLE_DEFAULTS: Readonly<Required<Pick<AnchorStyle, "mode" | "showAddress" | "logoSize" | "logoShadow">>> =
  Object.freeze({ mode: "pin", showAddress: true, logoSize: 100, logoShadow: false });

/** The colour that replaces an unreadable label colour. */
export const FALLBACK_LABEL_COLOUR = "#646cff";

const COLOUR_TEXT = /^[ \t\n\f\r]*#?([0-9a-fA-F]+)[ \t\n\f\r]*$/;

/**
 * Reads a label colour: optional surrounding white space and "#", then 3, 4, 6
 * or 8 hexadecimal digits; answers "#rrggbb" in lower case (the alpha digits are
 * dropped), or null when the value is unreadable.
 */
export function readColour(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const m = COLOUR_TEXT.exec(value);
  if (!m) return null;
  const hex = m[1]!.toLowerCase();
  if (hex.length === 3 || hex.length === 4) return `#${hex[0]}${hex[0]}${hex[1]}${hex[1]}${hex[2]}${hex[2]}`;
  if (hex.length === 6 || hex.length === 8) return `#${hex.slice(0, 6)}`;
  return null;
}

export const LABEL_COLOUR_KEYS = ["bgColor", "textColor", "borderColor"] as const;

/**
 * A restored label style with each unreadable colour replaced by the fallback;
 * `repaired` names the keys that were replaced. Readable colours keep their
 * text; an absent colour stays absent (the defaults fill it).
 */
export function repairLabelColours<S extends LabelStyle>(style: S): { style: S; repaired: string[] } {
  const repaired: string[] = [];
  let out = style;
  for (const key of LABEL_COLOUR_KEYS) {
    if (style[key] === undefined || readColour(style[key]) !== null) continue;
    if (out === style) out = { ...style };
    (out as LabelStyle)[key] = FALLBACK_LABEL_COLOUR;
    repaired.push(key);
  }
  return { style: out, repaired };
}

export interface BundledFont {
  readonly id: string;
  readonly name: string;
  readonly family: string;
}

/** The six bundled label faces, in the order the pickers list them. */
export const BUNDLED_FONTS: readonly BundledFont[] = Object.freeze([
  { id: "bundled:inter", name: "Inter", family: "'Inter', sans-serif" },
  { id: "bundled:plus-jakarta", name: "Plus Jakarta Sans", family: "'Plus Jakarta Sans', sans-serif" },
  { id: "bundled:manrope", name: "Manrope", family: "'Manrope', sans-serif" },
  { id: "bundled:playfair", name: "Playfair Display", family: "'Playfair Display', serif" },
  { id: "bundled:lora", name: "Lora", family: "'Lora', serif" },
  { id: "bundled:jetbrains-mono", name: "JetBrains Mono", family: "'JetBrains Mono', monospace" },
]);

export const DEFAULT_FONT_ID = "bundled:inter";

export function bundledFont(id: string): BundledFont | undefined {
  return BUNDLED_FONTS.find((f) => f.id === id);
}

/**
 * The font id of a stored label style: its own `fontId`, else the bundled face
 * whose name occurs in its `fontFamily` (styles saved before font ids), else Inter.
 */
export function labelFontId(style: { fontId?: unknown; fontFamily?: unknown }): string {
  if (typeof style.fontId === "string") return style.fontId;
  if (typeof style.fontFamily === "string") {
    const family = style.fontFamily;
    const face = BUNDLED_FONTS.find((f) => family.includes(f.name));
    if (face) return face.id;
  }
  return DEFAULT_FONT_ID;
}
