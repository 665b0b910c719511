// Place search: the address search box (the Calibrate tab, POI Search and
// the photographed-address card use it).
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
