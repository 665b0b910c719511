// Starts the library for one run: the stored favourites and default logo,
// both lists (and the custom fonts registered), the default logo's preview
// for the canvas, the bundle flows behind the account menu, and the watch
// for assets the open folder needs but this computer lacks.
import { isRecord, KEYS, readStoredList, settingsReader, writeSetting, type KeyValueStorage } from "../../domain/settings";
import type { Commands } from "../../platform/commands";
import { loadFavorites, setFavorites, useFavorites } from "../../state/favorites";
import { useFontLibrary, useLogoLibrary } from "../../state/libraries";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { showToast } from "../../state/toasts";
import { profileListPort } from "../profiles";
import { createBundles, type StoredListPort } from "./bundles";
import { isStoredExportPreset, type StoredExportPreset } from "./libraryJson";
import { collectFontUses, findMissing, missingKeys, missingLogLine, nothingMissing, MISSING_CLOSE_MS } from "./missingAssets";
import { libraryOps, setLibraryOps, useImportState, useMissingNotice } from "./session";
import { createFontLibrary, createLogoLibrary, type RegisterFont } from "./stores";

export interface LibraryPorts {
  commands: Commands;
  storage: KeyValueStorage | null;
  log(...a: unknown[]): void;
  alert(text: string): Promise<unknown>;
  registerFont: RegisterFont;
  fontsChanged(): void;
  now(): number;
  random(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** Hands imported export presets to the export dialog, which keeps and stores its list whole. */
  replaceExportPresets?(items: StoredExportPreset[]): void;
  /** The export dialog's presets when the storage refused them (kept in memory only); null while stored. */
  readExportPresets?(): ReadonlyArray<{ id: string; name: string; outputDir?: string }> | null;
}

export const EXPORT_PRESETS_NOT_SAVED =
  "Your export presets could not be saved on this computer; they are kept until Velmorant closes.";

/** A stored list read and written whole; a refused write is logged, and with `warning` shown once. */
function storedList<T>(p: Pick<LibraryPorts, "storage" | "log">, key: string, accept: (v: unknown) => v is T, warning?: string): StoredListPort<T> {
  let kept: T[] | null = null;
  let warned = false;
  return {
    read: () => kept ?? readStoredList(p.storage, key, accept).items,
    write: (items) => {
      if (writeSetting(p.storage, key, JSON.stringify(items))) {
        kept = null;
        return;
      }
      // Kept for this run so a later read does not lose what the storage refused.
      kept = items;
      p.log(`[Library] Could not store ${key}`);
      if (warning && !warned) {
        warned = true;
        showToast({ text: warning, tone: "warning", sticky: true });
      }
    },
  };
}

/**
 * Export presets go through the export dialog when it is there: an import
 * replaces its list, and after a refused storage write the presets it keeps
 * in memory are the ones read (otherwise they are read as stored).
 */
export function exportPresetsPort(
  p: Pick<LibraryPorts, "storage" | "log" | "replaceExportPresets" | "readExportPresets">,
): StoredListPort<StoredExportPreset> {
  const stored = storedList<StoredExportPreset>(p, KEYS.exportPresets, isStoredExportPreset, EXPORT_PRESETS_NOT_SAVED);
  if (!p.replaceExportPresets) return stored;
  const dialog = p.readExportPresets;
  return {
    read: () => {
      const items = dialog?.();
      return items ? items.map((x): StoredExportPreset => ({ ...x })) : stored.read();
    },
    write: p.replaceExportPresets,
  };
}

export function installLibrary(p: LibraryPorts): () => void {
  loadFavorites(p.storage);
  useLogoLibrary.setState({ defaultLogoId: settingsReader(p.storage).defaultLogoId() });
  const deps = { commands: p.commands, storage: p.storage, log: p.log, registerFont: p.registerFont, fontsChanged: p.fontsChanged };
  const logos = createLogoLibrary(deps);
  const fonts = createFontLibrary(deps);
  const bundles = createBundles({
    commands: p.commands,
    favorites: { read: () => [...useFavorites.getState().items], write: (items) => void setFavorites(items) },
    // The Profile tab's list: an import shows there at once and is stored with its warning.
    profiles: profileListPort,
    exportPresets: exportPresetsPort(p),
    defaultLogoId: () => useLogoLibrary.getState().defaultLogoId,
    setDefaultLogoId: (id) => logos.setDefaultLogoId(id),
    refreshLogos: logos.refresh,
    refreshFonts: fonts.refresh,
    alert: p.alert,
    now: p.now,
    random: p.random,
  });
  setLibraryOps({ logos, fonts, bundles });
  void logos.refresh();
  void fonts.refresh();

  // The canvas draws the default logo from its preview.
  const fetchDefault = () => {
    const s = useLogoLibrary.getState();
    if (s.defaultLogoId !== null && s.logos.some((l) => l.id === s.defaultLogoId)) void logos.getDataUrl(s.defaultLogoId);
  };
  const stops = [
    useLogoLibrary.subscribe((s, prev) => {
      if (s.defaultLogoId !== prev.defaultLogoId || s.logos !== prev.logos || s.dataUrls !== prev.dataUrls) fetchDefault();
    }),
    watchMissingAssets(p),
  ];
  return () => {
    stops.forEach((s) => s());
    if (libraryOps()?.logos === logos) setLibraryOps(null);
  };
}

/** Account menu: "Export library…". */
export function exportLibrary() {
  void libraryOps()?.bundles.exportLibrary();
}

/** Account menu: "Import library…": the picked bundle opens the import dialog. */
export async function importLibrary() {
  const o = libraryOps();
  if (!o || useImportState.getState().busy) return;
  useImportState.setState({ busy: true });
  try {
    const draft = await o.bundles.readBundleForImport();
    if (draft) useImportState.setState({ draft });
  } finally {
    useImportState.setState({ busy: false });
  }
}

function watchMissingAssets(p: LibraryPorts): () => void {
  let folder: string | null = null;
  let reported = new Set<string>();
  let timer: unknown = null;
  const close = () => {
    if (timer !== null) p.clearTimeout(timer);
    timer = null;
    if (useMissingNotice.getState().missing !== null) useMissingNotice.setState({ missing: null });
  };
  const check = () => {
    const project = useProject.getState();
    if (project.folder !== folder) {
      folder = project.folder;
      reported = new Set();
      close();
    }
    const logos = useLogoLibrary.getState();
    const fonts = useFontLibrary.getState();
    if (!logos.loaded || !fonts.loaded || usePhotos.getState().photos.length === 0) return;
    const uses = collectFontUses(isRecord(project.labelStyle) ? project.labelStyle : null, project.edits);
    const missing = findMissing(
      uses,
      fonts.customFonts.map((f) => f.id),
      logos.defaultLogoId,
      logos.logos.map((l) => l.id),
    );
    if (nothingMissing(missing)) return close();
    const keys = missingKeys(missing);
    if (keys.every((k) => reported.has(k))) return;
    keys.forEach((k) => reported.add(k));
    p.log(missingLogLine(missing));
    if (timer !== null) p.clearTimeout(timer);
    const seq = useMissingNotice.getState().seq + 1;
    useMissingNotice.setState({ missing, seq });
    timer = p.setTimeout(() => {
      timer = null;
      if (useMissingNotice.getState().seq === seq) useMissingNotice.setState({ missing: null });
    }, MISSING_CLOSE_MS);
  };
  const stops = [
    useProject.subscribe((s, prev) => {
      if (s.folder !== prev.folder || s.edits !== prev.edits || s.labelStyle !== prev.labelStyle) check();
    }),
    useLogoLibrary.subscribe((s, prev) => {
      if (s.logos !== prev.logos || s.defaultLogoId !== prev.defaultLogoId || s.loaded !== prev.loaded) check();
    }),
    useFontLibrary.subscribe((s, prev) => {
      if (s.customFonts !== prev.customFonts || s.loaded !== prev.loaded) check();
    }),
    usePhotos.subscribe((s, prev) => {
      if (s.photos.length !== prev.photos.length) check();
    }),
  ];
  check();
  return () => {
    stops.forEach((s) => s());
    close();
  };
}
