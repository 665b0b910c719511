// What the canvas overlays draw differently by mode: the boundary tool and
// its edit handles (switched by the canvas tools), and whether a drag on the
// canvas is in flight (work that must not run per pointer move waits for it).
import { create } from "zustand";

export interface CanvasModes {
  /** The boundary tool is active: an open boundary shows where it closes. */
  boundaryMode: boolean;
  /** The closed boundary's points are shown as handles. */
  boundaryEdit: boolean;
  /** Index of the selected boundary point, or null. */
  selectedPoint: number | null;
  /** A label, dot, pin or badge is being dragged. */
  dragging: boolean;
  /** The text selected with the text tool: a free text by id, a boundary text by its index. */
  selectedText: SelectedText | null;
}

export type SelectedText = { path: string } & ({ kind: "free"; id: string } | { kind: "boundary"; index: number });

export const useCanvasModes = create<CanvasModes>(() => ({
  boundaryMode: false,
  boundaryEdit: false,
  selectedPoint: null,
  dragging: false,
  selectedText: null,
}));

export function setCanvasDragging(dragging: boolean) {
  if (useCanvasModes.getState().dragging !== dragging) useCanvasModes.setState({ dragging });
}
