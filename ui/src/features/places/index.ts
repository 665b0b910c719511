// Places: the project's place list and how the user edits it, the
// "POIs in image" tab, starred places in frame, travel times and the label
// distance text. Other features import from here.
export * from "./records";
export { chooseExisting, clearAllText, clearAllTitle, createPlaceOperations, type AddKind, type PlaceOperations, type PlacePatches, type PlacesPorts } from "./operations";
export { CHIPS, cardTags, chipCounts, orderedCards, placeCards, type Chip, type PlaceCard } from "./cards";
export { TRAVEL_DEBOUNCE_MS, TRAVEL_FAILED_LOG, TRAVEL_RETRY_MS, createTravelLoader, requestKey, type TravelLoader, type TravelRequest } from "./travel";
export { STARRED_DELAY_MS, STARRED_FAILED_LOG, createStarredWatch, starredInFrame } from "./starred";
export { installPlacesView, noteRemovedPlace, placeOperations, placesView, removedPlaceKeys, usePlacesUi, type DistanceOrigin, type PlacesViewPorts } from "./session";
export { PoisInImageTab, confirmClearAll, noRouteLine } from "./PoisInImageTab";
export { CustomPoiDialog, createCustomPoi, customPoiName, customPoiPlace, locatedText } from "./CustomPoiDialog";
export { TravelTimeBanner } from "./TravelBanner";
export { exportTravelPorts, type ExportTravelDeps } from "./exportTravel";
