// The label font of a font identifier: the CSS family the canvas writes and
// the name shown for it. Bundled faces come from labelFonts.css; a font of the
// user's library draws in its registered family with its listed name; any
// other id draws in Inter, without a name.
import { customFontCss, isCustomFontId } from "../../domain/customFonts";
import { BUNDLED_FONTS, DEFAULT_FONT_ID, bundledFont } from "../../domain/styles";
import { listedFont } from "../../state/libraries";

export interface LabelFont {
  /** CSS font-family list for the canvas. */
  family: string;
  /** Display name, or null for an id this build does not know. */
  name: string | null;
}

function cssFamilyOf(id: string): string | null {
  const face = bundledFont(id);
  if (!face) return null;
  const generic = face.family.split(",").slice(1).join(",").trim() || "sans-serif";
  return `'Label ${face.name}', ${generic}`;
}

export function labelFont(fontId: string | null | undefined): LabelFont {
  const face = typeof fontId === "string" ? bundledFont(fontId) : undefined;
  if (face) return { family: cssFamilyOf(face.id)!, name: face.name };
  const custom = isCustomFontId(fontId) ? listedFont(fontId) : undefined;
  if (custom) return { family: customFontCss(custom.id), name: custom.name };
  return { family: cssFamilyOf(DEFAULT_FONT_ID)!, name: null };
}

/** Every bundled label family, for preloading before the first measurement. */
export const LABEL_FONT_FAMILIES: readonly string[] = BUNDLED_FONTS.map((f) => cssFamilyOf(f.id)!);

/** A CSS font shorthand: weight, size in pixels, family list. */
export function cssFont(weight: number, sizePx: number, family: string): string {
  return `${weight} ${sizePx}px ${family}`;
}
