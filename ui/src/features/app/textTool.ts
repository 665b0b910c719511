// Wires the text tool into the frame: the Text tab, the text handles over the
// photo (above the drawn overlays) and the store of the last text style used.
import { registerCanvasOverlay } from "../canvas";
import { TextOverlay, TextTab, installTextTool } from "../canvas-tools";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";

export function startTextTool(ctx: AppContext): () => void {
  const stops = [
    installTextTool({ storage: ctx.storage, now: () => Date.now(), random: () => Math.random() }),
    registerTabBody("text", TextTab),
    registerCanvasOverlay({ id: "texts", order: 20, Component: TextOverlay }),
  ];
  return () => stops.forEach((s) => s());
}
