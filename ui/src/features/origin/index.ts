// The shoot origin: where a folder's and a photo's distances are measured
// from, the estimate of the shoot's point, the folder's address read from its
// name, and the Auto POI search's centre and reach.
export {
  distanceFrom,
  distanceOrigin,
  effectiveOrigin,
  travelOrigin,
  withoutScope,
  type AddressOrigin,
  type CameraOrigin,
  type DistanceOrigin,
  type DistanceOriginInput,
  type ShootOrigin,
} from "./records";
export { shotOf, type Shot } from "./shot";
export { estimateShootOrigin, groundPoint, SPREAD_LIMIT_M, type ShootEstimate } from "./estimate";
export { nearPoint } from "./nearPoint";
export {
  checkFolderAddressAnswer,
  cutName,
  folderAddressRequest,
  folderNameOf,
  parentNameOf,
  type AddressSource,
  type FolderAddressAnswer,
  type FolderAddressRequest,
  type FoundAddress,
} from "./request";
export { folderAddressOutcome, resolveFolderAddress, RESOLVE_LIMIT_MS, type FolderAddressOutcome } from "./resolve";
export {
  autoPoiCentre,
  categoryReachM,
  droneDistanceM,
  searchReachM,
  type AutoPoiCentre,
} from "./autoPoiReach";
export { addressOrigin, createOriginFlows, originFromEstimate, type OriginFlows, type OriginPorts, type SkipScope } from "./flows";
export { folderChangeQuestion, handPin, pinMatches, PHOTO_CHANGE_QUESTION } from "./changes";
export { createRunMemory, mayAsk, type PhotoKey, type QuestionConditions, type RunMemory } from "./folderQuestion";
export { HOUSE_PIN_TEXTS, housePinStatus, withHousePin, type HousePinStatus } from "./housePin";
export { installOrigin, originSession, type OriginSession } from "./session";
export { OriginCards } from "./OriginCards";
export { createFolderQuestion, type FolderQuestion, type Question, type QuestionPorts } from "./question";
export { useFolderQuestion } from "./questionStore";
export { typingElsewhere, whenFree } from "./focusWatch";
export { FolderQuestionCard } from "./FolderQuestionCard";
export { LISTING_FAILED_TOAST } from "./questionTexts";
