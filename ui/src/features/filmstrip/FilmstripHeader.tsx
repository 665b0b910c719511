import { Select } from "radix-ui";
import { Check, ChevronDown } from "lucide-react";
import { Hint } from "../../components/Hint";
import { fileName, SORT_KEYS, type SortKey } from "../../domain/photoOrder";
import { shownFolderName } from "../../state/folderName";
import { useSavedEdits } from "../../state/savedEdits";
import { MARKS_UNLISTED_TEXT } from "../../state/sidecarFolder";
import { usePhotos } from "../../state/photos";
import { applyPhotoSort } from "../../state/photoSort";
import { useProject } from "../../state/project";
import { RatingStars } from "./RatingStars";
import "./filmstrip.css";

const SORT_HINT = "Sort the filmstrip (export follows this order)";

/** "Folder:", the count, the shown file with its stars, and the sort controls. */
export function FilmstripHeader() {
  const folder = useProject((s) => s.folder);
  const shown = useProject((s) => s.shown);
  const sort = useProject((s) => s.sort);
  const n = usePhotos((s) => s.photos.length);
  const selected = useProject((s) => s.selected.length);
  const unlisted = useSavedEdits((s) => s.listingMessage !== null);
  const name = shownFolderName(folder);

  return (
    <div className="fs-header" data-testid="filmstrip-header">
      <span className="fs-label">Folder:</span>
      <Hint text={folder} side="top">
        <span className="fs-folder">{name}</span>
      </Hint>
      <span className="fs-count" data-testid="filmstrip-count">
        {n} photo{n === 1 ? "" : "s"}
      </span>
      {shown !== null && (
        <>
          <span className="fs-sep" aria-hidden />
          <Hint text={shown} side="top">
            <span className="fs-file" data-testid="filmstrip-file">
              {fileName(shown)}
            </span>
          </Hint>
          <RatingStars />
        </>
      )}
      {unlisted && (
        <span className="fs-selnote fs-unlisted" data-testid="filmstrip-unlisted">
          {MARKS_UNLISTED_TEXT}
        </span>
      )}
      <span className="fs-grow" />
      {selected >= 1 && (
        <span className="fs-selnote" data-testid="filmstrip-selection">
          {selected} selected · Shift+click range · Ctrl+click toggle
        </span>
      )}
      <Hint text={SORT_HINT} side="top">
        <div className="fs-sort">
          <span className="fs-label">Sort:</span>
          <Select.Root value={sort.key} onValueChange={(k) => applyPhotoSort(k as SortKey, sort.dir)}>
            <Select.Trigger className="fs-select" aria-label={SORT_HINT} data-testid="sort-key">
              <Select.Value />
              <Select.Icon className="fs-select-icon">
                <ChevronDown size={13} />
              </Select.Icon>
            </Select.Trigger>
            <Select.Portal>
              <Select.Content className="fs-select-menu" position="popper" side="top" sideOffset={4}>
                <Select.Viewport>
                  {SORT_KEYS.map((k) => (
                    <Select.Item key={k.key} value={k.key} className="fs-select-item">
                      <Select.ItemText>{k.label}</Select.ItemText>
                      <Select.ItemIndicator className="fs-select-tick">
                        <Check size={13} />
                      </Select.ItemIndicator>
                    </Select.Item>
                  ))}
                </Select.Viewport>
              </Select.Content>
            </Select.Portal>
          </Select.Root>
          <button
            type="button"
            className="fs-dir"
            data-testid="sort-dir"
            onClick={() => applyPhotoSort(sort.key, sort.dir === "asc" ? "desc" : "asc")}
          >
            {sort.dir === "asc" ? "A → Z" : "Z → A"}
          </button>
        </div>
      </Hint>
    </div>
  );
}
