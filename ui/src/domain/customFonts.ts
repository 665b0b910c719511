// Fonts of the user's library: "custom:" and the 16 hex digits of the file's
// hash. The web view knows each under a family name of our own, which the
// native SVG text path uses as well, so both sides must derive it alike.

export const CUSTOM_FONT_PREFIX = "custom:";

export function isCustomFontId(id: unknown): id is string {
  return typeof id === "string" && id.startsWith(CUSTOM_FONT_PREFIX);
}

/** The registered family: the id without its prefix, anything outside [A-Za-z0-9_-] as "_". */
export function customFontFamily(id: string): string {
  const bare = id.startsWith(CUSTOM_FONT_PREFIX) ? id.slice(CUSTOM_FONT_PREFIX.length) : id;
  return "VelmorantCustom-" + bare.replace(/[^A-Za-z0-9_-]/g, "_");
}

/** The CSS font-family list that draws in a custom font. */
export function customFontCss(id: string): string {
  return `'${customFontFamily(id)}', sans-serif`;
}
