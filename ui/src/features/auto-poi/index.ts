// Auto POI: pins the most relevant nearby places a photo shows. This module
// holds its pure side: candidates from an answer, the name tests, the score,
// the pin choice, the sentences, pin fingerprints and undo as data.
export {
  autoPoiCandidates,
  autoPoiScore,
  LIFESTYLE_SWITCH_TYPES,
  parkIsLifestyle,
  type AutoPoiCandidate,
  type NearbyPlace,
  type StarredRank,
} from "./candidates";
export {
  compareFound,
  DEFAULT_MAX_DISTANCE_M,
  labelFits,
  leftOutCounts,
  PIN_FRAME,
  PIN_LIMITS,
  pinOrder,
  pinsWanted,
  selectAutoPoiPins,
  type ChosenPin,
  type LabelSize,
  type LeftOut,
  type PinChoiceOptions,
  type ReservedPin,
} from "./choose";
export { cyrb53Halves, handOffsets, pinFingerprint, pinMark, type PinMarkInput, type PinOffsets } from "./fingerprint";
export {
  foldText,
  hasParkWord,
  isSchoolName,
  matchesAnyKeyword,
  matchesKeyword,
  PARK_WORDS,
  passesNameTests,
  passesParkTest,
  SCHOOL_WORDS,
} from "./keywords";
export {
  AUTO_POI_HINT,
  AUTO_POI_TEXTS,
  autoPoiFailureSentence,
  BLOCKED_CROPPED,
  BLOCKED_EXPORT,
  BLOCKED_NO_ACCOUNT,
  BLOCKED_NO_CATEGORY,
  blockedFull,
  blockingReason,
  emptyAnswerResult,
  FAMILY_LINE,
  FINDING_PLACES,
  joinAnd,
  leftOutNotes,
  MAX_PINS_ON_PHOTO,
  OUTDATED_RUN,
  reachNote,
  resultSentence,
  roomHint,
  ruleApplies,
  ruleSentence,
  shortReachNote,
  shownRunSentence,
  undoPreview,
  undoSentence,
  type BlockingInput,
  type CentreKind,
  type RunOutcome,
} from "./sentences";
export {
  canUndo,
  handOverCreated,
  isTouched,
  planUndo,
  withShownAgain,
  type HideStep,
  type UndoPlan,
  type UndoWorld,
} from "./undo";
export { cameraHorizon, labelRoomLines, labelSizeOf, TRAVEL_ROOM_TEXTS } from "./frame";
export {
  applyPins,
  chooseRunPins,
  type RunChoice,
  createdPlaceId,
  dropTaken,
  labelMovedByHand,
  mergeCandidates,
  runRecord,
  starredCandidates,
  starredInReach,
  starredReachM,
  takenKeys,
  type AppliedPins,
  type StarredPlace,
} from "./run";
export { maxDistanceScale, maxDistanceText, METRES_PER_MILE, metresOfSlider, sliderValueOf, type SliderScale } from "./distanceSlider";
export {
  createAutoPoiFlow,
  undoRun,
  type UndoPorts,
  PROJECTION_FAILED_LOG,
  RUN_FAILED_LOG,
  type AutoPoiFlow,
  type AutoPoiPorts,
  type AutoPoiSettings,
  type RunStatus,
} from "./flow";
export { choiceOptionsFor, HOUSE_PIN_ID, type ChoiceSceneExtra } from "./scene";
export { AutoPoiTab, CategoryIcon } from "./AutoPoiTab";
export {
  autoPoiView,
  createAutoPoiSettings,
  installAutoPoiView,
  type AutoPoiSettingsControl,
  type AutoPoiViewPorts,
  type RunPinRow,
} from "./view";
