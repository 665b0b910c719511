// Which dialogs and overlays are open. The keyboard router reads it: while the
// chooser or the export dialog is open only Escape works, and while the
// folder question is open nothing does.
import { create } from "zustand";

export interface ChooserRequest {
  path: string;
  /** Shown even when the folder has no photos. */
  keepOpenWhenEmpty: boolean;
}

export interface DialogState {
  settings: boolean;
  about: boolean;
  whatsNew: boolean;
  accountMenu: boolean;
  chooser: ChooserRequest | null;
  exportDialog: boolean;
  /** The folder question asked once a folder is ready (shoot origin). */
  folderQuestion: boolean;
  /** Open dialogs of other features, by name (library, profiles, …). */
  others: Readonly<Record<string, boolean>>;
}

export const useDialogs = create<DialogState>(() => ({
  settings: false,
  about: false,
  whatsNew: false,
  accountMenu: false,
  chooser: null,
  exportDialog: false,
  folderQuestion: false,
  others: {},
}));

export function setOtherDialog(name: string, open: boolean) {
  useDialogs.setState((d) => ({ others: { ...d.others, [name]: open } }));
}

/** Any in-page dialog open (the arrows, 0 and Ctrl+E stay off then). */
export function anyDialogOpen(d: DialogState = useDialogs.getState()): boolean {
  return (
    d.settings || d.about || d.whatsNew || d.chooser !== null || d.exportDialog || d.folderQuestion ||
    Object.values(d.others).some(Boolean)
  );
}

/** Per-folder dialogs close when a folder opens. */
export function closeFolderDialogs() {
  useDialogs.setState({ exportDialog: false, folderQuestion: false, others: {} });
}
