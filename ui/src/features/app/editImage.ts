// Wires the Edit image tab into the frame: its body, the crop frame's layer
// and tool on the canvas, the crop keys, and crop mode applied whenever the
// user moves on (another tab, another photo, another tool) or cancelled when
// another folder opens.
import { actions } from "../../actions/registry";
import { useAnchorMode } from "../../state/anchorMode";
import { useCanvasModes } from "../../state/canvasModes";
import { useCropMode } from "../../state/cropMode";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { registerCanvasOverlay, registerCanvasTool } from "../canvas";
import { applyCropMode, cancelCropMode, CropOverlay, EditImageTab, registerCropActions } from "../edit-image";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";

export function startEditImage(ctx: AppContext): () => void {
  const cropping = () => useCropMode.getState().path !== null;
  const stops = [
    registerTabBody("edit", EditImageTab),
    registerCanvasOverlay({ id: "crop", order: 80, Component: CropOverlay }),
    // While the frame is on, the canvas's other tools and drags stay still; the frame takes its own pointer.
    registerCanvasTool({ id: "crop", active: cropping, onPointer: () => {} }),
    registerCropActions(actions),
    useProject.subscribe((s, prev) => {
      if (!cropping()) return;
      if (s.folder !== prev.folder) cancelCropMode();
      else if (s.activeTab !== prev.activeTab && s.activeTab !== "edit") applyCropMode();
      else if (s.shown !== prev.shown) applyCropMode();
    }),
    useAnchorMode.subscribe((s, prev) => {
      if (s.active && !prev.active && cropping()) applyCropMode();
    }),
    useCanvasModes.subscribe((s, prev) => {
      if (((s.boundaryMode && !prev.boundaryMode) || (s.boundaryEdit && !prev.boundaryEdit)) && cropping()) applyCropMode();
    }),
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad && cropping()) cancelCropMode();
    }),
  ];
  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks) hooks.editImage = Object.freeze({ cropMode: useCropMode });
  }
  return () => {
    cancelCropMode();
    stops.forEach((s) => s());
  };
}
