// "Arrange labels" at the top of "POIs in image" for a calibrated photo: the
// button (usable while something is in conflict; its state is worked out
// when no drag runs, in idle time), the result line and Undo.
import { useEffect } from "react";
import { LayoutGrid, Undo2 } from "lucide-react";
import { Hint } from "../../components/Hint";
import { useCanvasModes } from "../../state/canvasModes";
import { useProject } from "../../state/project";
import { pageMeasurer } from "../preview";
import { arrangeNow, refreshArrangeState, undoArrange, useArrangeUi } from "./controller";
import { ARRANGE_LABEL, ARRANGE_TOOLTIP, UNDO_LABEL } from "./session";
import "./arrange.css";

const idle = (fn: () => void): (() => void) => {
  const w = window as Window & { requestIdleCallback?: (f: () => void, o?: { timeout: number }) => number; cancelIdleCallback?: (h: number) => void };
  if (w.requestIdleCallback) {
    const h = w.requestIdleCallback(fn, { timeout: 250 });
    return () => w.cancelIdleCallback?.(h);
  }
  // Without idle callbacks (WebKitGTK): after the next frame is drawn, so a result
  // just applied reaches the screen before this work begins.
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(fn, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    window.clearTimeout(timer);
  };
};

export function ArrangePanel({ path }: { path: string | null }) {
  const state = useProject((p) => (path === null ? undefined : p.edits[path]));
  const places = useProject((p) => p.places);
  const labelStyle = useProject((p) => p.labelStyle);
  const anchorStyle = useProject((p) => p.anchorStyle);
  const dragging = useCanvasModes((m) => m.dragging);
  const ui = useArrangeUi((s) => (path === null ? undefined : s.byPath[path]));
  const measurer = pageMeasurer();
  const calibrated = !!state?.calibration;

  useEffect(() => {
    if (path === null || !calibrated || dragging) return;
    return idle(() => refreshArrangeState(path));
  }, [path, calibrated, state, places, labelStyle, anchorStyle, dragging, measurer]);

  useEffect(() => {
    if (path === null) return;
    return measurer.subscribe(() => refreshArrangeState(path));
  }, [path, measurer]);

  if (path === null || !calibrated) return null;
  const can = !!ui?.can;
  return (
    <section className="arrange" data-testid="arrange">
      <div className="arrange-row">
        <Hint text={ARRANGE_TOOLTIP}>
          <span className="arrange-trigger" data-testid="arrange-trigger">
            <button
              type="button"
              className="btn arrange-button"
              data-testid="arrange-button"
              disabled={!can}
              onClick={() => arrangeNow(path, "button")}
            >
              <LayoutGrid size={14} /> {ARRANGE_LABEL}
            </button>
          </span>
        </Hint>
        {ui?.undo.button && (
          <button type="button" className="btn arrange-undo" data-testid="arrange-undo" onClick={() => undoArrange(path, "button")}>
            <Undo2 size={13} /> {UNDO_LABEL}
          </button>
        )}
      </div>
      {ui?.line && (
        <p className="arrange-line" role="status" data-testid="arrange-line">
          {ui.line}
        </p>
      )}
    </section>
  );
}
