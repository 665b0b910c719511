// What each overlay drag changes: the edit one pointer movement makes for a label, a dot (alone or Correct-all), the house pin and the anchor's label, and what Escape puts back.
import type { PhotoEditState, Point } from "../../domain/photoEdit";
import { updateEdits } from "../../state/project";
import { previewPorts } from "./session";
import { imageDeltaFromScreen, viewScale, type PhotoView } from "./view";

export type DragKind = "label" | "dot" | "pin" | "badge";

export interface Drag {
  kind: DragKind;
  id: string;
  pointerId: number;
  x0: number;
  y0: number;
  started: boolean;
  /** The value the drag started from (offset, base offset, anchor point or label offset). */
  start: Point;
  /** For a dot: the place's projection. */
  projection: Point;
  correctAll: boolean;
  calibrationBefore: string;
  /** The photo's state when the drag began, for Escape. */
  before: PhotoEditState;
}

/** What each drag changes, put back by Escape (a Correct-all drag turns the camera). */
export const DRAG_KEYS: Record<DragKind | "correctAll", readonly (keyof PhotoEditState)[]> = {
  label: ["poiOffsets"],
  dot: ["poiBaseOffsets"],
  correctAll: ["calibration", "calibrationSource", "poiBaseOffsets", "yawFineTune", "pitchFineTune", "migrationOutcome"],
  pin: ["anchor", "anchorLabelOffset"],
  badge: ["anchorLabelOffset"],
};

/** Moves drag `d` to (dx, dy) screen pixels from where it began; `shown` is the photo's state as drawn. */
export function applyDrag(path: string, view: PhotoView, d: Drag, dx: number, dy: number, shown: PhotoEditState): void {
  const delta = imageDeltaFromScreen(view, dx, dy);
  const at = { x: d.start.x + delta.x, y: d.start.y + delta.y };
  switch (d.kind) {
    case "label":
      updateEdits(path, (s) => ({ ...s, poiOffsets: { ...(s.poiOffsets ?? {}), [d.id]: at } }));
      return;
    case "dot":
      if (d.correctAll) {
        // The place lands under the pointer: where the dot was drawn (its projection plus its base
        // offset) moved by the pointer. The solve drops that base offset: it corrected the former camera.
        previewPorts().correctAll(path, d.id, { x: d.projection.x + at.x, y: d.projection.y + at.y });
        return;
      }
      updateEdits(path, (s) => ({ ...s, poiBaseOffsets: { ...(s.poiBaseOffsets ?? {}), [d.id]: at } }));
      return;
    case "pin":
      updateEdits(path, (s) => {
        const from = s.anchor ?? shown.anchor;
        if (!from) return s;
        const { fromAddress: _placed, ...anchor } = from;
        const labelOffset = s.anchorLabelOffset ?? shown.anchorLabelOffset ?? 0;
        return { ...s, anchor: { ...anchor, pixelX: at.x, pixelY: at.y }, anchorLabelOffset: labelOffset };
      });
      return;
    case "badge": {
      const y = d.start.y + dy / viewScale(view).sy;
      updateEdits(path, (s) => ({ ...s, anchorLabelOffset: y }));
      return;
    }
  }
}
