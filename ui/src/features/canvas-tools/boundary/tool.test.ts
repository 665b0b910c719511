import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BlockMarker, FreeText } from "../../../domain/photoEdit";
import { DEFAULT_BOUNDARY_STYLE, useBoundaryStyle } from "../../../state/boundaryStyle";
import { useCanvasModes } from "../../../state/canvasModes";
import { editsOf, useProject } from "../../../state/project";
import { useSavedEdits, type SavedEditsStatus } from "../../../state/savedEdits";
import type { CanvasPointer } from "../../canvas";
import type { PhotoView } from "../../preview";
import {
  FOLDER_STYLE_DELAY_MS,
  changeStyle,
  clearBoundary,
  closeDrawing,
  escapeTool,
  isDrawing,
  onCanvasPointer,
  setBoundaryPorts,
  startDrawing,
  togglePointEditing,
  undoLastPoint,
  type BoundaryPorts,
} from "./tool";

const PATH = "/shoot/a.jpg";
// A 2000 x 1500 photo shown at half size: one screen pixel is two photo pixels.
const VIEW: PhotoView = { photo: { width: 2000, height: 1500 }, shown: { left: 0, top: 0, width: 1000, height: 750 }, crop: null };
const FREE = [{ id: "ft-1", x: 5, y: 5, content: "For sale" } as FreeText];

function ports(answer = true) {
  const p = {
    now: () => 42,
    confirm: vi.fn(async () => answer),
    folderNextStyle: vi.fn(() => null as BoundaryPorts["folderNextStyle"] extends () => infer R ? R : never),
    setFolderNextStyle: vi.fn(),
    log: vi.fn(),
  };
  setBoundaryPorts(p);
  return p;
}

function pointer(kind: CanvasPointer["kind"], x: number, y: number, extra: Partial<PointerEvent> = {}): CanvasPointer {
  // Image coordinates from screen ones, as the canvas hands them over.
  const event = { button: 0, pointerId: 1, clientX: x, clientY: y, shiftKey: false, ...extra } as PointerEvent;
  return { kind, x: x * 2, y: y * 2, inside: x >= 0 && y >= 0 && x <= 1000 && y <= 750, path: PATH, event, view: VIEW };
}

const click = (x: number, y: number) => onCanvasPointer(pointer("down", x, y));
const marker = () => editsOf(PATH)?.blockMarker ?? null;
const open = (points: number, texts: number): BlockMarker => ({
  id: "block-1",
  points: Array.from({ length: points }, (_, i) => ({ x: 100 + i * 400, y: 100 + (i % 2) * 600 })),
  closed: false,
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4 },
  texts: Array.from({ length: texts }, () => ({}) as BlockMarker["texts"][number]),
});

beforeEach(() => {
  useProject.setState({ shown: PATH, selected: [PATH], edits: { [PATH]: { freeTexts: FREE } }, activeTab: "boundary" });
  useSavedEdits.setState({ byPath: {} });
  useCanvasModes.setState({ boundaryMode: false, boundaryEdit: false, selectedPoint: null, dragging: false });
  useBoundaryStyle.setState({ current: DEFAULT_BOUNDARY_STYLE });
});
afterEach(() => setBoundaryPorts(null));

describe("drawing", () => {
  it("adds points with clicks and closes with a click 25 screen px from the first (not with 2 points)", async () => {
    const p = ports();
    p.folderNextStyle.mockReturnValue({ stroke: { color: "#FF0000", width: 7 } } as never);
    await startDrawing();
    expect(p.confirm).not.toHaveBeenCalled();
    click(50, 50);
    expect(marker()).toMatchObject({ id: "block-42", points: [{ x: 100, y: 100 }], closed: false, texts: [], stroke: { color: "#FF0000", width: 7 } });
    click(500, 50);
    click(75, 50); // 25 px from the first, but only 2 points yet: a third point
    expect(marker()?.points).toHaveLength(3);
    expect(undoLastPoint()).toBe(true);
    click(500, 400);
    click(50, 75);
    expect(marker()).toMatchObject({ closed: true });
    expect(marker()?.points).toHaveLength(3);
    expect(useCanvasModes.getState().boundaryMode).toBe(false);
    expect(editsOf(PATH)?.freeTexts).toBe(FREE);
  });

  it("ignores clicks off the photo, except the one that closes", async () => {
    ports();
    await startDrawing();
    click(-20, 50);
    expect(marker()).toBeNull();
    click(10, 10);
    click(500, 10);
    click(500, 400);
    click(-10, 10); // off the photo, 20 px from the first point
    expect(marker()?.closed).toBe(true);
  });

  it("asks before a new drawing over an open boundary; Cancel keeps it, OK removes it and keeps the free texts", async () => {
    const p = ports(false);
    useProject.setState({ edits: { [PATH]: { blockMarker: open(3, 2), freeTexts: FREE } } });
    await startDrawing();
    expect(p.confirm).toHaveBeenCalledWith("Finish the open boundary to keep its 2 text labels; starting a new one removes them.", {
      title: "Start a new boundary",
      okLabel: "Start a new boundary",
      cancelLabel: "Cancel",
    });
    expect(marker()?.points).toHaveLength(3);
    expect(useCanvasModes.getState().boundaryMode).toBe(false);
    ports(true);
    await startDrawing();
    expect(editsOf(PATH)).toEqual({ blockMarker: null, freeTexts: FREE });
    expect(useCanvasModes.getState().boundaryMode).toBe(true);
  });

  it("Undo stops at 3 points with texts and takes a 1-point boundary away", async () => {
    ports();
    useProject.setState({ edits: { [PATH]: { blockMarker: open(3, 1), freeTexts: FREE } } });
    useCanvasModes.setState({ boundaryMode: true });
    expect(undoLastPoint()).toBe(false);
    expect(marker()?.points).toHaveLength(3);
    useProject.setState({ edits: { [PATH]: { blockMarker: open(1, 0), freeTexts: FREE } } });
    expect(undoLastPoint()).toBe(true);
    expect(editsOf(PATH)).toEqual({ blockMarker: null, freeTexts: FREE });
  });
});

describe("the closed boundary", () => {
  it("Clear asks only when the boundary has texts, and keeps the free texts", async () => {
    const p = ports(true);
    useProject.setState({ edits: { [PATH]: { blockMarker: { ...open(3, 0), closed: true }, freeTexts: FREE } } });
    await clearBoundary();
    expect(p.confirm).not.toHaveBeenCalled();
    expect(editsOf(PATH)).toEqual({ blockMarker: null, freeTexts: FREE });
    useProject.setState({ edits: { [PATH]: { blockMarker: { ...open(3, 1), closed: true }, freeTexts: FREE } } });
    await clearBoundary();
    expect(p.confirm).toHaveBeenCalledWith("Clearing the boundary removes its 1 text label.", { title: "Clear the boundary", okLabel: "Clear", cancelLabel: "Cancel" });
    expect(marker()).toBeNull();
  });

  it("drags a point after 3 screen px, in photo pixels, Shift keeping the larger movement", () => {
    ports();
    useProject.setState({ edits: { [PATH]: { blockMarker: { ...open(3, 0), closed: true } } } });
    expect(togglePointEditing()).toBe(true);
    const start = marker()!.points[1]!; // (500, 700) in the photo: (250, 350) on screen
    onCanvasPointer(pointer("down", 254, 352));
    onCanvasPointer(pointer("move", 256, 352));
    expect(marker()!.points[1]).toEqual(start);
    onCanvasPointer(pointer("move", 264, 356, { shiftKey: true }));
    expect(marker()!.points[1]).toEqual({ x: start.x + 20, y: start.y });
    onCanvasPointer(pointer("up", 264, 356));
    expect(useCanvasModes.getState().dragging).toBe(false);
  });
});

describe("a point drag cut short", () => {
  it.each([
    ["Escape", () => escapeTool()],
    ["E", () => togglePointEditing()],
    ["another tab", () => useCanvasModes.setState({ boundaryEdit: false, selectedPoint: null })],
  ])("by %s ends the drag: the canvas no longer counts as dragged, the point stays moved", (_name, stop) => {
    ports();
    useProject.setState({ edits: { [PATH]: { blockMarker: { ...open(3, 0), closed: true } } } });
    togglePointEditing();
    const start = marker()!.points[1]!;
    onCanvasPointer(pointer("down", 250, 350));
    onCanvasPointer(pointer("move", 260, 350));
    expect(useCanvasModes.getState().dragging).toBe(true);
    stop();
    expect(useCanvasModes.getState().dragging).toBe(false);
    expect(marker()!.points[1]).toEqual({ x: start.x + 20, y: start.y });
    // Point editing again: a move of the old pointer moves nothing.
    togglePointEditing();
    onCanvasPointer(pointer("move", 280, 350));
    expect(marker()!.points[1]).toEqual({ x: start.x + 20, y: start.y });
  });
});

describe("the photo's saved edits", () => {
  it.each<SavedEditsStatus>(["reading", "unlisted"])("%s: the tool waits and nothing is written", async (status) => {
    const p = ports();
    useSavedEdits.setState({ byPath: { [PATH]: status } });
    const before = useProject.getState().edits;
    await startDrawing();
    expect(isDrawing()).toBe(false);
    useCanvasModes.setState({ boundaryMode: true });
    click(50, 50);
    changeStyle((s) => ({ ...s, stroke: { ...s.stroke, width: 9 } }));
    expect(closeDrawing()).toBe(false);
    expect(useProject.getState().edits).toBe(before);
    expect(p.setFolderNextStyle).not.toHaveBeenCalled();
  });

  it("unreadable: drawing works (the new boundary will replace them)", async () => {
    ports();
    useSavedEdits.setState({ byPath: { [PATH]: "unreadable" } });
    await startDrawing();
    expect(isDrawing()).toBe(true);
    for (const [x, y] of [[10, 10], [90, 10], [50, 90]] as const) click(x, y);
    expect(closeDrawing()).toBe(true);
    expect(marker()?.closed).toBe(true);
    expect(marker()?.points).toHaveLength(3);
  });
});

describe("style", () => {
  it("applies to the boundary at once and reaches the folder once the changes rest", () => {
    vi.useFakeTimers();
    try {
      const p = ports();
      useProject.setState({ edits: { [PATH]: { blockMarker: { ...open(3, 0), closed: true } } } });
      for (const width of [4, 5, 6]) changeStyle((s) => ({ ...s, stroke: { ...s.stroke, width } }));
      expect(marker()?.stroke.width).toBe(6);
      expect(useBoundaryStyle.getState().current.stroke.width).toBe(6);
      vi.advanceTimersByTime(FOLDER_STYLE_DELAY_MS - 1);
      expect(p.setFolderNextStyle).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(p.setFolderNextStyle).toHaveBeenCalledTimes(1);
      expect(p.setFolderNextStyle).toHaveBeenCalledWith({ ...DEFAULT_BOUNDARY_STYLE, stroke: { color: "#FFFFFF", width: 6 } });
    } finally {
      vi.useRealTimers();
    }
  });
});
