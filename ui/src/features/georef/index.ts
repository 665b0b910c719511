// Georeferencing: aligning a photo's camera with an outside matching service,
// and the automatic alignment of each shoot when a folder opens.
export { georefAlign, isWarpable, type AlignPorts } from "./align";
export {
  autoAlignedText,
  runAutoAlign,
  TOAST_MS as AUTO_ALIGN_TOAST_MS,
  type AutoAlignOutcome,
  type AutoAlignPorts,
} from "./autoAlign";
export { ALIGN_REASONS, type AlignReason, type AlignResult } from "./result";
export { autoAlignEnabled, georefSettings, type GeorefSettings } from "./settings";
