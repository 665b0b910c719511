// The canvas's zoom controls (out, the percentage, in, fit), the scrollbars of
// a zoomed photo, and the wheel: Ctrl + wheel zooms about the pointer, the
// plain wheel scrolls a zoomed photo.
import { Maximize, ZoomIn, ZoomOut } from "lucide-react";
import { useEffect, useRef, type RefObject } from "react";
import { ActionButton } from "../../components/ActionButton";
import { Hint } from "../../components/Hint";
import {
  VIEW_PADDING,
  WHEEL_LINE_PX,
  resetZoom,
  scrollZoomed,
  useCanvasZoom,
  wheelZoomFactor,
  zoomLabel,
  zoomTo,
  type Box,
  type ZoomFrame,
} from "../../state/canvasZoom";
import { ZOOM_ACTIONS } from "./zoomActions";

export const RESET_ZOOM_HINT = "Reset to 100%";

export function ZoomControls() {
  const percent = useCanvasZoom((z) => z.percent);
  return (
    <div className="canvas-zoom" data-testid="canvas-zoom" onPointerDown={(e) => e.stopPropagation()}>
      <ActionButton id={ZOOM_ACTIONS.out} className="zoom-btn" side="bottom">
        <ZoomOut size={15} />
      </ActionButton>
      <Hint text={RESET_ZOOM_HINT} side="bottom">
        <button type="button" className="zoom-percent" data-testid="zoom-percent" onClick={resetZoom}>
          {zoomLabel(percent)}
        </button>
      </Hint>
      <ActionButton id={ZOOM_ACTIONS.in} className="zoom-btn" side="bottom">
        <ZoomIn size={15} />
      </ActionButton>
      <span className="zoom-sep" />
      <ActionButton id={ZOOM_ACTIONS.fit} className="zoom-btn" side="bottom">
        <Maximize size={14} />
      </ActionButton>
    </div>
  );
}

/** Ctrl + wheel zooms about the pointer; the plain wheel (Shift: across) scrolls a zoomed photo. */
export function useStageWheel(stage: RefObject<HTMLElement | null>, enabled: boolean) {
  useEffect(() => {
    const el = stage.current;
    if (!el || !enabled) return;
    const onWheel = (e: WheelEvent) => {
      if (e.ctrlKey || e.metaKey) {
        // Never the page's own zoom.
        e.preventDefault();
        const b = el.getBoundingClientRect();
        const factor = wheelZoomFactor(e.deltaY, e.deltaMode);
        zoomTo(useCanvasZoom.getState().percent * factor, { x: e.clientX - b.left, y: e.clientY - b.top });
        return;
      }
      if (useCanvasZoom.getState().percent <= 100) return;
      e.preventDefault();
      const unit = e.deltaMode === 0 ? 1 : WHEEL_LINE_PX;
      const dx = e.shiftKey && e.deltaX === 0 ? e.deltaY : e.deltaX;
      const dy = e.shiftKey && e.deltaX === 0 ? 0 : e.deltaY;
      scrollZoomed({ x: dx * unit, y: dy * unit });
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, [stage, enabled]);
}

/**
 * A thumb's place and length along one side: the visible part of the photo
 * (with the padding it may scroll to) as a share of the track.
 */
export function scrollThumb(start: number, size: number, view: number, track: number): { offset: number; length: number } | null {
  const content = size + 2 * VIEW_PADDING;
  if (content <= view + 0.5) return null;
  const length = Math.max(24, (view / content) * track);
  const travel = Math.min(1, Math.max(0, (VIEW_PADDING - start) / (content - view)));
  return { offset: travel * (track - length), length };
}

/** The two scrollbars leave the corner where they would meet free. */
const SCROLL_CORNER = 12;

function Scrollbar(props: { axis: "x" | "y"; start: number; size: number; view: number }) {
  const { axis, start, size, view } = props;
  const drag = useRef<{ from: number; scale: number } | null>(null);
  const track = view - SCROLL_CORNER;
  const thumb = scrollThumb(start, size, view, track);
  if (!thumb) return null;
  const across = axis === "x";
  const style = across ? { left: thumb.offset, width: thumb.length } : { top: thumb.offset, height: thumb.length };
  return (
    <div className={`zoom-scroll zoom-scroll-${axis}`} data-testid={`zoom-scroll-${axis}`} onPointerDown={(e) => e.stopPropagation()}>
      <div
        className="zoom-thumb"
        style={style}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          e.currentTarget.setPointerCapture(e.pointerId);
          // The thumb's travel spans the photo's whole scroll range.
          drag.current = { from: across ? e.clientX : e.clientY, scale: (size + 2 * VIEW_PADDING - view) / (track - thumb.length) };
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d) return;
          const now = across ? e.clientX : e.clientY;
          const moved = (now - d.from) * d.scale;
          d.from = now;
          scrollZoomed(across ? { x: moved, y: 0 } : { x: 0, y: moved });
        }}
        onPointerUp={() => (drag.current = null)}
        onPointerCancel={() => (drag.current = null)}
      />
    </div>
  );
}

/** Scrollbars along the sides a zoomed photo overflows. */
export function ZoomScrollbars(props: { frame: ZoomFrame; rect: Box }) {
  const { frame, rect } = props;
  return (
    <>
      <Scrollbar axis="x" start={rect.left} size={rect.width} view={frame.view.width} />
      <Scrollbar axis="y" start={rect.top} size={rect.height} view={frame.view.height} />
    </>
  );
}
