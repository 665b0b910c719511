import { memo, useEffect, useRef } from "react";
import { Slider } from "radix-ui";
import { Check, FolderOpen, FolderSearch, ImageOff } from "lucide-react";
import { Hint } from "../../components/Hint";
import { ThumbnailTile } from "../../components/ThumbnailTile";
import { fileName } from "../../domain/photoOrder";
import type { ThumbnailQueue } from "../../domain/thumbnailQueue";
import { useDialogs } from "../../state/dialogs";
import { chooseFilter, clickPhoto, setThumbSize, tickAllShown } from "./chooser";
import {
  chipCounts,
  filterPhotos,
  loadLabel,
  photosPerRow,
  THUMB_SIZE_MAX,
  THUMB_SIZE_MIN,
  type ChooserFilter,
} from "./chooserModel";
import type { FolderFlows } from "./flows";
import { NavigatorTree } from "./NavigatorTree";
import { useChooser } from "./store";
import "./folder.css";

export const folderName = (path: string) => fileName(path.replace(/\/+$/, "")) || path;

/**
 * "Choose photos to load": the folder's photos with ticks, filters and the
 * folder tree. Escape closes it through the keyboard router.
 */
export function PhotoChooser(props: { flows: FolderFlows }) {
  const request = useDialogs((s) => s.chooser);
  if (request === null) return null;
  return <ChooserDialog flows={props.flows} />;
}

function ChooserDialog({ flows }: { flows: FolderFlows }) {
  const c = useChooser();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.focus();
  }, []);

  const shown = filterPhotos(c.photos, c.edited, c.filter);
  const counts = chipCounts(c.photos, c.edited);
  const k = c.photos.filter((p) => c.ticked.has(p)).length;
  const n = c.photos.length;
  const allShownTicked = shown.length > 0 && shown.every((p) => c.ticked.has(p));
  const perRow = photosPerRow(c.size);
  const path = c.path ?? "";

  return (
    <div className="chooser-backdrop">
      <div
        ref={box}
        className="chooser"
        role="dialog"
        aria-modal="true"
        aria-labelledby="chooser-title"
        tabIndex={-1}
        data-testid="chooser"
      >
        <header className="chooser-head">
          <h2 id="chooser-title">Choose photos to load</h2>
          <div className="chooser-folder">
            <FolderOpen size={15} aria-hidden />
            <Hint text={path}>
              <span className="chooser-folder-name">{folderName(path)}</span>
            </Hint>
            <span className="chooser-folder-count" data-testid="chooser-count">
              {c.listing ? "listing…" : `${n} photo${n === 1 ? "" : "s"}`}
            </span>
          </div>
        </header>

        {!c.listing && counts.edited > 0 && (
          <div className="chooser-chips" role="radiogroup" aria-label="Filter">
            {(
              [
                ["all", `All (${counts.all})`],
                ["not-edited", `Not edited (${counts.notEdited})`],
                ["edited", `Edited (${counts.edited})`],
              ] as [ChooserFilter, string][]
            ).map(([f, label]) => (
              <button
                key={f}
                type="button"
                role="radio"
                aria-checked={c.filter === f}
                className={"chip" + (c.filter === f ? " is-on" : "")}
                onClick={() => chooseFilter(f)}
              >
                {label}
              </button>
            ))}
          </div>
        )}
        {c.scanFailed && (
          <p className="chooser-note" role="note">
            Edited photos are not marked: this folder's saved edits could not be listed.
          </p>
        )}

        <div className="chooser-body">
          <aside className="chooser-folders">
            <h3 className="nav-title">FOLDERS</h3>
            <div className="nav-scroll">
              <NavigatorTree flows={flows} place="chooser" current={c.path} />
            </div>
            <button type="button" className="btn chooser-browse" onClick={() => void flows.browseInChooser()}>
              <FolderSearch size={14} aria-hidden /> Browse…
            </button>
          </aside>
          <div className="chooser-grid-wrap">
            {c.listing ? (
              <div className="chooser-empty">
                <span className="spin-ring" aria-hidden /> Listing photos…
              </div>
            ) : n === 0 ? (
              <div className="chooser-empty">
                <ImageOff size={22} aria-hidden />
                No photos in this folder.
              </div>
            ) : shown.length === 0 ? (
              <div className="chooser-empty">No photos match this filter.</div>
            ) : (
              <div
                className="chooser-grid"
                data-testid="chooser-grid"
                data-per-row={perRow}
                style={{ gridTemplateColumns: `repeat(${perRow}, minmax(0, 1fr))` }}
              >
                {shown.map((p) => (
                  <ChooserTile
                    key={p}
                    path={p}
                    queue={flows.thumbnails}
                    ticked={c.ticked.has(p)}
                    edited={c.edited.has(p)}
                  />
                ))}
              </div>
            )}
          </div>
        </div>

        <footer className="chooser-bar">
          <button
            type="button"
            className="btn btn-ghost"
            disabled={shown.length === 0}
            onClick={() => tickAllShown(!allShownTicked)}
          >
            {allShownTicked ? "Uncheck all" : "Check all"}
          </button>
          <span className="chooser-hint">Shift+click selects a range</span>
          <label className="chooser-size">
            <span>Thumbnails</span>
            <Slider.Root
              className="slider"
              min={THUMB_SIZE_MIN}
              max={THUMB_SIZE_MAX}
              step={1}
              value={[c.size]}
              onValueChange={(v) => setThumbSize(v[0] ?? c.size)}
              aria-label="Thumbnails"
            >
              <Slider.Track className="slider-track">
                <Slider.Range className="slider-range" />
              </Slider.Track>
              <Slider.Thumb className="slider-thumb" aria-label="Thumbnails" />
            </Slider.Root>
          </label>
          <span className="chooser-selected" data-testid="chooser-selected">
            {k} of {n} selected
          </span>
          <span className="chooser-spacer" />
          <button type="button" className="btn" onClick={() => flows.closeChooser()}>
            Cancel
          </button>
          <button
            type="button"
            className="btn"
            disabled={c.listing}
            onClick={() => void flows.loadFromChooser("all")}
          >
            Load all
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={c.listing || k === 0}
            onClick={() => void flows.loadFromChooser("ticked")}
          >
            {loadLabel(k)}
          </button>
        </footer>
      </div>
    </div>
  );
}

const ChooserTile = memo(function ChooserTile(props: {
  path: string;
  queue: ThumbnailQueue;
  ticked: boolean;
  edited: boolean;
}) {
  const name = fileName(props.path);
  return (
    <button
      type="button"
      className={"chooser-tile" + (props.ticked ? " is-ticked" : "")}
      aria-pressed={props.ticked}
      data-path={props.path}
      onClick={(e) => clickPhoto(props.path, e.shiftKey)}
    >
      <ThumbnailTile path={props.path} queue={props.queue} alt={name} />
      <span className="chooser-tick" aria-hidden>
        {props.ticked && <Check size={12} strokeWidth={3} />}
      </span>
      {props.edited && <span className="chooser-edited">EDITED</span>}
      <span className="chooser-name">{name}</span>
    </button>
  );
});
