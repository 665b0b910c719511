// What applying a profile does to the label style, and the notices an
// application collects before they are shown together.
import { FALLBACK_LABEL_COLOUR, labelFontId, LABEL_STYLE_DEFAULTS, repairLabelColours } from "../../domain/styles";
import { isRecord } from "../../domain/settings";
import { carriesFont, withoutShowPin, type Profile } from "./profileRecord";

export const COLOUR_NOTICE = "A label color in this file could not be read, so it now uses the default color.";
export const BOUNDARIES_NOTICE = "Drawn boundaries keep their style; new ones use this profile's.";
export const OUTPUT_FOLDER_NOTICE =
  "The export preset's output folder is not on this computer, so this computer's was kept.";
export const PRESET_MISSING_NOTICE =
  "This profile's export preset is not on this computer, so the export settings were left as they are.";
export const INVALID_NOTICE = "Some of this profile's settings could not be read and were left as they are.";
export const CATEGORIES_NOTICE =
  "This profile ticks categories this version of Velmorant does not have; they were left out.";

export function starredMissingNotice(n: number): string {
  return n === 1
    ? "1 of this profile's starred places is not on this computer, so it was not added."
    : `${n} of this profile's starred places are not on this computer, so they were not added.`;
}

export { FALLBACK_LABEL_COLOUR };

/**
 * The label style a profile gives. Its own font id wins over the style's
 * (the family stays, the display name goes); a profile that does not carry
 * its font keeps the font in use. Unreadable colours fall back, and say so.
 */
export function profileLabelStyle(
  p: Profile,
  inUse: Record<string, unknown> | null,
): { style: Record<string, unknown>; repaired: boolean } {
  let style: Record<string, unknown> = isRecord(p.style) ? { ...withoutShowPin(p.style) } : {};
  if (typeof p.fontId === "string" && p.fontId !== style.fontId) {
    style.fontId = p.fontId;
    delete style.fontName;
  }
  if (!carriesFont(p)) {
    const current = inUse ?? {};
    style.fontId = labelFontId(current);
    style.fontFamily = typeof current.fontFamily === "string" ? current.fontFamily : LABEL_STYLE_DEFAULTS.fontFamily;
    if (typeof current.fontName === "string") style.fontName = current.fontName;
    else delete style.fontName;
  }
  const fixed = repairLabelColours(style);
  style = fixed.style;
  return { style, repaired: fixed.repaired.length > 0 };
}

/** Category ids a profile names that this version does not offer. */
export function unknownCategories(lists: readonly (readonly string[] | undefined)[], known: ReadonlySet<string>): string[] {
  const out = new Set<string>();
  for (const l of lists) for (const c of l ?? []) if (!known.has(c)) out.add(c);
  return [...out];
}
