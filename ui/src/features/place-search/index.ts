// Place search: the address search box (the Calibrate tab, POI Search and
// the photographed-address card use it), the nearby search and POI Search's
// results.
export { AddressSearchBox, DISABLED_PLACEHOLDER, LOCAL_SESSION_NOTE, type AddressSearchBoxProps } from "./AddressSearchBox";
export { installPlaceSearch, type PlaceSearchPorts } from "./ports";
export {
  AUTOCOMPLETE_DELAY_MS,
  CLOSE_AFTER_LEAVING_MS,
  MIN_CHARS,
  createSearchBox,
  type PickedAddress,
  type SearchBox,
  type SearchBoxOptions,
  type SearchBoxPorts,
  type SearchBoxState,
} from "./searchBox";
export {
  autoPoiBody,
  discoverBody,
  NEARBY_TIMEOUT_MS,
  nearbySearch,
  reachOf,
  refusalOf,
  type NearbyAnswer,
  type NearbyKind,
} from "./nearby";
export {
  compareByRelevance,
  discoverResults,
  isAdded,
  RESULT_SORTS,
  sortResults,
  type NearbyResult,
  type ResultSort,
} from "./results";
export {
  createDelayedProjection,
  createDiscoverSearch,
  DISCOVER_EMPTY,
  DISCOVER_EMPTY_HINT,
  DISCOVER_FAILED_LOG,
  DISCOVER_IDLE,
  DISCOVER_LOADING,
  DISCOVER_UNREACHABLE,
  DISCOVER_UNREACHABLE_DETAIL,
  PROJECTION_DELAY_MS,
  splitInFrame,
  type DiscoverPorts,
  type DiscoverSearch,
  type DiscoverState,
  type DiscoverStatus,
  type InFrameProjection,
  type Timers,
} from "./discover";
export { createBulkGuard, discoverCentre, resultsToAdd, splitForAdding } from "./adding";
export {
  ADD_ALL,
  ADD_ONE,
  ADDED_MARK,
  ADDRESS_NEEDS_POSE,
  ADDRESS_PLACEHOLDER,
  addressOutcome,
  addTicked,
  CALIBRATE_FIRST,
  CALIBRATED_ANCHOR_LINE,
  NEARBY_HEADING,
  ratingHint,
  ratingText,
  resultsHeading,
  SORT_HINT,
} from "./texts";
export { installPoiSearch, poiSearch, usePoiSearchUi, type PoiSearchPorts, type PoiSearchSession, type PoiSearchUi } from "./session";
export { CategoryGrid, CategoryIcon, IN_FRAME, NOT_IN_FRAME, PoiSearchTab, TRY_AGAIN } from "./PoiSearchTab";
