// The Edit image tab: crop mode with its frame on the canvas, and the tone and colour sliders.
export { AdjustmentSlider, RESET_HINT, TYPE_HINT } from "./AdjustmentSlider";
export { COLOR_SLIDERS, TONE_SLIDERS, defaultAdjustments, formatAdjustment, parseTyped, type SliderDef, type ToneKey } from "./adjustments";
export { CROP_ACTION_IDS, registerCropActions } from "./actions";
export { APPLY_HINT, CropOverlay } from "./CropOverlay";
export { ASPECTS, appliedCrop, contain, startRect } from "./cropRules";
export { applyCropMode, cancelCropMode, enterCropMode } from "./cropSession";
export { BEFORE_HINT, CROP_HINT, EditImageTab, REMOVE_CROP_HINT } from "./EditImageTab";
