// The crop frame over the whole photo while crop mode is on: the outside
// darkened, guides in thirds (tenths while turning), a drag inside moves the
// frame, the eight square handles resize it and the four round handles past
// its corners turn it. A double-click inside applies. It also notes when the
// shown picture has loaded (crop mode waits for it).
import { useEffect, useRef, type PointerEvent as ReactPointerEvent } from "react";
import type { PhotoCrop } from "../../domain/photoEdit";
import { useCropMode, type CropGesture } from "../../state/cropMode";
import type { OverlayProps } from "../canvas";
import { dragMovement, imageDeltaFromScreen, imagePointFromScreen, screenPointFromImage, type PhotoView } from "../preview";
import { corners, HANDLES, handleSides, moved, resized, rotated, straightenText, type Handle } from "./cropRules";
import { applyCropMode, boundsOf, currentRatio, setCropRect } from "./cropSession";
import { watchPicture } from "./pictureLoaded";

export const APPLY_HINT = "Double-click to apply";

const ROTATE_CURSOR =
  `url("data:image/svg+xml,${encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke-linecap="round" stroke-linejoin="round">' +
      '<g stroke="#000" stroke-width="4"><path d="M20 12a8 8 0 1 1-2.3-5.7"/><path d="M18.5 2.5v4.5h-4.5"/></g>' +
      '<g stroke="#fff" stroke-width="2"><path d="M20 12a8 8 0 1 1-2.3-5.7"/><path d="M18.5 2.5v4.5h-4.5"/></g></svg>',
  )}") 12 12, crosshair`;

const RESIZE_CURSORS = ["ew-resize", "nwse-resize", "ns-resize", "nesw-resize"] as const;

/** The resize cursor of a handle on a frame turned by `angleDeg`, to the nearest of the four. */
export function resizeCursor(h: Handle, angleDeg: number): string {
  const { u, v } = handleSides(h);
  const deg = (Math.atan2(v, u) * 180) / Math.PI + angleDeg;
  const i = ((Math.round(deg / 45) % 4) + 4) % 4;
  return RESIZE_CURSORS[i]!;
}

interface Drag {
  kind: Exclude<CropGesture, null>;
  handle: Handle | null;
  start: PhotoCrop;
  screen: { x: number; y: number };
  from: { x: number; y: number };
  started: boolean;
  id: number;
}

function Guides({ lines }: { lines: number }) {
  const at = Array.from({ length: lines - 1 }, (_, i) => ((i + 1) / lines) * 100);
  return (
    <div className="crop-guides" data-testid="crop-guides" data-lines={lines}>
      {at.map((p) => (
        <span key={`v${p}`} className="crop-guide crop-guide-v" style={{ left: `${p}%` }} />
      ))}
      {at.map((p) => (
        <span key={`h${p}`} className="crop-guide crop-guide-h" style={{ top: `${p}%` }} />
      ))}
    </div>
  );
}

function Frame({ view, rect, layer }: { view: PhotoView; rect: PhotoCrop; layer: React.RefObject<HTMLDivElement | null> }) {
  const gesture = useCropMode((s) => s.gesture);
  const turning = useCropMode((s) => s.gesture === "rotate" || s.straightenBase !== null);
  const drag = useRef<Drag | null>(null);
  const centre = screenPointFromImage(view, { x: rect.cx, y: rect.cy });
  const s = screenPointFromImage(view, { x: 1, y: 0 }).x - screenPointFromImage(view, { x: 0, y: 0 }).x;
  const w = rect.w * s, h = rect.h * s;

  const photoPoint = (e: ReactPointerEvent) => {
    const b = layer.current!.getBoundingClientRect();
    return imagePointFromScreen(view, e.clientX - b.left, e.clientY - b.top);
  };

  const begin = (kind: Drag["kind"], handle: Handle | null) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0 || !layer.current) return;
    e.stopPropagation();
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { kind, handle, start: rect, screen: { x: e.clientX, y: e.clientY }, from: photoPoint(e), started: false, id: e.pointerId };
  };

  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    e.stopPropagation();
    const path = useCropMode.getState().path;
    const b = path === null ? null : boundsOf(path);
    if (!b) return;
    const m = dragMovement(e.clientX - d.screen.x, e.clientY - d.screen.y, e.shiftKey && d.kind !== "rotate", d.started);
    if (!m.started) return;
    if (!d.started) {
      d.started = true;
      useCropMode.setState({ gesture: d.kind });
    }
    const delta = imageDeltaFromScreen(view, m.dx, m.dy);
    if (d.kind === "move") setCropRect(moved(d.start, delta.x, delta.y, b));
    else if (d.kind === "rotate") setCropRect(rotated(d.start, d.from, photoPoint(e), b));
    else setCropRect(resized(d.start, d.handle!, delta.x, delta.y, currentRatio(), b));
  };

  const end = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    e.stopPropagation();
    drag.current = null;
    if (d.started) useCropMode.setState({ gesture: null });
  };

  const handlers = (kind: Drag["kind"], handle: Handle | null = null) => ({
    onPointerDown: begin(kind, handle),
    onPointerMove: move,
    onPointerUp: end,
    onPointerCancel: end,
  });

  return (
    <div
      className="crop-frame"
      data-testid="crop-frame"
      data-cx={rect.cx}
      data-cy={rect.cy}
      data-w={rect.w}
      data-h={rect.h}
      data-angle={rect.angleDeg}
      data-gesture={gesture ?? ""}
      title={gesture ? undefined : APPLY_HINT}
      style={{
        width: w,
        height: h,
        transform: `translate(${centre.x}px, ${centre.y}px) rotate(${rect.angleDeg}deg) translate(${-w / 2}px, ${-h / 2}px)`,
      }}
      onDoubleClick={(e) => {
        e.stopPropagation();
        applyCropMode();
      }}
      {...handlers("move")}
    >
      <Guides lines={turning ? 10 : 3} />
      {HANDLES.map((hd) => {
        const { u, v } = handleSides(hd);
        return (
          <span
            key={hd}
            className="crop-handle"
            data-testid={`crop-handle-${hd}`}
            style={{ left: `${(u + 1) * 50}%`, top: `${(v + 1) * 50}%`, cursor: resizeCursor(hd, rect.angleDeg) }}
            onDoubleClick={(e) => e.stopPropagation()}
            {...handlers("resize", hd)}
          />
        );
      })}
      {(["nw", "ne", "se", "sw"] as const).map((hd) => {
        const { u, v } = handleSides(hd);
        return (
          <span
            key={`r${hd}`}
            className="crop-rotate"
            data-testid={`crop-rotate-${hd}`}
            style={{ left: `calc(${(u + 1) * 50}% + ${u * 16}px)`, top: `calc(${(v + 1) * 50}% + ${v * 16}px)`, cursor: ROTATE_CURSOR }}
            onDoubleClick={(e) => e.stopPropagation()}
            {...handlers("rotate")}
          />
        );
      })}
    </div>
  );
}

/** The angle as Straighten shows it, upright below the turned frame, while a corner handle turns it. */
function AngleReadout({ view, rect }: { view: PhotoView; rect: PhotoCrop }) {
  const turning = useCropMode((s) => s.gesture === "rotate");
  if (!turning) return null;
  const pts = corners(rect).map((p) => screenPointFromImage(view, p));
  const bottom = Math.max(...pts.map((p) => p.y));
  const centre = screenPointFromImage(view, { x: rect.cx, y: rect.cy });
  return (
    <span className="crop-angle" data-testid="crop-angle" style={{ left: centre.x, top: bottom + 40 }}>
      {straightenText(rect.angleDeg)}
    </span>
  );
}

/** The outside of the frame darkened (the photo's own area, with the frame cut out). */
function Shade({ view, rect, width, height }: { view: PhotoView; rect: PhotoCrop; width: number; height: number }) {
  const tl = screenPointFromImage(view, { x: 0, y: 0 });
  const br = screenPointFromImage(view, { x: width, y: height });
  const hole = corners(rect).map((p) => screenPointFromImage(view, p));
  const d =
    `M${tl.x} ${tl.y}H${br.x}V${br.y}H${tl.x}Z` + `M${hole.map((p) => `${p.x} ${p.y}`).join("L")}Z`;
  return (
    <svg className="crop-shade" aria-hidden>
      <path d={d} fill="rgba(0, 0, 0, 0.55)" fillRule="evenodd" />
    </svg>
  );
}

export function CropOverlay(props: OverlayProps) {
  const { path, src, view, width, height } = props;
  const cropping = useCropMode((s) => s.path === path);
  const rect = useCropMode((s) => (s.path === path ? s.rect : null));
  const layer = useRef<HTMLDivElement>(null);
  useEffect(() => watchPicture(path, src), [path, src]);
  if (!cropping || !rect) return null;
  return (
    <div className="crop-layer" ref={layer} data-testid="crop-layer">
      <Shade view={view} rect={rect} width={width} height={height} />
      <Frame view={view} rect={rect} layer={layer} />
      <AngleReadout view={view} rect={rect} />
    </div>
  );
}
