// Edit image: the tab with crop mode and its frame on the canvas, the tone and
// colour sliders, and the tone preview of the shown photo.
export { AdjustmentSlider, RESET_HINT, TYPE_HINT } from "./AdjustmentSlider";
export { COLOR_SLIDERS, TONE_SLIDERS, defaultAdjustments, formatAdjustment, parseTyped, type SliderDef, type ToneKey } from "./adjustments";
export { CROP_ACTION_IDS, registerCropActions } from "./actions";
export { APPLY_HINT, CropOverlay } from "./CropOverlay";
export { ASPECTS, appliedCrop, contain, startRect } from "./cropRules";
export { applyCropMode, cancelCropMode, enterCropMode } from "./cropSession";
export { BEFORE_HINT, CROP_HINT, EditImageTab, REMOVE_CROP_HINT } from "./EditImageTab";
export { TONE_PARAMS, applyTonePreview, toneIsActive, type ToneParams } from "./tone/applyTone";
export {
  TONE_PREVIEW_DELAY_MS,
  createTonePreviewScheduler,
  tonePreviewKey,
  type TonePreviewPorts,
  type TonePreviewScheduler,
  type TonePreviewWish,
} from "./tone/scheduler";
export { createToneWorkerPorts, loadPicture, type ToneWorkerPorts } from "./tone/workerPorts";
export { previewSize } from "./tone/workerProtocol";
export { thumbnailEditOf, wantsEditedThumbnail, type ThumbEdit } from "./thumbnails/edit";
export { createThumbnailRenderer, type ThumbnailRenderer } from "./thumbnails/render";
export { createPixelStage } from "./thumbnails/pixelStage";
export { createThumbnailScheduler, type SchedulerPorts, type ThumbnailScheduler } from "./thumbnails/scheduler";
