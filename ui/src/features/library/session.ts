// The run's library: the operations made once at start, the import dialog's
// state, and the missing-assets notice with its per-folder memory.
import { create } from "zustand";
import type { Bundles, ImportDraft } from "./bundles";
import type { ProfileConflict } from "./importMerge";
import type { MissingAssets } from "./missingAssets";
import type { FontLibrary, LogoLibrary } from "./stores";

export interface LibraryOps {
  logos: LogoLibrary;
  fonts: FontLibrary;
  bundles: Bundles;
}

let ops: LibraryOps | null = null;

export function setLibraryOps(o: LibraryOps | null) {
  ops = o;
}

/** The installed operations; null before the application starts. */
export function libraryOps(): LibraryOps | null {
  return ops;
}

export interface ImportState {
  /** The bundle shown in "Import library". */
  draft: ImportDraft | null;
  /** Profiles waiting in "Profile conflicts". */
  conflicts: ProfileConflict[] | null;
  busy: boolean;
}

export const useImportState = create<ImportState>(() => ({ draft: null, conflicts: null, busy: false }));

export interface MissingNotice {
  missing: MissingAssets | null;
  /** Grows with each showing, so the closing timer belongs to one. */
  seq: number;
}

export const useMissingNotice = create<MissingNotice>(() => ({ missing: null, seq: 0 }));
