// Positioning: the GPS and positioning checks of a photo, flight-data
// placement (camera, house pin, corrected line, Correct all POIs), the
// placement warnings, and the pure cores of projection and anchor calibration.
export type { NoticeSeverity, PhotoNotice } from "./notices";
export {
  MISSING_METADATA,
  NO_FIX_MESSAGE,
  consensusPositions,
  gpsBanners,
  gpsWarnings,
  isBeforeFix,
  isValidPosition,
  missingPositionSentence,
  moveAsideNoFix,
  positionOf,
} from "./gps";
export {
  checkPositioning,
  flightDataCalibration,
  positioningFailureText,
  positioningNotices,
  type Pose,
  type PoseWarningCode,
  type PositioningReason,
  type PositioningResult,
} from "./check";
export {
  isSyntheticPlaceId,
  placementWarnings,
  type PlacedAddress,
  type PlacedAnchor,
  type PlacementInput,
} from "./placement";
export { positioningPhotoNotices } from "./photoNotices";
export {
  CORRECT_ALL_LABEL,
  CORRECT_ALL_OFF_TEXT,
  CORRECT_ALL_ON_TEXT,
  CORRECT_ALL_REFUSAL,
  RESET_TOOLTIP,
  calibrationInUse,
  correctAllDrag,
  correctedLine,
  defaultAnchorLabelOffset,
  dragMovement,
  effectiveOffsets,
  flightDataState,
  isPinOfAddress,
  passesCheck,
  photoCamera,
  placeHousePin,
  reexpressBaseOffsets,
  resetToFlightData,
  withFlightDataCalibration,
  type CorrectAllResult,
  type FlightDataPhotoState,
  type PlaceRef,
} from "./flightData";
export {
  CALIBRATION_FAILED,
  CUSTOM_POI_ABOVE_HORIZON,
  CUSTOM_POI_NEEDS_CALIBRATION,
  UNSOLVED_LOG,
  applyCalibrationAnswer,
  calibrationFailureHint,
  calibrationFailureToast,
  calibrationRequest,
  createLatestOnly,
  customPoiFailed,
  customPoiRequest,
  isPendingAnchor,
  placePendingAnchor,
  projectionRequest,
  resetCalibration,
  reusingText,
  stillPendingAt,
  useText,
  type CalibrationAnswer,
  type CalibrationRequest,
  type PickedPlace,
  type PoiRef,
  type ProjectionRequest,
} from "./calibration";

// ---- the flows over the shared state, and their views -----------------------------
export {
  createPositioning,
  poiRefOf,
  projectedOf,
  type CustomPoiOutcome,
  type PositioningFlows,
  type PositioningPorts,
} from "./flows";
import { positioningFlows } from "./session";
export { correctAllOn, installPositioning, positioningFlows, setCorrectAllPois } from "./session";
export { ACTION_IDS, anchorDisabledReason, registerPositioningActions } from "./actions";
export { cameraDescriptionOf, photoPositioningNotices, positioningNoticeProvider, type NoticeInputs } from "./noticeProvider";
export { CalibrateTab, signedDegrees } from "./CalibrateTab";
export { AnchorOverlay, BANNER_KNOWN_POINT, BANNER_PROPERTY } from "./AnchorOverlay";
export { CorrectAllPanel } from "./CorrectAllPanel";

/**
 * A custom POI's position from a click on the photo (the calibration less
 * the fine tune), or the message to show: the run's flows do it.
 */
export function placeCustomPoi(path: string, click: { x: number; y: number }) {
  return positioningFlows().placeCustomPoi(path, click);
}
