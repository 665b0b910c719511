import { Select } from "radix-ui";
import { Check, ChevronDown } from "lucide-react";
import { fileName, SORT_KEYS, type SortKey } from "../../domain/photoOrder";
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
  const name = folder === null ? "" : fileName(folder.replace(/\/+$/, "")) || folder;

  return (
    <div className="fs-header" data-testid="filmstrip-header">
      <span className="fs-label">Folder:</span>
      <span className="fs-folder" title={folder ?? undefined}>
        {name}
      </span>
      <span className="fs-count" data-testid="filmstrip-count">
        {n} photo{n === 1 ? "" : "s"}
      </span>
      {shown !== null && (
        <>
          <span className="fs-sep" aria-hidden />
          <span className="fs-file" data-testid="filmstrip-file" title={shown}>
            {fileName(shown)}
          </span>
          <RatingStars />
        </>
      )}
      <span className="fs-grow" />
      {selected >= 2 && (
        <span className="fs-selnote" data-testid="filmstrip-selection">
          {selected} selected · Shift+click range · Ctrl+click toggle
        </span>
      )}
      <div className="fs-sort" title={SORT_HINT}>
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
    </div>
  );
}
