// The Text tab ("Text Labels"): "Add text", the photo's texts (the closed
// boundary's, then the free ones) and the selected text's editor.
import { Plus, Trash2 } from "lucide-react";
import { Hint } from "../../../components/Hint";
import type { BlockMarker, PhotoEditState } from "../../../domain/photoEdit";
import { useCanvasModes } from "../../../state/canvasModes";
import { useProject } from "../../../state/project";
import { useEditingWaits } from "../../../state/savedEdits";
import { usePhotos } from "../../../state/photos";
import { boundaryClosed } from "../../preview";
import { textTabOpenBoundaryNote } from "../messages";
import "../controls.css";
import "./text.css";
import { addText, isSelected, removeText, selectText, selectedRefOf } from "./textEdits";
import { textOf, type TextRef } from "./textRules";
import { TextEditor } from "./TextEditor";

export const DELETE_TEXT_HINT = "Delete this text";
export const NO_TEXTS_LINE = "Add text anywhere on the photo.";
export const FOLLOWS_BOUNDARY = "Follows the boundary";

const EMPTY: PhotoEditState = {};

interface ListedText {
  ref: TextRef;
  content: string;
  boundary: boolean;
}

function listedTexts(s: PhotoEditState): ListedText[] {
  const out: ListedText[] = [];
  if (boundaryClosed(s.blockMarker))
    (s.blockMarker.texts ?? []).forEach((t, index) => out.push({ ref: { kind: "boundary", index }, content: t.content, boundary: true }));
  for (const t of s.freeTexts ?? []) out.push({ ref: { kind: "free", id: t.id }, content: t.content, boundary: false });
  return out;
}

function TextRow(props: { path: string; item: ListedText; selected: boolean; disabled: boolean }) {
  const { path, item } = props;
  return (
    <li className={`text-row ${props.selected ? "text-row-selected" : ""}`} data-testid="text-row" data-selected={props.selected}>
      <button type="button" className="text-row-main" onClick={() => selectText(path, item.ref)}>
        <span className={`text-row-content ${item.content === "" ? "text-row-empty" : ""}`}>{item.content || "(empty)"}</span>
        {item.boundary && <span className="text-row-tag">{FOLLOWS_BOUNDARY}</span>}
      </button>
      <Hint text={DELETE_TEXT_HINT}>
        <button
          type="button"
          className="btn btn-ghost btn-icon text-row-delete"
          data-testid="delete-text"
          aria-label={DELETE_TEXT_HINT}
          disabled={props.disabled}
          onClick={() => removeText(path, item.ref)}
        >
          <Trash2 size={14} />
        </button>
      </Hint>
    </li>
  );
}

export function TextTab({ path }: { path: string | null }) {
  const state = useProject((p) => (path === null ? EMPTY : p.edits[path] ?? EMPTY));
  const selected = useCanvasModes((m) => m.selectedText);
  const disabled = useEditingWaits(path);
  const shown = usePhotos((s) => s.photos.some((p) => p.path === path && (p.base64 || p.hires_base64)));
  if (path === null) return null;
  const items = listedTexts(state);
  const ref = selectedRefOf(selected, path);
  const marker = state.blockMarker;
  // A boundary text is edited only while it shows: on a closed boundary.
  const text = ref?.kind === "boundary" && !boundaryClosed(marker) ? null : textOf(state, ref);
  const points = marker?.points?.length ?? 0;
  const openTexts = marker && points > 0 && !boundaryClosed(marker) ? ((marker as BlockMarker).texts?.length ?? 0) : null;
  return (
    <div className="ct-tab text-tab" data-testid="text-tab">
      <section className="ct-panel">
        <h3 className="panel-heading">Text Labels</h3>
        {openTexts !== null && (
          <p className="ct-note" data-testid="text-open-boundary-note">
            {textTabOpenBoundaryNote(openTexts, points)}
          </p>
        )}
        <button
          type="button"
          className="btn btn-primary text-add"
          data-testid="add-text"
          disabled={disabled || !shown}
          onClick={() => addText(path)}
        >
          <Plus size={15} />
          Add text
        </button>
        {items.length === 0 ? (
          <p className="ct-empty" data-testid="text-none">
            {NO_TEXTS_LINE}
          </p>
        ) : (
          <ul className="text-list" data-testid="text-list">
            {items.map((item) => (
              <TextRow
                key={item.ref.kind === "free" ? `f-${item.ref.id}` : `b-${item.ref.index}`}
                path={path}
                item={item}
                selected={isSelected(selected, path, item.ref)}
                disabled={disabled}
              />
            ))}
          </ul>
        )}
      </section>
      {ref && text && <TextEditor path={path} textRef={ref} text={text} marker={marker} disabled={disabled} />}
    </div>
  );
}
