// The zoom's keys and buttons: one registry entry each, so the buttons' hints
// and the keys come from the same place.
import type { ActionRegistry } from "../../actions/registry";
import { resetZoom, zoomStep } from "../../state/canvasZoom";

export const ZOOM_ACTIONS = { out: "canvas.zoomOut", in: "canvas.zoomIn", fit: "canvas.fit" } as const;

export function registerZoomActions(registry: ActionRegistry): () => void {
  return registry.register(
    {
      id: ZOOM_ACTIONS.out,
      label: "Zoom out",
      keys: [
        { code: "Minus", ctrl: true, anyShift: true },
        { code: "NumpadSubtract", ctrl: true },
      ],
      run: () => zoomStep(-1),
    },
    {
      id: ZOOM_ACTIONS.in,
      label: "Zoom in",
      // Ctrl+= and Ctrl++ share a key.
      keys: [
        { code: "Equal", ctrl: true, anyShift: true },
        { code: "NumpadAdd", ctrl: true },
      ],
      run: () => zoomStep(1),
    },
    {
      id: ZOOM_ACTIONS.fit,
      label: "Fit to view",
      keys: [
        { code: "Digit0", ctrl: true },
        { code: "Numpad0", ctrl: true },
      ],
      run: () => resetZoom(),
    },
  );
}
