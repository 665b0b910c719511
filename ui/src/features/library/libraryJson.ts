// "library.json", the settings half of a library bundle: starred places,
// profiles, export presets and the default logo. The zip around it is the
// native side's; this module writes and reads the text.
import { isRecord } from "../../domain/settings";
import { isFavorite, type Favorite } from "../../state/favorites";
import { withoutShowPin, type Profile } from "../profiles";

export interface StoredExportPreset {
  id: string;
  name: string;
  outputDir?: string;
  [k: string]: unknown;
}

export interface LibraryDocument {
  favorites: Favorite[];
  profiles: Profile[];
  exportPresets: StoredExportPreset[];
  defaultLogoId: string | null;
}

export const LIBRARY_FILE_NAME = "velmorant-library.zip";

export function isStoredExportPreset(v: unknown): v is StoredExportPreset {
  return isRecord(v) && typeof v.id === "string";
}

/**
 * A style as bundles carry it: `showPin` false, in its own place when the
 * style has the key, else right after `showArrow`, else last. Readers of
 * older versions expect the key.
 */
export function withShowPinOff(style: Record<string, unknown>): Record<string, unknown> {
  if ("showPin" in style) return { ...style, showPin: false };
  const out: Record<string, unknown> = {};
  let placed = false;
  for (const [k, v] of Object.entries(style)) {
    out[k] = v;
    if (k === "showArrow") {
      out.showPin = false;
      placed = true;
    }
  }
  if (!placed) out.showPin = false;
  return out;
}

export function libraryJsonText(doc: LibraryDocument): string {
  return JSON.stringify({
    version: 1,
    favorites: doc.favorites,
    profiles: doc.profiles.map((p) => (isRecord(p.style) ? { ...p, style: withShowPinOff(p.style) } : p)),
    exportPresets: doc.exportPresets,
    defaultLogoId: doc.defaultLogoId,
  });
}

/**
 * The settings of a bundle. An empty text is a bundle without settings;
 * text that is not a JSON object throws, and the caller reports it.
 * Entries that are not records of their kind are left out.
 */
export function readLibraryJson(text: string): LibraryDocument {
  const v: unknown = JSON.parse(text === "" ? "{}" : text);
  if (!isRecord(v)) throw new Error("library.json is not an object");
  const list = (x: unknown) => (Array.isArray(x) ? (x as unknown[]) : []);
  const profiles = list(v.profiles).filter(
    (p): p is Profile => isRecord(p) && typeof p.id === "string" && typeof p.name === "string" && isRecord(p.style),
  );
  return {
    favorites: list(v.favorites).filter(isFavorite),
    profiles: profiles.map((p) => ({ ...p, style: withoutShowPin(p.style) })),
    exportPresets: list(v.exportPresets).filter(isStoredExportPreset),
    defaultLogoId: typeof v.defaultLogoId === "string" && v.defaultLogoId !== "" ? v.defaultLogoId : null,
  };
}

/** The suggested file name of one profile's bundle. */
export function profileBundleFileName(name: string): string {
  const safe = name.replace(/[\\/:*?"<>|]+/g, "_").trim();
  return (safe === "" ? "profile" : safe) + ".zip";
}
