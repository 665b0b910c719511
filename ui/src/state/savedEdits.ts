// Whether the open folder's saved edits have been read, as the views show it:
// the sidecars feature projects its folder sidecar state (state/sidecarFolder)
// into this store; the canvas, the tool panel, the filmstrip, the banners and
// the Info tab read it. Until that feature runs, every photo counts as read.
import { create } from "zustand";
import {
  LISTING_FAILED_TEXT,
  READING_FOLDER_TEXT,
  READING_PHOTO_TEXT,
  READING_SELECTED_TEXT,
  UNREADABLE_TEXT,
  unreadableSelectedText,
} from "./sidecarFolder";

export { LISTING_FAILED_TEXT, READING_FOLDER_TEXT, READING_PHOTO_TEXT, UNREADABLE_TEXT };

/** reading: not read yet; unlisted: the folder's listing failed; unreadable: the file could not be read. */
export type SavedEditsStatus = "reading" | "unlisted" | "unreadable";

export interface SavedEditsState {
  /** The folder's photos and saved edits are still being read. */
  folderReading: boolean;
  /** Photos whose saved edits are not (yet) in memory; others are read. */
  byPath: Readonly<Record<string, SavedEditsStatus>>;
  /** The message of the failed listing, shown where the edits cannot be reset. */
  listingMessage: string | null;
  /** Retries the failed listing at once ("Try again"); null while nothing failed. */
  retryListing: (() => void) | null;
  /** Saves into the open folder fail: the folder's name, the cause in plain words and the photos not saved; null while saving works. */
  saveFailure: { folder: string; cause: string; unsaved: readonly string[] } | null;
}

export const useSavedEdits = create<SavedEditsState>(() => ({
  folderReading: false,
  byPath: {},
  listingMessage: null,
  retryListing: null,
  saveFailure: null,
}));

/** The line a panel shows instead of acting on the photo, or null when its edits are read. */
export function savedEditsLine(s: SavedEditsState, path: string | null): string | null {
  if (path === null) return null;
  switch (s.byPath[path]) {
    case "reading":
      return READING_PHOTO_TEXT;
    case "unlisted":
      return s.listingMessage ?? LISTING_FAILED_TEXT;
    case "unreadable":
      return UNREADABLE_TEXT;
    default:
      return null;
  }
}

/** The photo's edits are not in memory yet, so its editing panels wait. */
export function isWaiting(s: SavedEditsState, path: string | null): boolean {
  const st = path === null ? undefined : s.byPath[path];
  return st === "reading" || st === "unlisted";
}

/**
 * Editing the photo waits: its saved edits are still being read, or the
 * folder's listing failed. Every editing tool (the Edit image tab and crop,
 * the boundary, the texts) asks this before it changes the photo, and its
 * panel shows the line instead. An unreadable sidecar does not stop editing:
 * the panel shows the unreadable line above its body, and the sidecar itself
 * is not replaced until a re-read decides.
 */
export function editingWaits(path: string | null): boolean {
  return isWaiting(useSavedEdits.getState(), path);
}

/** editingWaits for a component, kept current. */
export function useEditingWaits(path: string | null): boolean {
  return useSavedEdits((s) => isWaiting(s, path));
}

/** The line for a selection of several photos, or null. */
export function selectionLine(s: SavedEditsState, selected: readonly string[], names: (p: string) => string): string | null {
  if (selected.length < 2) return null;
  const statuses = selected.map((p) => s.byPath[p]);
  if (statuses.some((x) => x === "unlisted")) return s.listingMessage ?? LISTING_FAILED_TEXT;
  if (statuses.some((x) => x === "reading")) return READING_SELECTED_TEXT;
  const bad = selected.filter((p) => s.byPath[p] === "unreadable");
  return bad.length > 0 ? unreadableSelectedText(bad.map(names)) : null;
}
