// What the keyboard router needs to know about the open dialogs and photos.
import type { KeyContext } from "../../actions/keyboard";
import { anyDialogOpen, useDialogs } from "../../state/dialogs";
import { usePhotos } from "../../state/photos";

export function keyContext(): KeyContext {
  const d = useDialogs.getState();
  return {
    photosLoaded: usePhotos.getState().photos.length > 0,
    folderQuestionOpen: d.folderQuestion,
    modalOpen: d.chooser !== null || d.exportDialog,
    closeModal: () => useDialogs.setState({ chooser: null, exportDialog: false }),
    dialogOpen: anyDialogOpen(d) || d.accountMenu,
  };
}
