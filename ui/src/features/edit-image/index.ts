// Edit image: crop, rotation and tone of the shown photo.
export {
  TONE_PARAMS,
  applyTonePreview,
  defaultAdjustments,
  toneIsActive,
  type ToneParams,
} from "./tone/applyTone";
