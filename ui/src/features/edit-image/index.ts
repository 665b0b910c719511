// Edit image: crop, rotation and tone of the shown photo.
export {
  TONE_PARAMS,
  applyTonePreview,
  defaultAdjustments,
  toneIsActive,
  type ToneParams,
} from "./tone/applyTone";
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
