// What the start screen and the top bar show about opening folders: an
// opening under way ("Loading…"), the start-up reopen message and the last
// opening error.
import { create } from "zustand";

export interface FolderOpeningState {
  /** A folder dialog answer or a drop is being opened. */
  busy: boolean;
  /** Why the last folder was not reopened at start, or null. */
  reopenMessage: string | null;
  /** The last opening's failure text, shown where the user started it. */
  error: string | null;
}

export const useFolderOpening = create<FolderOpeningState>(() => ({ busy: false, reopenMessage: null, error: null }));
