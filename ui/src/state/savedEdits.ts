// Whether the open folder's saved edits have been read: the sidecars feature
// sets it while it lists and reads them; the canvas, the tool panel and the
// Info tab's "Reset Image Edits" read it. Until that feature runs, every
// photo counts as read.
import { create } from "zustand";

/** reading: not read yet; unlisted: the folder's listing failed; unreadable: the file could not be read. */
export type SavedEditsStatus = "reading" | "unlisted" | "unreadable";

export interface SavedEditsState {
  /** The folder's photos and saved edits are still being read. */
  folderReading: boolean;
  /** Photos whose saved edits are not (yet) in memory; others are read. */
  byPath: Readonly<Record<string, SavedEditsStatus>>;
  /** The message of the failed listing, shown where the edits cannot be reset. */
  listingMessage: string | null;
}

export const READING_FOLDER_TEXT = "Reading this folder's photos and saved edits...";
export const READING_PHOTO_TEXT = "Reading this photo's saved edits...";
export const UNREADABLE_TEXT = "This photo's saved edits could not be read. Editing it will replace them.";

export const useSavedEdits = create<SavedEditsState>(() => ({ folderReading: false, byPath: {}, listingMessage: null }));

/** The line a panel shows instead of acting on the photo, or null when its edits are read. */
export function savedEditsLine(s: SavedEditsState, path: string | null): string | null {
  if (path === null) return null;
  switch (s.byPath[path]) {
    case "reading":
      return READING_PHOTO_TEXT;
    case "unlisted":
      return s.listingMessage ?? READING_PHOTO_TEXT;
    case "unreadable":
      return UNREADABLE_TEXT;
    default:
      return null;
  }
}
