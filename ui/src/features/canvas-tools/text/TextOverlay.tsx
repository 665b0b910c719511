// The texts' handles over the photo, above the drawn overlays: a grab box on
// each drawn text (dragging a boundary text moves its offset from the
// centroid, a free text its position), a frame with corner marks and the
// round rotation handle while hovered (or selected in the Text tab), and a
// click that selects.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { PhotoEditState, Point } from "../../../domain/photoEdit";
import { setCanvasDragging, useCanvasModes } from "../../../state/canvasModes";
import { setActiveTab, useProject } from "../../../state/project";
import { useEditingWaits } from "../../../state/savedEdits";
import type { OverlayProps } from "../../canvas";
import {
  boundaryClosed,
  boundaryScale,
  dragMovement,
  imageDeltaFromScreen,
  putBack,
  screenPointFromImage,
  textDrawn,
  useEscapeCancelsDrag,
} from "../../preview";
import "./text.css";
import { editText, isSelected, selectText } from "./textEdits";
import { boundaryCentre, handleGap, rotationFromHandle, textHitBox, type TextRef } from "./textRules";

const EMPTY: PhotoEditState = {};

interface Item {
  key: string;
  ref: TextRef;
  content: string;
  /** Where the text is drawn, in photo pixels. */
  at: Point;
  /** The value a move changes: the offset from the centroid, or the position. */
  start: Point;
  fontSize: number;
  rotation: number;
}

function drawnTexts(s: PhotoEditState): Item[] {
  const out: Item[] = [];
  const m = s.blockMarker;
  if (boundaryClosed(m)) {
    const c = boundaryCentre(m);
    (m.texts ?? []).forEach((t, index) => {
      if (!textDrawn(t)) return;
      const start = { x: t.offsetX || 0, y: t.offsetY || 0 };
      out.push({
        key: `b-${index}`, ref: { kind: "boundary", index }, content: t.content, at: { x: c.x + start.x, y: c.y + start.y }, start,
        fontSize: t.fontSize, rotation: Number.isFinite(t.rotation) ? t.rotation : 0,
      });
    });
  }
  for (const t of s.freeTexts ?? []) {
    if (!textDrawn(t) || !Number.isFinite(t.x) || !Number.isFinite(t.y)) continue;
    const at = { x: t.x, y: t.y };
    out.push({
      key: `f-${t.id}`, ref: { kind: "free", id: t.id }, content: t.content, at, start: at,
      fontSize: t.fontSize, rotation: Number.isFinite(t.rotation) ? t.rotation : 0,
    });
  }
  return out;
}

interface Drag {
  mode: "move" | "rotate";
  item: Item;
  pointerId: number;
  x0: number;
  y0: number;
  started: boolean;
  /** The text's centre in client pixels (the rotation turns about it). */
  centre: Point;
  /** The photo's state when the drag began, for Escape. */
  before: PhotoEditState;
}

export function TextOverlay(props: OverlayProps) {
  const { path, view } = props;
  const state = useProject((p) => p.edits[path]) ?? EMPTY;
  // The selection shows its frame while the Text tab edits it; hovering shows one anywhere.
  const selected = useCanvasModes((m) => m.selectedText);
  const textTab = useProject((p) => p.activeTab === "text");
  const blocked = useEditingWaits(path);
  const [hovered, setHovered] = useState<string | null>(null);
  const layer = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const [active, setActive] = useState<string | null>(null);
  // Escape while a text is dragged or turned: it goes back to where it was.
  useEscapeCancelsDrag(() => {
    const d = drag.current;
    if (!d) return false;
    drag.current = null;
    setActive(null);
    if (d.started) putBack(path, d.before, ["freeTexts", "blockMarker"]);
    return d.started;
  });

  if (!props.src || props.toolActive || blocked) return null;
  const items = drawnTexts(state);
  if (items.length === 0) return null;
  const bs = boundaryScale(view);
  const cropAngle = view.crop?.angleDeg ?? 0;

  const begin = (mode: Drag["mode"], item: Item, p: Point) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    const b = layer.current?.getBoundingClientRect();
    drag.current = {
      mode, item, pointerId: e.pointerId, x0: e.clientX, y0: e.clientY, started: false,
      centre: { x: (b?.left ?? 0) + p.x, y: (b?.top ?? 0) + p.y },
      before: state,
    };
    setActive(item.key);
  };

  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    const m = dragMovement(e.clientX - d.x0, e.clientY - d.y0, e.shiftKey && d.mode === "move", d.started);
    if (!m.started) return;
    if (!d.started) {
      d.started = true;
      setCanvasDragging(true);
      selectText(path, d.item.ref);
    }
    if (d.mode === "rotate") {
      editText(path, d.item.ref, { rotation: rotationFromHandle(d.centre, { x: e.clientX, y: e.clientY }, cropAngle) });
      return;
    }
    const delta = imageDeltaFromScreen(view, m.dx, m.dy);
    const at = { x: d.item.start.x + delta.x, y: d.item.start.y + delta.y };
    editText(path, d.item.ref, d.item.ref.kind === "boundary" ? { offsetX: at.x, offsetY: at.y } : at);
  };

  const end = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    drag.current = null;
    setActive(null);
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (d.started) {
      setCanvasDragging(false);
      return;
    }
    // A click: the text becomes the one the Text tab edits.
    if (e.type === "pointerup" && d.mode === "move") {
      selectText(path, d.item.ref);
      setActiveTab("text");
    }
  };
  const handlers = (mode: Drag["mode"], item: Item, p: Point) => ({
    onPointerDown: begin(mode, item, p),
    onPointerMove: move,
    onPointerUp: end,
    onPointerCancel: end,
  });

  return (
    <div ref={layer} className="tx-layer" data-testid="text-layer" style={{ width: view.shown.width, height: view.shown.height }}>
      {items.map((item) => {
        const size = item.fontSize * bs;
        const box = textHitBox(item.content, size);
        const p = screenPointFromImage(view, item.at);
        const sel = isSelected(selected, path, item.ref);
        const framed = (sel && textTab) || hovered === item.key || active === item.key;
        const gap = handleGap(size);
        const top = -box.height / 2;
        return (
          <div
            key={item.key}
            className={`tx-item ${sel ? "tx-selected" : ""}`}
            data-testid="text-handle-box"
            data-key={item.key}
            data-selected={sel}
            style={{ transform: `translate(${p.x}px, ${p.y}px) rotate(${item.rotation - cropAngle}deg)` }}
            onPointerEnter={() => setHovered(item.key)}
            onPointerLeave={() => setHovered((h) => (h === item.key ? null : h))}
          >
            <div
              className="tx-hit"
              data-testid="text-hit"
              style={{ left: -box.width / 2, top, width: box.width, height: box.height }}
              {...handlers("move", item, p)}
            />
            {framed && (
              <>
                <div className="tx-frame" data-testid="text-frame" style={{ left: -box.width / 2, top, width: box.width, height: box.height }}>
                  <span className="tx-corner tx-corner-tl" />
                  <span className="tx-corner tx-corner-tr" />
                  <span className="tx-corner tx-corner-bl" />
                  <span className="tx-corner tx-corner-br" />
                </div>
                <div className="tx-stem" style={{ left: 0, top: top - gap, height: gap }} />
                <div className="tx-handle" data-testid="text-rotate-handle" style={{ left: 0, top: top - gap }} {...handlers("rotate", item, p)} />
              </>
            )}
          </div>
        );
      })}
    </div>
  );
}
