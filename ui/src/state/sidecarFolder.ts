// The open folder's sidecar state: whether its saved edits have been listed
// and read. The sidecars feature writes it; the canvas, panels, filmstrip and
// export dialog read it through the tests and texts below.
import { create } from "zustand";

export interface FolderSidecarState {
  /** Raised by every folder opening; an asynchronous step of an older one stops. */
  gen: number;
  folder: string | null;
  /** The listing of the folder's sidecars has not succeeded yet. */
  scanPending: boolean;
  /** The last listing attempt failed. */
  scanFailed: boolean;
  /** Every photo of the folder, once a listing succeeded or failed. */
  paths: ReadonlySet<string>;
  /** Photos with a sidecar not read yet. */
  unread: ReadonlySet<string>;
  /** Every sidecar of the folder has been read. */
  restored: boolean;
  /** Photos whose sidecar exists but could not be read or parsed. */
  unreadable: ReadonlySet<string>;
}

const none: ReadonlySet<string> = new Set();

export function initialSidecarState(): FolderSidecarState {
  return { gen: 0, folder: null, scanPending: false, scanFailed: false, paths: none, unread: none, restored: true, unreadable: none };
}

export const useSidecarFolder = create<FolderSidecarState>(() => initialSidecarState());

/** The photo's saved edits are not in memory yet: nothing may be written for it. */
export function isAwaiting(s: FolderSidecarState, path: string): boolean {
  return (s.scanFailed && s.paths.has(path)) || s.scanPending || s.unread.has(path);
}

export function isRestoring(s: FolderSidecarState): boolean {
  return !s.restored && (s.scanPending || s.unread.size > 0);
}

export function listingFailed(s: FolderSidecarState): boolean {
  return s.scanFailed && s.scanPending;
}

// ---- texts -------------------------------------------------------------------

export const READING_FOLDER_TEXT = "Reading this folder's photos and saved edits...";
export const NO_PHOTOS_TEXT = "No photos in this folder.";
export const SELECT_IMAGE_TEXT = "Select an image";
export const READING_PHOTO_TEXT = "Reading this photo's saved edits...";
export const READING_SELECTED_TEXT = "Reading the saved edits of the selected photos...";
export const LISTING_FAILED_TEXT =
  "This folder's saved edits could not be listed yet. Velmorant tries again 5 seconds after each attempt.";
export const UNREADABLE_TEXT = "This photo's saved edits could not be read. Editing it will replace them.";
export const EXPORT_READING_TEXT =
  "Reading the saved edits of the photos to export. Export is available once they are read.";
export const EXPORT_LISTING_FAILED_TEXT =
  "This folder's saved edits could not be listed yet, so its photos would export without them. Export is available once they are listed and read. Velmorant tries again 5 seconds after each attempt.";
export const MARKS_UNLISTED_TEXT = "Edited photos are not marked: this folder's saved edits could not be listed.";
export const NOT_LISTED_TITLE = "Saved Edits Not Listed";
export const NOT_LISTED_MESSAGE =
  "This folder's saved edits could not be listed, so no change is saved to it until they are. Velmorant tries again 5 seconds after each attempt. A change made now is not kept if the app quits or another folder opens first, and a photo's saved edits replace it when they show. To stop waiting, open this folder again or open another one: the changes made since it opened are then named, and not kept.";
export const TRY_AGAIN_LABEL = "Try again";

/** The banner while saves into the open folder fail. */
export const saveFailedNotice = (folder: string, cause: string) => `Velmorant can't save changes in \u201c${folder}\u201d: ${cause}`;
export const unsavedLine = (count: number) =>
  `${count === 1 ? "1 photo holds changes" : `${count} photos hold changes`} that are not saved yet. Velmorant tries again with the next change and every 5 seconds.`;

/** "A", "A and B", "A, B and C", "A, B, C and 2 more photos". */
export function nameList(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? "";
  if (names.length <= 3) return `${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}`;
  const rest = names.length - 3;
  return `${names.slice(0, 3).join(", ")} and ${rest} more photo${rest === 1 ? "" : "s"}`;
}

export function unreadableSelectedText(names: readonly string[]): string {
  return names.length === 1
    ? `${names[0]}'s saved edits could not be read. Editing it will replace them.`
    : `The saved edits of ${nameList(names)} could not be read. Editing one of these photos will replace its saved edits.`;
}

/** The canvas's line, or null when the photo shows. */
export function canvasText(s: FolderSidecarState, photoCount: number, shown: string | null): string | null {
  if (s.folder !== null && isRestoring(s)) return listingFailed(s) ? LISTING_FAILED_TEXT : READING_FOLDER_TEXT;
  if (photoCount === 0) return NO_PHOTOS_TEXT;
  if (shown === null) return SELECT_IMAGE_TEXT;
  return null;
}

/** The export dialog's text while photos to export are awaiting, or null (for the export feature). */
export function exportBlockedText(s: FolderSidecarState, paths: readonly string[]): string | null {
  if (!paths.some((p) => isAwaiting(s, p))) return null;
  return listingFailed(s) ? EXPORT_LISTING_FAILED_TEXT : EXPORT_READING_TEXT;
}
