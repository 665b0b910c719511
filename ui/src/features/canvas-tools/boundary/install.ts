// Puts the boundary tool into the frame: the Boundary tab's body, the grid
// layer, the canvas tool while drawing or editing points, and the keys
// (each only while it is the tool's: crop mode and anchor placement own
// Enter and Escape at other times).
import type { ActionRegistry } from "../../../actions/registry";
import type { KeyValueStorage } from "../../../domain/settings";
import { useCanvasModes } from "../../../state/canvasModes";
import { editsOf, useProject } from "../../../state/project";
import { registerCanvasOverlay, registerCanvasTool } from "../../canvas";
import { registerTabBody } from "../../tool-panel";
import { BoundaryTab } from "./BoundaryTab";
import { loadBoundaryGrid } from "./grid";
import { GridOverlay } from "./GridOverlay";
import { isClosed } from "./record";
import {
  closeDrawing,
  editablePath,
  escapeTool,
  flushStyle,
  isDrawing,
  isEditingPoints,
  onCanvasPointer,
  pointDragJustEnded,
  setBoundaryPorts,
  stopTools,
  togglePointEditing,
  undoLastPoint,
  type BoundaryPorts,
} from "./tool";

export const BOUNDARY_ACTIONS = {
  close: "boundary.close",
  undo: "boundary.undo-point",
  editPoints: "boundary.edit-points",
  leave: "boundary.leave",
} as const;

const onBoundaryTab = () => useProject.getState().activeTab === "boundary";
const shownClosed = () => {
  const shown = useProject.getState().shown;
  return shown !== null && isClosed(editsOf(shown)?.blockMarker);
};

function registerKeys(registry: ActionRegistry): () => void {
  return registry.register(
    {
      id: BOUNDARY_ACTIONS.close,
      label: "Close the boundary",
      keys: [{ code: "Enter" }, { code: "NumpadEnter" }],
      visible: () => isDrawing() && editablePath() !== null,
      // Enter is the drawing's while it runs (below 3 points it closes nothing, and presses no focused button).
      run: () => void closeDrawing(),
    },
    {
      id: BOUNDARY_ACTIONS.undo,
      label: "Undo last point",
      keys: [{ code: "KeyZ", ctrl: true }],
      visible: () => isDrawing() && editablePath() !== null,
      // At 3 points with texts nothing is taken, and the key goes on.
      run: () => undoLastPoint(),
    },
    {
      id: BOUNDARY_ACTIONS.editPoints,
      label: "Toggle point editing",
      keys: [{ code: "KeyE" }],
      visible: () => onBoundaryTab() && !isDrawing() && (isEditingPoints() || shownClosed()) && editablePath() !== null,
      run: () => togglePointEditing(),
    },
    {
      id: BOUNDARY_ACTIONS.leave,
      label: "Finish the boundary tool",
      keys: [{ code: "Escape" }],
      visible: () => isDrawing() || isEditingPoints(),
      run: () => escapeTool(),
    },
  );
}

/** The canvas tool is listed only while drawing or editing points, so the canvas shows its cursor at once. */
function followModes(): () => void {
  let off: (() => void) | null = null;
  const sync = () => {
    const m = useCanvasModes.getState();
    const want = m.boundaryMode || m.boundaryEdit;
    if (want && !off) {
      off = registerCanvasTool({
        id: "boundary",
        active: () => (isDrawing() || isEditingPoints()) && editablePath() !== null,
        onPointer: onCanvasPointer,
        cursor: m.boundaryMode ? "crosshair" : undefined,
      });
    } else if (!want && off) {
      off();
      off = null;
    }
  };
  sync();
  let drawing = useCanvasModes.getState().boundaryMode;
  const unsub = useCanvasModes.subscribe((m) => {
    // The cursor follows the mode: list the tool again when it changes.
    if (off && m.boundaryMode !== drawing) (off(), (off = null));
    drawing = m.boundaryMode;
    sync();
  });
  return () => {
    unsub();
    off?.();
  };
}

/** Drawing and point editing end with the photo, the tab or the boundary they were for. */
function endWithContext(): () => void {
  return useProject.subscribe((s, prev) => {
    if (s.shown !== prev.shown || s.folder !== prev.folder) flushStyle();
    if (!isDrawing() && !isEditingPoints()) return;
    const leftTab = s.activeTab !== prev.activeTab && s.activeTab !== "boundary";
    if (s.shown !== prev.shown || s.folder !== prev.folder || leftTab) return stopTools();
    if (isEditingPoints() && !isClosed(s.shown !== null ? s.edits[s.shown]?.blockMarker : null)) stopTools();
  });
}

/**
 * A press on a point followed quickly by a press that drags it makes the page
 * report a double-click, which would switch the point's smoothness: that
 * double-click is kept from the handle.
 */
function keepDragsFromDoubleClicks(): () => void {
  const onDoubleClick = (e: MouseEvent) => {
    if (e.target instanceof Element && e.target.closest(".pv-handle") && pointDragJustEnded(e.timeStamp)) e.stopPropagation();
  };
  window.addEventListener("dblclick", onDoubleClick, true);
  return () => window.removeEventListener("dblclick", onDoubleClick, true);
}

export function installBoundaryTool(opts: { ports: BoundaryPorts; storage: KeyValueStorage | null; registry: ActionRegistry }): () => void {
  setBoundaryPorts(opts.ports);
  loadBoundaryGrid(opts.storage);
  const stops = [
    registerTabBody("boundary", BoundaryTab),
    registerCanvasOverlay({ id: "boundary-grid", order: 20, Component: GridOverlay }),
    registerKeys(opts.registry),
    followModes(),
    endWithContext(),
    keepDragsFromDoubleClicks(),
  ];
  return () => {
    stops.forEach((s) => s());
    flushStyle();
    stopTools();
    setBoundaryPorts(null);
  };
}
