// What the AI edit workflow tells the user.
import { MAX_CONCURRENT_EDITS } from "./records";

export const SIGN_IN_TEXT = "Sign in to use AI edits";
export const SAMPLE_TEXT = "AI edits are not available on the sample photo — open your own photos to try them";
export const LIMIT_TEXT = `${MAX_CONCURRENT_EDITS} edits already running — wait for one to finish`;
export const DEGRADED_TEXT =
  "Delivered at reduced resolution due to a temporary server issue — Regenerate later for full 4K";
export const NOOP_TEXT = "The service saw no visible change on this photo — nothing was applied.";
export const PENDING_STILL_FAILS_TEXT =
  "The edited image still cannot be downloaded. It stays kept for you — check your connection and click again.";
export const DOWNLOAD_FAILED_TEXT =
  "Downloading the edited image failed. It is kept for you — click again to retry the download.";
export const FOREIGN_URL_TEXT =
  "The edit service sent the result from an address this app does not download from. Nothing was applied.";
export const GENERATE_TIMED_OUT_TEXT =
  "The edit service did not answer within 5 minutes, so the edit was stopped. Please try again.";
export const VERSION_PURGED_TEXT =
  "The saved version of this edit was removed from the cache. Click again to generate a new one.";
export const VERSION_NOT_ADDED_TEXT = "its saved edits could not be written, so the saved version was not re-applied.";
export const COMPOSITE_AGAIN_TEXT =
  "Compositing failed again. The result is still stored — try once more, or contact support if it keeps failing.";
export const COMPOSITE_KEPT_TEXT = "Compositing failed. The result is kept — click again to try once more.";
export const BATCH_FOLDER_CANCEL_TEXT = "Batch cancelled — folder changed";

export function editFailedText(status: number): string {
  return `Edit failed (${status})`;
}

export function compositeFailedText(error: string): string {
  return `Compositing failed: ${error.slice(0, 100)}`;
}

export function photoFailedText(fileName: string, error: string): string {
  return `${fileName}: ${error.slice(0, 120)}`;
}

/** The sticky warning for a result that could not be added to the photo's saved edits. */
export function notAddedText(o: { label: string; fileName: string; folder: string; stored: boolean }): string {
  if (o.stored)
    return (
      `The ${o.label} result for ${o.fileName} could not be added to its saved edits, because they could not be read or written. ` +
      `It is kept on this computer: open the folder "${o.folder}" and click ${o.label} on that photo to add it.`
    );
  return `The ${o.label} result for ${o.fileName} in "${o.folder}" could not be added to its saved edits, and no copy could be kept on this computer.`;
}
