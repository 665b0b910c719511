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
