// Library bundles: the whole library or one profile written to a zip, and a
// zip read back, merged into the stored lists and its logos and fonts copied
// in. The native side packs and unpacks the zip; the settings are ours.
import { isCustomFontId } from "../../domain/customFonts";
import type { Commands } from "../../platform/commands";
import type { Favorite } from "../../state/favorites";
import { carriesFont, type Profile } from "../profiles";
import {
  importedProfileId,
  mergeExportPresets,
  mergeFavorites,
  mergeProfiles,
  resolveConflicts,
  type ProfileConflict,
} from "./importMerge";
import {
  LIBRARY_FILE_NAME,
  libraryJsonText,
  profileBundleFileName,
  readLibraryJson,
  type StoredExportPreset,
} from "./libraryJson";

/** A stored list as this module needs it: what is kept now, and replacing it. */
export interface StoredListPort<T> {
  read(): T[];
  write(items: T[]): void;
}

export interface BundleDeps {
  commands: Pick<Commands, "exportLibrary" | "pickLibraryBundle" | "readLibraryBundle" | "importLibraryAssets">;
  favorites: StoredListPort<Favorite>;
  profiles: StoredListPort<Profile>;
  exportPresets: StoredListPort<StoredExportPreset>;
  defaultLogoId(): string | null;
  setDefaultLogoId(id: string): void;
  refreshLogos(): Promise<void>;
  refreshFonts(): Promise<void>;
  /** A message box; resolves once it is closed. */
  alert(text: string): Promise<unknown>;
  now(): number;
  random(): number;
}

export type ImportItem = "profiles" | "favorites" | "exportPresets" | "logos" | "fonts";
export const IMPORT_ITEMS: readonly ImportItem[] = ["profiles", "favorites", "exportPresets", "logos", "fonts"];
export type ImportSelection = Record<ImportItem, boolean>;

/** What the import dialog offers for one picked bundle. */
export interface ImportDraft {
  zipPath: string;
  favorites: Favorite[];
  profiles: Profile[];
  exportPresets: StoredExportPreset[];
  defaultLogoId: string | null;
  logoCount: number;
  fontCount: number;
  selection: ImportSelection;
}

export function importCounts(d: ImportDraft): Record<ImportItem, number> {
  return {
    profiles: d.profiles.length,
    favorites: d.favorites.length,
    exportPresets: d.exportPresets.length,
    logos: d.logoCount,
    fonts: d.fontCount,
  };
}

export const LIBRARY_IMPORTED = "Library imported.";

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The fonts and logo a profile's look needs on another computer. */
export function profileAssets(p: Profile): { fontIds: string[]; logoIds: string[] } {
  const fonts = [p.fontId, carriesFont(p) ? p.style?.fontId : undefined, p.boundaryTextStyle?.fontId];
  const fontIds = [...new Set(fonts.filter(isCustomFontId))];
  const logoIds = typeof p.logoId === "string" && p.logoId !== "" ? [p.logoId] : [];
  return { fontIds, logoIds };
}

export function createBundles(deps: BundleDeps) {
  const { commands: c } = deps;
  const newId = () => importedProfileId(deps.now(), deps.random);
  const alert = (text: string) => deps.alert(text).catch(() => undefined);

  return {
    /** The account menu's "Export library…": every list and, by null id lists, every asset. */
    async exportLibrary() {
      const json = libraryJsonText({
        favorites: deps.favorites.read(),
        profiles: deps.profiles.read(),
        exportPresets: deps.exportPresets.read(),
        defaultLogoId: deps.defaultLogoId(),
      });
      try {
        const path = await c.exportLibrary(json, null, null, LIBRARY_FILE_NAME);
        if (path !== null) await alert(`Library exported to:\n${path}`);
      } catch (e) {
        await alert(`Export failed: ${errorText(e)}`);
      }
    },

    /** One profile with its starred places, export preset, fonts and logo; never the rest of the library. */
    async exportProfileBundle(profile: Profile) {
      const keys = new Set(Array.isArray(profile.favoritePoiIds) ? profile.favoritePoiIds : []);
      const presets = deps.exportPresets
        .read()
        .filter((p) => typeof profile.exportPresetId === "string" && p.id === profile.exportPresetId)
        .map(({ outputDir: _dir, ...rest }) => rest as StoredExportPreset);
      const json = libraryJsonText({
        favorites: deps.favorites.read().filter((f) => keys.has(f.key)),
        profiles: [profile],
        exportPresets: presets,
        defaultLogoId: null,
      });
      const { fontIds, logoIds } = profileAssets(profile);
      try {
        const path = await c.exportLibrary(json, logoIds, fontIds, profileBundleFileName(profile.name));
        if (path !== null) await alert(`Profile "${profile.name}" exported to:\n${path}`);
      } catch (e) {
        await alert(`Export failed: ${errorText(e)}`);
      }
    },

    /** The account menu's "Import library…": the picked bundle's contents, or null. */
    async readBundleForImport(): Promise<ImportDraft | null> {
      try {
        const zipPath = await c.pickLibraryBundle();
        if (zipPath === null) return null;
        const info = await c.readLibraryBundle(zipPath);
        const doc = readLibraryJson(typeof info.library_json === "string" ? info.library_json : "");
        const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : 0);
        const draft: ImportDraft = {
          zipPath,
          ...doc,
          logoCount: count(info.logo_count),
          fontCount: count(info.font_count),
          selection: { profiles: true, favorites: true, exportPresets: true, logos: true, fonts: true },
        };
        const counts = importCounts(draft);
        for (const item of IMPORT_ITEMS) draft.selection[item] = counts[item] > 0;
        return draft;
      } catch (e) {
        await alert(`Could not read bundle: ${errorText(e)}`);
        return null;
      }
    },

    /**
     * Merges the chosen items; answers the profiles that need the user's
     * choice (the caller opens the conflict dialog), after saying
     * "Library imported." when there are none.
     */
    async importBundle(draft: ImportDraft, selection: ImportSelection): Promise<ProfileConflict[]> {
      if (selection.favorites) deps.favorites.write(mergeFavorites(deps.favorites.read(), draft.favorites));
      let conflicts: ProfileConflict[] = [];
      if (selection.profiles) {
        const merged = mergeProfiles(deps.profiles.read(), draft.profiles, newId);
        deps.profiles.write(merged.profiles);
        conflicts = merged.conflicts;
      }
      if (selection.exportPresets)
        deps.exportPresets.write(mergeExportPresets(deps.exportPresets.read(), draft.exportPresets));
      let assetsFailed = false;
      if (selection.logos || selection.fonts) {
        try {
          await c.importLibraryAssets(draft.zipPath, selection.logos, selection.fonts);
        } catch (e) {
          assetsFailed = true;
          await alert(`Asset import failed: ${errorText(e)}`);
        }
        // Logos copied before a failure stay in the library, so the lists are read again either way.
        if (selection.logos) {
          await deps.refreshLogos();
          if (!assetsFailed && draft.defaultLogoId !== null && deps.defaultLogoId() === null)
            deps.setDefaultLogoId(draft.defaultLogoId);
        }
        if (selection.fonts) await deps.refreshFonts();
      }
      if (conflicts.length === 0 && !assetsFailed) await alert(LIBRARY_IMPORTED);
      return conflicts;
    },

    resolveProfileConflicts(conflicts: readonly ProfileConflict[]) {
      deps.profiles.write(resolveConflicts(deps.profiles.read(), conflicts, newId));
    },
  };
}

export type Bundles = ReturnType<typeof createBundles>;

