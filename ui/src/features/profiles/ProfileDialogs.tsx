// The profile dialogs, mounted with the window rather than the tab: an
// application's place question must outlive a tab or folder change.
import { MergeQuestionDialog } from "./MergeQuestionDialog";
import { SaveProfileDialog } from "./SaveProfileDialog";

export function ProfileDialogs() {
  return (
    <>
      <SaveProfileDialog />
      <MergeQuestionDialog />
    </>
  );
}
