// Assets the open folder's photos refer to but this computer's library
// lacks: custom fonts of the label style and of the texts, and the default
// logo. Each is reported once per folder.
import { isCustomFontId } from "../../domain/customFonts";
import type { PhotoEditState } from "../../domain/photoEdit";

export interface FontUse {
  id: string;
  /** The first font name the texts carry for it. */
  name: string | null;
  /** Where it is used, one entry per use. */
  places: string[];
}

export interface MissingAssets {
  fonts: FontUse[];
  logoId: string | null;
}

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export function collectFontUses(
  labelStyle: Record<string, unknown> | null,
  edits: Readonly<Record<string, PhotoEditState>>,
): FontUse[] {
  const uses = new Map<string, FontUse>();
  const note = (id: unknown, name: unknown, place: string) => {
    if (!isCustomFontId(id)) return;
    let u = uses.get(id);
    if (!u) uses.set(id, (u = { id, name: null, places: [] }));
    if (u.name === null && typeof name === "string" && name !== "") u.name = name;
    u.places.push(place);
  };
  if (labelStyle) note(labelStyle.fontId, labelStyle.fontName, "label style (global)");
  for (const [path, s] of Object.entries(edits)) {
    for (const t of s.blockMarker?.texts ?? []) note(t.fontId, t.fontName, `boundary text · ${fileName(path)}`);
    for (const t of s.freeTexts ?? []) note(t.fontId, t.fontName, `free text · ${fileName(path)}`);
  }
  return [...uses.values()];
}

export function findMissing(
  uses: readonly FontUse[],
  fontIds: readonly string[],
  defaultLogoId: string | null,
  logoIds: readonly string[],
): MissingAssets {
  const listed = new Set(fontIds);
  return {
    fonts: uses.filter((u) => !listed.has(u.id)),
    logoId: defaultLogoId !== null && !logoIds.includes(defaultLogoId) ? defaultLogoId : null,
  };
}

export function missingKeys(m: MissingAssets): string[] {
  return [...m.fonts.map((f) => f.id), ...(m.logoId !== null ? [`logo:${m.logoId}`] : [])];
}

export function nothingMissing(m: MissingAssets): boolean {
  return m.fonts.length === 0 && m.logoId === null;
}

export function missingLogLine(m: MissingAssets): string {
  const logo = m.logoId !== null ? `, anchor logo "${m.logoId}" missing` : "";
  return `[MissingAssets] ${m.fonts.length} font(s) missing${logo}.`;
}

export const MISSING_TITLE = "Missing assets on this device";
export const MISSING_SENTENCE =
  "Custom assets referenced here aren't installed on this device. Fonts fall back to the default; the anchor logo won't render.";
export const MISSING_CLOSE_MS = 15_000;

export interface MissingCardTexts {
  title: string;
  sentence: string;
  fontsHeading: string | null;
  /** Per shown font: the bold part and what follows it. */
  fonts: { label: string; where: string }[];
  more: string | null;
  logo: { prefix: string; id: string; suffix: string } | null;
}

export function missingCardTexts(m: MissingAssets): MissingCardTexts {
  const shown = m.fonts.slice(0, 3).map((f) => ({
    label: f.name ?? `${f.id.slice("custom:".length, "custom:".length + 12)}…`,
    where: f.places.length === 1 ? ` — ${f.places[0]}` : ` — used in ${f.places.length} places`,
  }));
  return {
    title: MISSING_TITLE,
    sentence: MISSING_SENTENCE,
    fontsHeading: m.fonts.length > 0 ? `Fonts (${m.fonts.length}):` : null,
    fonts: shown,
    more: m.fonts.length > 3 ? `…and ${m.fonts.length - 3} more` : null,
    logo: m.logoId !== null ? { prefix: "Anchor logo: ", id: `${m.logoId.slice(0, 14)}…`, suffix: " not found locally" } : null,
  };
}
