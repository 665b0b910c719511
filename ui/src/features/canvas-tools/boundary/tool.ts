// The boundary tool on the shown photo: drawing (clicks add points, a click
// near the first point or Enter closes), Undo, Edit Shape, Clear, point
// editing (E) with point drags, the style changes, and the keys. Nothing
// happens without a shown photo, and nothing is written while its editing
// waits (its saved edits still being read, or the folder's listing failed).
import type { BlockMarker, PhotoEditState, Point } from "../../../domain/photoEdit";
import { setCanvasDragging, useCanvasModes } from "../../../state/canvasModes";
import { useBoundaryStyle } from "../../../state/boundaryStyle";
import { editsOf, updateEdits, useProject } from "../../../state/project";
import { editingWaits } from "../../../state/savedEdits";
import type { CanvasPointer } from "../../canvas";
import { dragMovement, imageDeltaFromScreen, screenPointFromImage, type PhotoView } from "../../preview";
import {
  CANCEL,
  CLEAR_BOUNDARY_CONFIRM,
  CLEAR_BOUNDARY_TITLE,
  NEW_BOUNDARY_CONFIRM,
  NEW_BOUNDARY_TITLE,
  clearBoundaryQuestion,
  newBoundaryQuestion,
} from "../messages";
import {
  GRAB_DISTANCE_PX,
  addPoint,
  clickAction,
  closeBoundary,
  isClosed,
  movePoint,
  nearestPoint,
  newBoundary,
  pointCount,
  removeBoundary,
  styleOf,
  textCount,
  undoPoint,
  withStyle,
  type BoundaryLookStyle,
  type LooseStyle,
} from "./record";

export interface BoundaryPorts {
  now(): number;
  /** The shell's OK / Cancel box; true for OK. */
  confirm(text: string, options: { title: string; okLabel: string; cancelLabel: string }): Promise<boolean>;
  /** The folder's style for the next boundary, or null when it has none. */
  folderNextStyle(): LooseStyle;
  /** Stores the folder's style for the next boundary (written into its sidecars). */
  setFolderNextStyle(style: BoundaryLookStyle): void;
  log(...a: unknown[]): void;
}

let ports: BoundaryPorts | null = null;

export function setBoundaryPorts(p: BoundaryPorts | null) {
  ports = p;
}

// ---- where the tool may act ------------------------------------------------------

/** The shown photo when its edits may change now, else null. */
export function editablePath(): string | null {
  const p = useProject.getState();
  if (p.shown === null || editingWaits(p.shown)) return null;
  return p.shown;
}

const markerOf = (path: string): BlockMarker | null => editsOf(path)?.blockMarker ?? null;
const modes = () => useCanvasModes.getState();
export const isDrawing = () => modes().boundaryMode;
export const isEditingPoints = () => modes().boundaryEdit;

function setModes(drawing: boolean, editing: boolean) {
  const m = modes();
  if (m.boundaryMode !== drawing || m.boundaryEdit !== editing || m.selectedPoint !== null)
    useCanvasModes.setState({ boundaryMode: drawing, boundaryEdit: editing, selectedPoint: null });
}

export const stopTools = () => setModes(false, false);

function change(path: string, fn: (s: PhotoEditState) => PhotoEditState) {
  updateEdits(path, fn);
}

async function ask(text: string, title: string, ok: string): Promise<boolean> {
  if (!ports) return false;
  try {
    return await ports.confirm(text, { title, okLabel: ok, cancelLabel: CANCEL });
  } catch (e) {
    ports.log("[Boundary] The question could not be shown:", e);
    return false;
  }
}

// ---- drawing ---------------------------------------------------------------------------

/** "Start Drawing": asks first over an open boundary with points; a new drawing then replaces it. */
export async function startDrawing(): Promise<void> {
  const path = editablePath();
  if (path === null) return;
  const m = markerOf(path);
  if (m && !isClosed(m) && pointCount(m) > 0) {
    const ok = await ask(newBoundaryQuestion(textCount(m), pointCount(m)), NEW_BOUNDARY_TITLE, NEW_BOUNDARY_CONFIRM);
    // The photo may have changed while the box was open.
    if (!ok || editablePath() !== path) return;
    change(path, removeBoundary);
  }
  setModes(true, false);
}

export function toggleDrawing(): void {
  if (isDrawing()) stopTools();
  else void startDrawing();
}

/** A click while drawing: the first point creates the boundary; near the first of 3+ points it closes. */
export function drawClick(path: string, view: PhotoView, at: Point, inside = true): void {
  const m = markerOf(path);
  const n = pointCount(m);
  const distance =
    n > 0 ? Math.hypot(...diff(screenPointFromImage(view, m!.points[0]!), screenPointFromImage(view, at))) : null;
  const action = clickAction(m, distance);
  if (action === "close") return void closeDrawing();
  // Off the photo only a click that closes counts.
  if (!inside) return;
  if (action === "start") {
    const marker = newBoundary(at, useBoundaryStyle.getState().current, ports?.folderNextStyle() ?? null, ports?.now() ?? Date.now());
    change(path, (s) => ({ ...s, blockMarker: marker }));
    return;
  }
  change(path, (s) => (s.blockMarker ? { ...s, blockMarker: addPoint(s.blockMarker, at) } : s));
}

const diff = (a: Point, b: Point): [number, number] => [a.x - b.x, a.y - b.y];

/** Enter, or a click on the first point: closes a boundary of 3 points or more and stops drawing. */
export function closeDrawing(): boolean {
  const path = editablePath();
  if (path === null || !isDrawing()) return false;
  const m = markerOf(path);
  if (!m || pointCount(m) < 3) return false;
  change(path, (s) => (s.blockMarker ? { ...s, blockMarker: closeBoundary(s.blockMarker) } : s));
  stopTools();
  return true;
}

/** Ctrl+Z or "Undo": the last point goes (never below 3 with texts; the only point takes the boundary). */
export function undoLastPoint(): boolean {
  const path = editablePath();
  if (path === null || !isDrawing()) return false;
  const before = editsOf(path) ?? {};
  const after = undoPoint(before);
  if (after === before) return false;
  change(path, undoPoint);
  return true;
}

// ---- the closed boundary ---------------------------------------------------------------

/** "Edit Shape": the ring opens again and drawing resumes. */
export function editShape(): void {
  const path = editablePath();
  if (path === null) return;
  const m = markerOf(path);
  if (!m || pointCount(m) === 0) return;
  change(path, (s) => (s.blockMarker ? { ...s, blockMarker: { ...s.blockMarker, closed: false } } : s));
  setModes(true, false);
}

/** "Clear": the boundary goes (asking first when it has texts); free texts stay. */
export async function clearBoundary(): Promise<void> {
  const path = editablePath();
  if (path === null) return;
  const m = markerOf(path);
  if (!m) return;
  const n = textCount(m);
  if (n > 0) {
    const ok = await ask(clearBoundaryQuestion(n), CLEAR_BOUNDARY_TITLE, CLEAR_BOUNDARY_CONFIRM);
    if (!ok || editablePath() !== path) return;
  }
  change(path, removeBoundary);
  stopTools();
}

/** E: point editing of a closed boundary on and off. */
export function togglePointEditing(): boolean {
  const path = editablePath();
  if (path === null) return false;
  if (isEditingPoints()) {
    stopTools();
    return true;
  }
  if (!isClosed(markerOf(path))) return false;
  setModes(false, true);
  return true;
}

/** Escape: leaves point editing, else stops drawing. */
export function escapeTool(): boolean {
  if (!isEditingPoints() && !isDrawing()) return false;
  stopTools();
  return true;
}

// ---- style -----------------------------------------------------------------------------

let folderWrite: ReturnType<typeof setTimeout> | null = null;
/** Slider drags change the style many times a second; the folder's sidecars are written once it rests. */
export const FOLDER_STYLE_DELAY_MS = 400;

/** A style change: the shown boundary takes it, and it becomes the style of the next boundary. */
export function changeStyle(fn: (s: BoundaryLookStyle) => BoundaryLookStyle): void {
  const path = editablePath();
  if (path === null) return;
  const m = markerOf(path);
  if (!m) return;
  const style = fn(styleOf(m));
  change(path, (s) => (s.blockMarker ? { ...s, blockMarker: withStyle(s.blockMarker, style) } : s));
  useBoundaryStyle.setState({ current: style });
  if (folderWrite !== null) clearTimeout(folderWrite);
  folderWrite = setTimeout(() => {
    folderWrite = null;
    ports?.setFolderNextStyle(style);
  }, FOLDER_STYLE_DELAY_MS);
}

/** The pending folder write, now (leaving the folder or the page must not lose it). */
export function flushStyle(): void {
  if (folderWrite === null) return;
  clearTimeout(folderWrite);
  folderWrite = null;
  ports?.setFolderNextStyle(useBoundaryStyle.getState().current);
}

// ---- the canvas pointer ----------------------------------------------------------------

interface PointDrag {
  index: number;
  pointerId: number;
  x0: number;
  y0: number;
  start: Point;
  started: boolean;
}

let pointDrag: PointDrag | null = null;
let pointDragEndedAt = -Infinity;

/** A double-click this soon after a point drag ended belongs to the drag (its second press moved the point). */
export const DRAG_THEN_DOUBLE_CLICK_MS = 500;

export function pointDragJustEnded(now: number): boolean {
  return now - pointDragEndedAt < DRAG_THEN_DOUBLE_CLICK_MS;
}

/** Ends a held point drag: the point stays where it was moved, and the canvas no longer counts as dragged. */
function endPointDrag(at: number) {
  const d = pointDrag;
  pointDrag = null;
  if (d?.started) {
    setCanvasDragging(false);
    pointDragEndedAt = at;
  }
}

// Point editing that ends mid-drag (Escape, E, another tab) takes the tool off the canvas
// before the pointer is let go: the drag ends with it.
useCanvasModes.subscribe((m) => {
  if (!m.boundaryEdit && pointDrag) endPointDrag(performance.now());
});

export function onCanvasPointer(p: CanvasPointer): void {
  const view = p.view;
  if (!view) return;
  const path = editablePath();
  if (path === null || path !== p.path) return;
  const e = p.event;
  if (isDrawing()) {
    if (p.kind === "down" && e.button === 0) drawClick(path, view, { x: p.x, y: p.y }, p.inside);
    return;
  }
  if (!isEditingPoints()) return;
  const m = markerOf(path);
  if (!m) return;
  if (p.kind === "down") {
    if (e.button !== 0) return;
    const screen = m.points.map((q) => screenPointFromImage(view, q));
    const i = nearestPoint(screen, screenPointFromImage(view, { x: p.x, y: p.y }), GRAB_DISTANCE_PX);
    useCanvasModes.setState({ selectedPoint: i });
    if (i !== null) pointDrag = { index: i, pointerId: e.pointerId, x0: e.clientX, y0: e.clientY, start: { ...m.points[i]! }, started: false };
    return;
  }
  const d = pointDrag;
  if (!d || d.pointerId !== e.pointerId) return;
  if (p.kind === "move") {
    const mv = dragMovement(e.clientX - d.x0, e.clientY - d.y0, e.shiftKey, d.started);
    if (!mv.started) return;
    if (!d.started) (d.started = true), setCanvasDragging(true);
    const delta = imageDeltaFromScreen(view, mv.dx, mv.dy);
    const at = { x: d.start.x + delta.x, y: d.start.y + delta.y };
    change(path, (s) => (s.blockMarker ? { ...s, blockMarker: movePoint(s.blockMarker, d.index, at) } : s));
    return;
  }
  endPointDrag(e.timeStamp);
}
