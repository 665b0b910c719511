// The export settings the dialog edits, their defaults and the rules every
// value passes, whether typed into the dialog or read from a preset that
// came from someone else's library.
import type { ExistingFiles, ExportFormat } from "./naming";

export type ExportScope = "current" | "edited" | "all" | "selected";
export type SizeMode = "original" | "long_edge" | "short_edge" | "dimensions";

export interface ExportSettings {
  scope: ExportScope;
  format: ExportFormat;
  transparent: boolean;
  quality: number;
  sizeMode: SizeMode;
  longEdge: number;
  shortEdge: number;
  width: number;
  height: number;
  dontEnlarge: boolean;
  sameFolder: boolean;
  outputDir: string;
  subfolder: string;
  existingFiles: ExistingFiles;
  namingPattern: string;
}

/** The settings a preset sets (everything but the scope, the destination and the transparent switch). */
export type PresetField = Exclude<keyof ExportSettings, "scope" | "sameFolder" | "outputDir" | "transparent">;

export const DEFAULT_PATTERN = "{original}_velmorant";

/** What an unreadable or zero size field becomes. */
export const SIZE_FALLBACKS = Object.freeze({ longEdge: 2048, shortEdge: 1500, width: 1920, height: 1080 });

export const DEFAULT_SETTINGS: Readonly<ExportSettings> = Object.freeze({
  scope: "current",
  format: "jpeg",
  transparent: false,
  quality: 90,
  sizeMode: "original",
  ...SIZE_FALLBACKS,
  dontEnlarge: true,
  sameFolder: false,
  outputDir: "",
  subfolder: "",
  existingFiles: "rename",
  namingPattern: DEFAULT_PATTERN,
});

const SIZE_MODES: readonly SizeMode[] = ["original", "long_edge", "short_edge", "dimensions"];
const POLICIES: readonly ExistingFiles[] = ["rename", "overwrite", "skip"];

/** A whole number of pixels from a field or a stored value; unreadable, zero or less: the fallback. */
export function pixelsOr(raw: unknown, fallback: number): number {
  const n = typeof raw === "number" ? raw : typeof raw === "string" && raw.trim() !== "" ? Number(raw) : NaN;
  if (!Number.isFinite(n)) return fallback;
  const whole = Math.round(n);
  return whole > 0 ? whole : fallback;
}

/** 50 to 100 in steps of 5; unreadable: 90. */
export function snapQuality(raw: unknown): number {
  const n = typeof raw === "number" ? raw : typeof raw === "string" && raw.trim() !== "" ? Number(raw) : NaN;
  if (!Number.isFinite(n)) return DEFAULT_SETTINGS.quality;
  return Math.min(100, Math.max(50, Math.round(n / 5) * 5));
}

export function sizeModeOf(raw: unknown): SizeMode {
  return SIZE_MODES.includes(raw as SizeMode) ? (raw as SizeMode) : "original";
}

export function policyOf(raw: unknown): ExistingFiles {
  return POLICIES.includes(raw as ExistingFiles) ? (raw as ExistingFiles) : "rename";
}

export function formatOf(raw: unknown): ExportFormat {
  return raw === "png" ? "png" : "jpeg";
}

/** "selected" needs at least 2 selected photos; below that the scope is "current". */
export function effectiveScope(scope: ExportScope, selectedCount: number): ExportScope {
  return scope === "selected" && selectedCount < 2 ? "current" : scope;
}

/** The format as the summary and the usage event name it. */
export function formatLabel(s: Pick<ExportSettings, "format" | "transparent" | "quality">): string {
  if (s.format === "png" && s.transparent) return "Transparent PNG";
  return s.format === "jpeg" ? `JPEG (${s.quality}%)` : "PNG";
}

export function sizeLabel(s: Pick<ExportSettings, "sizeMode" | "longEdge" | "shortEdge" | "width" | "height">): string {
  switch (s.sizeMode) {
    case "long_edge":
      return `Long ${s.longEdge}px`;
    case "short_edge":
      return `Short ${s.shortEdge}px`;
    case "dimensions":
      return `${s.width}×${s.height}`;
    default:
      return "Original";
  }
}
