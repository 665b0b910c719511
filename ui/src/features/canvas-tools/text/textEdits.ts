// The text tool's actions on the shown photo: add, select, change, move and
// delete texts, and keep the last style used. Nothing is written while the
// photo's editing waits for its saved edits (an unreadable sidecar does not stop it).
import type { BlockText, FreeText } from "../../../domain/photoEdit";
import { KEYS, settingsReader, writeSetting, type KeyValueStorage, type StickyTextStyle } from "../../../domain/settings";
import { useCanvasModes, type SelectedText } from "../../../state/canvasModes";
import { editsOf, updateEdits } from "../../../state/project";
import { editingWaits } from "../../../state/savedEdits";
import { photoSpaceOf } from "../../preview";
import {
  deleteText, freeTextId, newFreeText, newTextStyle, patchText, refAfterDelete, sameRef, styleOf, textOf, type TextRef,
} from "./textRules";

export interface TextToolPorts {
  storage: KeyValueStorage | null;
  now(): number;
  random(): number;
}

let ports: TextToolPorts = { storage: null, now: () => Date.now(), random: () => Math.random() };

export function installTextTool(p: TextToolPorts): () => void {
  ports = p;
  return () => {
    useCanvasModes.setState({ selectedText: null });
  };
}

export function readStickyTextStyle(): StickyTextStyle | null {
  return settingsReader(ports.storage).stickyTextStyle();
}

function storeStickyTextStyle(t: FreeText | BlockText) {
  writeSetting(ports.storage, KEYS.stickyTextStyle, JSON.stringify(styleOf(t)));
}

const refOf = (s: SelectedText): TextRef => (s.kind === "free" ? { kind: "free", id: s.id } : { kind: "boundary", index: s.index });

/** The selected text's reference on this photo, or null. */
export function selectedRefOf(selected: SelectedText | null, path: string): TextRef | null {
  return selected && selected.path === path ? refOf(selected) : null;
}

export function selectText(path: string, ref: TextRef | null) {
  useCanvasModes.setState({ selectedText: ref ? ({ path, ...ref } as SelectedText) : null });
}

/** The point a new text stands on: the centre of the shown crop, else of the photo. */
function newTextPoint(path: string): { x: number; y: number } | null {
  const crop = editsOf(path)?.crop;
  if (crop && [crop.cx, crop.cy, crop.w, crop.h].every(Number.isFinite) && crop.w > 0 && crop.h > 0) return { x: crop.cx, y: crop.cy };
  const size = photoSpaceOf(path);
  return size ? { x: size.width / 2, y: size.height / 2 } : null;
}

/** "Add text": a free text styled like the selected one (else the last style used), then selected. */
export function addText(path: string): boolean {
  if (editingWaits(path)) return false;
  const at = newTextPoint(path);
  if (!at) return false;
  const selected = textOf(editsOf(path) ?? {}, selectedRefOf(useCanvasModes.getState().selectedText, path));
  const text = newFreeText(at, newTextStyle(selected, readStickyTextStyle()), freeTextId(ports.now(), ports.random));
  updateEdits(path, (s) => ({ ...s, freeTexts: [...(s.freeTexts ?? []), text] }));
  selectText(path, { kind: "free", id: text.id });
  return true;
}

/**
 * Changes one text. A change of its font, size, colour or background
 * (`style`) becomes the last style used.
 */
export function editText(path: string, ref: TextRef, patch: Partial<FreeText & BlockText>, style = false) {
  if (editingWaits(path)) return;
  updateEdits(path, (s) => patchText(s, ref, patch));
  if (!style) return;
  const t = textOf(editsOf(path) ?? {}, ref);
  if (t) storeStickyTextStyle(t);
}

export function removeText(path: string, ref: TextRef) {
  if (editingWaits(path)) return;
  updateEdits(path, (s) => deleteText(s, ref));
  const sel = selectedRefOf(useCanvasModes.getState().selectedText, path);
  if (sel) selectText(path, refAfterDelete(sel, ref));
}

export const isSelected = (selected: SelectedText | null, path: string, ref: TextRef) =>
  sameRef(selectedRefOf(selected, path), ref);
