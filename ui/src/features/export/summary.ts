// What the user is told after an export: the counts in one line, then a line
// for each thing that came out differently from the preview, and the alert
// listing the photos that failed.
import type { PhotoEditState } from "../../domain/photoEdit";
import type { ToastTone } from "../../domain/toastQueue";
import { baseName } from "./naming";

export const SKIPPED_ERROR = "Skipped (file exists)";

export interface WarningDetails {
  fonts?: string[];
  parts?: string[];
  chars?: string[];
}

export interface ExportResult {
  success: boolean;
  output_path: string;
  error: string | null;
  warnings: string[];
  warning_details?: WarningDetails;
}

/** What happened to a photo's logo before the request was sent. */
export type LogoState = "none" | "sent" | "not-selected" | "unreadable";

export interface SummaryInput {
  results: readonly ExportResult[];
  /** One per result, in the same order. */
  logoStates: readonly LogoState[];
  /** Photos whose labels fell back to straight-line distances. */
  straightLine: number;
  /** The labels show travel times (else route distances). */
  travelTimes: boolean;
  fontName(id: string): string;
}

export interface Summary {
  text: string;
  tone: ToastTone;
  sticky: boolean;
  exported: number;
  skipped: number;
  failed: number;
}

const images = (n: number) => `${n} image${n === 1 ? "" : "s"}`;

const PART_NAMES: Readonly<Record<string, string>> = {
  base_dot: "dot",
  label_shadow: "label shadow",
  icon: "icon",
  anchor_pin: "pin",
  anchor_house: "house",
};

const isSkipped = (r: ExportResult) => r.error === SKIPPED_ERROR;
const isExported = (r: ExportResult) => r.success && !isSkipped(r);

export function exportSummary(input: SummaryInput): Summary {
  const { results, logoStates } = input;
  let exported = 0;
  let skipped = 0;
  let failed = 0;
  let logoUnreadable = 0;
  let logoNotSelected = 0;
  let lighter = 0;
  let emoji = 0;
  const fontLines: string[] = [];
  const fontsSeen = new Set<string>();
  const photoLines: string[] = [];
  const chars: string[] = [];

  results.forEach((r, i) => {
    if (!r.success) failed++;
    else if (isSkipped(r)) skipped++;
    if (!isExported(r)) return;
    exported++;
    const w = r.warnings ?? [];
    const logo = logoStates[i] ?? "none";
    if (logo === "not-selected") logoNotSelected++;
    if (logo === "unreadable" || (logo === "sent" && w.includes("logo_unreadable"))) logoUnreadable++;
    if (w.includes("fallback_not_bold")) lighter++;
    if (w.includes("label_glyph_not_drawn")) emoji++;
    const file = baseName(r.output_path);
    const d = r.warning_details ?? {};
    if (w.includes("font_unavailable")) {
      for (const id of d.fonts ?? []) {
        if (fontsSeen.has(id)) continue;
        fontsSeen.add(id);
        fontLines.push(`The font ${input.fontName(id)} could not be read, so these labels were exported in Inter.`);
      }
    }
    // Metadata and overlay lines in the order the native side reported them.
    for (const key of w) {
      if (key === "metadata_not_preserved") {
        photoLines.push(`The photo's EXIF, XMP and ICC data could not be copied into ${file}.`);
      } else if (key === "overlay_part_skipped") {
        for (const part of new Set(d.parts ?? []))
          photoLines.push(`Part of the overlay (${PART_NAMES[part] ?? part}) could not be drawn in ${file}.`);
      }
    }
    if (w.includes("glyph_missing")) for (const c of d.chars ?? []) if (!chars.includes(c)) chars.push(c);
  });

  const pieces = [`${images(exported)} exported`];
  if (skipped > 0) pieces.push(`${skipped} skipped — file exists`);
  const caution = [
    [input.straightLine, ` with straight-line distances (${input.travelTimes ? "travel times" : "route distances"} unavailable)`],
    [logoUnreadable, " without the logo (logo file can't be read)"],
    [logoNotSelected, " without the logo (no logo selected)"],
    [lighter, " with label or boundary text characters lighter than in the preview (their system font has no bold)"],
    [emoji, " with emoji left out of a label (the export cannot draw colour emoji yet)"],
  ] as const;
  for (const [n, text] of caution) if (n > 0) pieces.push(images(n) + text);
  if (failed > 0) pieces.push(`${failed} failed`);

  const extra = [...fontLines, ...photoLines];
  if (chars.length > 0) extra.push(`These characters are not in any Velmorant font and export as boxes: ${chars.join(" ")}`);
  const warning = exported === 0 || failed > 0 || caution.some(([n]) => n > 0) || extra.length > 0;
  return {
    text: [pieces.join(" · "), ...extra].join("\n"),
    tone: warning ? "warning" : "positive",
    sticky: extra.length > 0,
    exported,
    skipped,
    failed,
  };
}

/**
 * The alert after a run with failures, or null. Each line starts with the
 * file name of the photo that failed (`paths` in the order of the results).
 */
export function failureAlert(results: readonly ExportResult[], paths: readonly string[] = []): string | null {
  const errors = results.flatMap((r, i) => {
    if (r.success) return [];
    const path = paths[i];
    return [path ? `${baseName(path)}: ${r.error ?? ""}` : (r.error ?? "")];
  });
  if (errors.length === 0) return null;
  return `Export completed with ${errors.length} error(s):\n${errors.join("\n")}`;
}

/**
 * A font as the summary names it: the library's name for it, else the name
 * the label style or a text using it recorded, else a short form of the id.
 */
export function fontNameOf(
  id: string,
  library: (id: string) => string | null,
  labelStyle: { fontId?: unknown; fontName?: unknown } | null,
  states: readonly PhotoEditState[],
): string {
  const fromLibrary = library(id);
  if (fromLibrary) return fromLibrary;
  if (labelStyle?.fontId === id && typeof labelStyle.fontName === "string" && labelStyle.fontName) return labelStyle.fontName;
  for (const s of states) {
    for (const t of [...(s.blockMarker?.texts ?? []), ...(s.freeTexts ?? [])])
      if (t.fontId === id && typeof t.fontName === "string" && t.fontName) return t.fontName;
  }
  return id.startsWith("custom:") ? `${id.slice(7, 19)}…` : id;
}
