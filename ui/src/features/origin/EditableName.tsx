// A name edited in place: double-click to edit, Enter or leaving the field
// keeps the text, Escape puts the old one back.
import { useState } from "react";
import { Hint } from "../../components/Hint";
import { RENAME_HINT } from "./cardTexts";

export function EditableName({ name, onRename }: { name: string; onRename(text: string): void }) {
  const [draft, setDraft] = useState<string | null>(null);
  if (draft === null)
    return (
      <Hint text={RENAME_HINT}>
        <span className="origin-name" data-testid="origin-name" onDoubleClick={() => setDraft(name)}>
          {name}
        </span>
      </Hint>
    );
  const commit = () => {
    onRename(draft);
    setDraft(null);
  };
  return (
    <input
      className="origin-name-input"
      data-testid="origin-name-input"
      aria-label="Address label"
      value={draft}
      autoFocus
      onFocus={(e) => e.currentTarget.select()}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          commit();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          setDraft(null);
        }
      }}
    />
  );
}
