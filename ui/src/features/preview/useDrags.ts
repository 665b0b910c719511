// The overlay's pointer drags: the start rule, pointer capture, Shift, Escape and the Correct-all hand-off, as one set of handlers per dragged thing.
import { useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { PhotoEditState, Point } from "../../domain/photoEdit";
import { setCanvasDragging } from "../../state/canvasModes";
import { editsOf } from "../../state/project";
import { DRAG_KEYS, applyDrag, type Drag, type DragKind } from "./dragKinds";
import { putBack, useEscapeCancelsDrag } from "./dragCancel";
import { previewPorts } from "./session";
import { dragMovement, type PhotoView } from "./view";

export function useDrags(path: string, view: PhotoView, toolActive: boolean, drawn: PhotoEditState) {
  // A pin placed from the address exists only as drawn: dragging it makes it the user's, label height included.
  const shown = useRef(drawn);
  shown.current = drawn;
  const drag = useRef<Drag | null>(null);

  const begin = (kind: DragKind, id: string, start: Point, projection: Point = { x: 0, y: 0 }) => (e: ReactPointerEvent<Element>) => {
    if (toolActive || e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    const correctAll = kind === "dot" && previewPorts().correctAllOn();
    drag.current = {
      kind,
      id,
      pointerId: e.pointerId,
      x0: e.clientX,
      y0: e.clientY,
      started: false,
      start,
      projection,
      correctAll,
      calibrationBefore: JSON.stringify(editsOf(path)?.calibration ?? null),
      before: editsOf(path) ?? {},
    };
  };

  // Escape while a drag is held: everything it moved goes back, and it ends without its follow-up.
  useEscapeCancelsDrag(() => {
    const d = drag.current;
    if (!d) return false;
    drag.current = null;
    if (d.started) putBack(path, d.before, DRAG_KEYS[d.correctAll ? "correctAll" : d.kind]);
    return d.started;
  });

  const move = (e: ReactPointerEvent<Element>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    const vertical = d.kind === "badge";
    const m = dragMovement(vertical ? 0 : e.clientX - d.x0, e.clientY - d.y0, e.shiftKey && !vertical, d.started);
    if (!m.started) return;
    if (!d.started) {
      d.started = true;
      setCanvasDragging(true);
    }
    applyDrag(path, view, d, m.dx, m.dy, shown.current);
  };

  const end = (e: ReactPointerEvent<Element>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    drag.current = null;
    (e.currentTarget as Element).releasePointerCapture?.(e.pointerId);
    if (!d.started) return;
    setCanvasDragging(false);
    if (d.correctAll && JSON.stringify(editsOf(path)?.calibration ?? null) !== d.calibrationBefore) {
      previewPorts().correctAllEnded(path);
    }
  };

  const handlers = (kind: DragKind, id: string, start: Point, projection?: Point) => ({
    onPointerDown: begin(kind, id, start, projection),
    onPointerMove: move,
    onPointerUp: end,
    onPointerCancel: end,
  });
  return handlers;
}

/** The pointer handlers of one dragged thing, by kind. */
export type Handlers = ReturnType<typeof useDrags>;
