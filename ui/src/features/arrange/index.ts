// Label arrangement: `arrangeLabels` and `placeLabel`, the taken areas Auto
// POI places new labels among, and the pure side of "Arrange labels" (input
// from a photo's state, the per-photo result cache, apply and undo, lines).
export {
  ARRANGE,
  arrangeLabels,
  labelCandidates,
  round01,
  type ArrangeCrop,
  type ArrangeInput,
  type ArrangeLabel,
  type ArrangeObstacle,
  type ArrangeOutput,
  type Box,
  type Candidate,
  type LabelConflict,
  type Point,
} from "./arrange";
export { areaRect, occupiedAreas, placeLabel, type Area, type AreaKind, type OccupiedInput, type PlaceArea, type PlaceLabelInput, type PlacedLabel } from "./place";
export {
  anchorShown,
  arrangeFrame,
  buildArrangeInput,
  photoAreas,
  sameOffset,
  type ArrangeScene,
  type BuiltInput,
  type PlaceName,
  type SourceCropLike,
} from "./input";
export {
  ARRANGE_FAILED_LOG,
  ARRANGE_LABEL,
  ARRANGE_TOOLTIP,
  UNDO_LABEL,
  applyArrangement,
  arrangeResultLine,
  canArrange,
  createArrangeCache,
  shouldApply,
  undoArrangement,
  type AppliedOffsets,
  type ArrangeCache,
  type ArrangeTrigger,
  type ArrangeUndo,
} from "./session";
export {
  arrangeAfterCorrectAll,
  arrangeNow,
  arrangeProbe,
  arrangeSceneOf,
  arrangementOf,
  installArrange,
  refreshArrangeState,
  undoArrange,
  useArrangeUi,
  type ArrangePorts,
} from "./controller";
export { ArrangePanel } from "./ArrangePanel";
