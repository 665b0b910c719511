// 'Apply "{name}"': what to do with the folder's places when a profile
// brings its own.
import { Dialog } from "radix-ui";
import { focusPrimary } from "../../components/dialogFocus";
import { useOpenMark } from "./useOpenMark";
import { useProfiles } from "./store";
import { mergeQuestion, REPLACE_NOTE } from "./tabTexts";

export const MERGE_DIALOG = "profileMerge";

export function MergeQuestionDialog() {
  const q = useProfiles((s) => s.question);
  useOpenMark(MERGE_DIALOG, q !== null);
  const answer = (c: "replace" | "add" | "keep") => {
    useProfiles.setState({ question: null });
    q?.answer(c);
  };
  return (
    <Dialog.Root open={q !== null} onOpenChange={(o) => !o && answer("keep")}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content className="dialog pf-dialog" data-testid="profile-merge-dialog" aria-describedby={undefined} onOpenAutoFocus={focusPrimary}>
          <div className="dialog-header">
            <Dialog.Title className="dialog-title">Apply "{q?.name}"</Dialog.Title>
          </div>
          <div className="dialog-body">
            <p className="pf-question" data-testid="profile-merge-text">
              {q ? mergeQuestion(q.count) : ""}
            </p>
            <div className="pf-choices">
              <button type="button" className="btn btn-primary" data-autofocus data-testid="profile-merge-replace" onClick={() => answer("replace")}>
                Replace POIs
              </button>
              <p className="pf-choice-note">{REPLACE_NOTE}</p>
              <button type="button" className="btn" data-testid="profile-merge-add" onClick={() => answer("add")}>
                Add to current POIs
              </button>
              <button type="button" className="btn" data-testid="profile-merge-keep" onClick={() => answer("keep")}>
                Keep only current POIs
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
