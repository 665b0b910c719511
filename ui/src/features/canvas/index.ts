// The canvas: the shown photo, the active tool's pointer, overlay layers.
export { Canvas, createImageRecovery, EDITED_BASE_FAILED, type CanvasPorts } from "./Canvas";
export { canvasFrame, fitRect, photoPixelSize, toPhotoPixels, type CanvasFrame, type Rect, type Size } from "./geometry";
export {
  activeTool, registerCanvasOverlay, registerCanvasTool, type CanvasOverlay, type CanvasPointer, type CanvasTool,
  type OverlayProps,
} from "./seams";
export { canvasPicture, tonePreviewSource, type CanvasPicture, type PictureInputs } from "./picture";
export { RESET_ZOOM_HINT, ZoomControls } from "./ZoomControls";
export { ZOOM_ACTIONS, registerZoomActions } from "./zoomActions";
