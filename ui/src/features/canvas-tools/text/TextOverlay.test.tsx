// The text handles over the photo: the drag start rule, moves in photo pixels
// (through a crop's rotation), boundary text offsets, the rotation handle, a
// click that selects, and nothing at all while editing is blocked or another
// tool has the pointer.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../../domain/photoEdit";
import { useCanvasModes } from "../../../state/canvasModes";
import { useProject } from "../../../state/project";
import { useSavedEdits } from "../../../state/savedEdits";
import type { PhotoView } from "../../preview";
import { TextOverlay } from "./TextOverlay";
import { TEXT_STYLE_DEFAULTS, newFreeText } from "./textRules";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const A = "/shoot/a.jpg";
const photo = { width: 2000, height: 1500 };
// Shown at 800 × 600: 2.5 photo pixels per screen pixel; texts at 800 / 800 = 1 × their size.
const whole: PhotoView = { photo, shown: { left: 0, top: 0, width: 800, height: 600 }, crop: null };
const turned: PhotoView = { photo, shown: { left: 0, top: 0, width: 400, height: 400 }, crop: { cx: 1000, cy: 750, w: 1000, h: 1000, angleDeg: 90 } };

let root: Root;
let host: HTMLDivElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  useCanvasModes.setState({ dragging: false, selectedText: null });
  useSavedEdits.setState({ byPath: {} });
  useProject.setState({ edits: {}, activeTab: "info" });
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const free = { ...newFreeText({ x: 1000, y: 750 }, TEXT_STYLE_DEFAULTS, "ft-a"), content: "Lot 7" };
const boundary: PhotoEditState = {
  blockMarker: {
    id: "block-1", points: [{ x: 0, y: 0 }, { x: 400, y: 0 }, { x: 400, y: 300 }], closed: true,
    stroke: { color: "#fff", width: 3 }, fill: { color: "#fff", opacity: 0 }, outside: { color: "#000", opacity: 0.4 },
    texts: [{ enabled: true, content: "456m²", fontSize: 16, fontId: "bundled:inter", color: "#fff", showBackground: false,
      bgColor: "#000", bgOpacity: 0.6, offsetX: 10, offsetY: 0, rotation: 0 }],
  },
};

function show(state: PhotoEditState, view: PhotoView = whole, toolActive = false) {
  act(() => useProject.setState({ edits: { [A]: state } }));
  act(() => root.render(<TextOverlay path={A} view={view} src="asset://a.jpg" toolActive={toolActive} width={2000} height={1500} scale={0.4} />));
}

const edits = () => useProject.getState().edits[A]!;
const q = (css: string) => host.querySelector<HTMLElement>(css);

function pointer(el: Element, type: string, x: number, y: number) {
  act(() => {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }));
  });
}

function dragBy(el: Element, x: number, y: number, dx: number, dy: number) {
  pointer(el, "pointerdown", x, y);
  pointer(el, "pointermove", x + dx / 2, y + dy / 2);
  pointer(el, "pointermove", x + dx, y + dy);
  pointer(el, "pointerup", x + dx, y + dy);
}

describe("moving texts", () => {
  it("keeps a text put after a 2-px move, then moves a free text by the screen movement in photo pixels", () => {
    show({ freeTexts: [free] });
    const hit = q("[data-testid=text-hit]")!;
    expect(hit.style.width).toBe(`${5 * 16 * 0.64}px`);
    expect(hit.style.height).toBe(`${1.4 * 16}px`);
    dragBy(hit, 400, 300, 2, 0);
    expect(edits().freeTexts![0]).toMatchObject({ x: 1000, y: 750 });
    expect(useCanvasModes.getState().dragging).toBe(false);
    dragBy(hit, 400, 300, 10, -4);
    expect(edits().freeTexts![0]).toMatchObject({ x: 1025, y: 740 });
    expect(useCanvasModes.getState().selectedText).toEqual({ path: A, kind: "free", id: "ft-a" });
  });

  it("turns a move back through the crop's rotation", () => {
    show({ freeTexts: [free] }, turned);
    // 2.5 photo pixels per screen pixel; the crop is turned by 90°: right on screen is down in the photo.
    dragBy(q("[data-testid=text-hit]")!, 200, 200, 10, 0);
    const t = edits().freeTexts![0]!;
    expect(t.x).toBeCloseTo(1000);
    expect(t.y).toBeCloseTo(775);
  });

  it("moves a text over a photo whose saved edits could not be read (they will be replaced)", () => {
    useSavedEdits.setState({ byPath: { [A]: "unreadable" } });
    show({ freeTexts: [free] });
    dragBy(q("[data-testid=text-hit]")!, 400, 300, 10, -4);
    expect(edits().freeTexts![0]).toMatchObject({ x: 1025, y: 740 });
  });

  it("moves a boundary text's offset from the centroid", () => {
    show(boundary);
    dragBy(q("[data-testid=text-hit]")!, 0, 0, -8, 4);
    expect(edits().blockMarker!.texts[0]).toMatchObject({ offsetX: -10, offsetY: 10 });
  });

  it.each([
    ["a free text", { freeTexts: [free] } as PhotoEditState, "[data-testid=text-hit]", false],
    ["a boundary text", boundary, "[data-testid=text-hit]", false],
    ["a free text's rotation", { freeTexts: [free] } as PhotoEditState, "[data-testid=text-rotate-handle]", true],
  ])("Escape during the drag of %s puts it back where it was", (_name, state, css, selected) => {
    if (selected) {
      useCanvasModes.setState({ selectedText: { path: A, kind: "free", id: "ft-a" } });
      useProject.setState({ activeTab: "text" });
    }
    show(state);
    const el = q(css)!;
    pointer(el, "pointerdown", 400, 269);
    pointer(el, "pointermove", 430, 280);
    pointer(el, "pointermove", 460, 300);
    expect(edits()).not.toEqual(state);
    const key = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    act(() => void window.dispatchEvent(key));
    expect(key.defaultPrevented).toBe(true);
    expect(edits()).toEqual(state);
    expect(useCanvasModes.getState().dragging).toBe(false);
    pointer(el, "pointermove", 480, 320);
    pointer(el, "pointerup", 480, 320);
    expect(edits()).toEqual(state);
  });

  it("selects a text with a click and opens the Text tab; a click never moves it", () => {
    show({ freeTexts: [free] });
    expect(q("[data-testid=text-rotate-handle]")).toBeNull();
    const hit = q("[data-testid=text-hit]")!;
    pointer(hit, "pointerdown", 400, 300);
    pointer(hit, "pointerup", 401, 300);
    expect(edits().freeTexts![0]).toMatchObject({ x: 1000, y: 750 });
    expect(useCanvasModes.getState().selectedText).toEqual({ path: A, kind: "free", id: "ft-a" });
    expect(useProject.getState().activeTab).toBe("text");
    expect(q("[data-testid=text-rotate-handle]")).not.toBeNull();
    expect(q("[data-testid=text-frame]")).not.toBeNull();
    // Another tab hides the selection's frame.
    act(() => useProject.setState({ activeTab: "profile" }));
    expect(q("[data-testid=text-frame]")).toBeNull();
  });
});

describe("the rotation handle", () => {
  it("stands max(20, size) above the box and turns the text to the pointer's angle + 90° in whole degrees", () => {
    useCanvasModes.setState({ selectedText: { path: A, kind: "free", id: "ft-a" } });
    useProject.setState({ activeTab: "text" });
    show({ freeTexts: [free] });
    const handle = q("[data-testid=text-rotate-handle]")!;
    expect(handle.style.top).toBe(`${-(1.4 * 16) / 2 - 20}px`);
    // The text's centre is at (400, 300) on screen.
    dragBy(handle, 400, 300 - 31, 60, 31);
    expect(edits().freeTexts![0]!.rotation).toBe(90);
    dragBy(handle, 460, 300, -30, -52);
    expect(edits().freeTexts![0]!.rotation).toBe(Math.round((Math.atan2(-52, 30) * 180) / Math.PI + 90));
    expect(Number.isInteger(edits().freeTexts![0]!.rotation)).toBe(true);
  });
});

describe("when the text handles stay away", () => {
  it("no picture shown: no handles", () => {
    act(() => useProject.setState({ edits: { [A]: { freeTexts: [free] } } }));
    act(() => root.render(<TextOverlay path={A} view={whole} src={null} toolActive={false} width={2000} height={1500} scale={0.4} />));
    expect(q("[data-testid=text-hit]")).toBeNull();
  });

  it.each<[string, () => void, boolean]>([
    ["the photo's saved edits are still being read", () => useSavedEdits.setState({ byPath: { [A]: "reading" } }), false],
    ["the folder's saved edits could not be listed", () => useSavedEdits.setState({ byPath: { [A]: "unlisted" } }), false],
    ["another canvas tool has the pointer", () => undefined, true],
  ])("%s: no handles, nothing written", (_name, setUp, toolActive) => {
    setUp();
    show({ freeTexts: [free] }, whole, toolActive);
    expect(q("[data-testid=text-hit]")).toBeNull();
    expect(edits().freeTexts![0]).toMatchObject({ x: 1000, y: 750 });
  });
});
