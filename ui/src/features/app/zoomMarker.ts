// Wires the canvas zoom's keys and buttons, and in test builds a look at the
// zoom.
import { actions } from "../../actions/registry";
import { useCanvasZoom, zoomTo } from "../../state/canvasZoom";
import { registerZoomActions } from "../canvas";
import type { AppContext } from "./bootstrap";

export function startZoomMarker(ctx: AppContext): () => void {
  const stops = [registerZoomActions(actions)];
  if (ctx.testBuild) installProbe();
  return () => stops.forEach((s) => s());
}

function installProbe() {
  const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
  if (!hooks) return;
  hooks.canvasZoom = Object.freeze({
    state() {
      const { percent, pan } = useCanvasZoom.getState();
      return { percent, pan: { ...pan } };
    },
    zoomTo,
  });
}
