// Export presets: four built-ins (never stored) and the user's own, kept as
// one JSON list in web storage. The list is read once at start and written
// whole after every change; a damaged stored text is kept aside, and a list
// that cannot be written stays in memory for the session.
import { KEYS, readStoredList, writeSetting, type KeyValueStorage } from "../../domain/settings";
import type { ExportFormat } from "./naming";
import {
  DEFAULT_PATTERN,
  SIZE_FALLBACKS,
  formatOf,
  pixelsOr,
  policyOf,
  sizeModeOf,
  snapQuality,
  type ExportSettings,
  type PresetField,
  type SizeMode,
} from "./settings";

export interface ExportPreset extends Pick<ExportSettings, PresetField>, Partial<Pick<ExportSettings, "outputDir" | "sameFolder">> {
  /** Only presets the user saved carry a destination (`outputDir`, `sameFolder`). */
  id: string;
  name: string;
  isBuiltIn: boolean;
}

const builtIn = (
  id: string,
  name: string,
  format: ExportFormat,
  quality: number,
  sizeMode: SizeMode,
  [longEdge, shortEdge, width, height]: [number, number, number, number],
  dontEnlarge: boolean,
  subfolder: string,
  namingPattern: string,
): ExportPreset =>
  Object.freeze({
    id, name, isBuiltIn: true, format, quality, sizeMode, longEdge, shortEdge, width, height, dontEnlarge, subfolder,
    existingFiles: "rename", namingPattern,
  });

export const BUILT_IN_PRESETS: readonly ExportPreset[] = Object.freeze([
  builtIn("web", "Web", "jpeg", 85, "long_edge", [2048, 1500, 1920, 1080], true, "", "{original}_web"),
  builtIn("social", "Social Media", "jpeg", 90, "long_edge", [1600, 1200, 1600, 1200], true, "", "{original}_social"),
  builtIn("print", "Print / Full Res", "jpeg", 95, "original", [4500, 3000, 4500, 3000], false, "", "{original}_print"),
  builtIn("archive", "Archive (PNG)", "png", 100, "original", [4500, 3000, 4500, 3000], false, "archive", "{original}_archive"),
]);

export const PRESETS_NOT_SAVED =
  "Your export presets could not be saved on this computer; they are kept until Velmorant closes.";

type Raw = Record<string, unknown>;
const isRecord = (v: unknown): v is Raw => typeof v === "object" && v !== null && !Array.isArray(v);

/** A stored entry worth listing: it has an id and a name. */
export function isStoredPreset(v: unknown): v is Raw {
  return isRecord(v) && typeof v.id === "string" && v.id !== "" && typeof v.name === "string";
}

/**
 * A stored preset, or one from a bundle, read with the dialog's own rules:
 * quality snapped, unknown modes and policies back to their defaults, sizes
 * by the field rule. The destination keys stay only when present.
 */
export function readPreset(v: Raw): ExportPreset {
  const p: ExportPreset = {
    id: String(v.id),
    name: String(v.name),
    isBuiltIn: false,
    format: formatOf(v.format),
    quality: snapQuality(v.quality),
    sizeMode: sizeModeOf(v.sizeMode),
    longEdge: pixelsOr(v.longEdge, SIZE_FALLBACKS.longEdge),
    shortEdge: pixelsOr(v.shortEdge, SIZE_FALLBACKS.shortEdge),
    width: pixelsOr(v.width, SIZE_FALLBACKS.width),
    height: pixelsOr(v.height, SIZE_FALLBACKS.height),
    dontEnlarge: v.dontEnlarge !== false,
    subfolder: typeof v.subfolder === "string" ? v.subfolder : "",
    existingFiles: policyOf(v.existingFiles),
    namingPattern: typeof v.namingPattern === "string" ? v.namingPattern : DEFAULT_PATTERN,
  };
  if (Object.hasOwn(v, "sameFolder")) p.sameFolder = v.sameFolder === true;
  if (typeof v.outputDir === "string") p.outputDir = v.outputDir;
  return p;
}

/**
 * The settings after applying a preset. Transparency is switched off; the
 * destination changes only where the preset names one, and not at all when
 * `withDestination` is false (a profile applies its preset that way).
 */
export function applyPreset(s: ExportSettings, preset: ExportPreset | Raw, withDestination = true): ExportSettings {
  const p = readPreset(preset as unknown as Raw);
  const next: ExportSettings = {
    ...s,
    format: p.format,
    transparent: false,
    quality: p.quality,
    sizeMode: p.sizeMode,
    longEdge: p.longEdge,
    shortEdge: p.shortEdge,
    width: p.width,
    height: p.height,
    dontEnlarge: p.dontEnlarge,
    subfolder: p.subfolder,
    existingFiles: p.existingFiles,
    namingPattern: p.namingPattern,
  };
  if (withDestination) {
    if (typeof p.sameFolder === "boolean") next.sameFolder = p.sameFolder;
    if (p.outputDir) next.outputDir = p.outputDir;
  }
  return next;
}

/** The preset "Save Preset" makes: the current settings with their destination. */
export function presetFromSettings(s: ExportSettings, name: string, nowMs: number): ExportPreset {
  return {
    id: `custom-export-${nowMs}`,
    name: name.trim(),
    isBuiltIn: false,
    format: s.format,
    quality: s.quality,
    sizeMode: s.sizeMode,
    longEdge: s.longEdge,
    shortEdge: s.shortEdge,
    width: s.width,
    height: s.height,
    dontEnlarge: s.dontEnlarge,
    subfolder: s.subfolder,
    existingFiles: s.existingFiles,
    namingPattern: s.namingPattern,
    outputDir: s.outputDir,
    sameFolder: s.sameFolder,
  };
}

/** The user's presets, read once; `warn` is told once when a write fails. */
export function createPresetList(storage: KeyValueStorage | null, warn: (text: string) => void) {
  const read = readStoredList(storage, KEYS.exportPresets, isStoredPreset);
  let items: ExportPreset[] = read.items.map(readPreset);
  let warned = false;
  let unsaved = false;
  const write = () => {
    unsaved = !writeSetting(storage, KEYS.exportPresets, JSON.stringify(items));
    if (unsaved && !warned) {
      warned = true;
      warn(PRESETS_NOT_SAVED);
    }
  };
  return {
    damaged: read.damaged,
    /** The last write was refused: the list is kept in memory only. */
    unsaved: () => unsaved,
    items: (): readonly ExportPreset[] => items,
    add(p: ExportPreset) {
      items = [...items, p];
      write();
    },
    remove(id: string) {
      items = items.filter((p) => p.id !== id);
      write();
    },
    /** The whole list at once (a library import); each preset passes the dialog's rules. */
    replace(raw: readonly unknown[]) {
      items = raw.filter(isStoredPreset).map(readPreset);
      write();
    },
  };
}

export type PresetList = ReturnType<typeof createPresetList>;
