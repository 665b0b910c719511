// What the address search box needs from the rest of the program, handed in
// once by the composition root: the web API's place search, the timers, the
// position its suggestions lean toward, and whether anyone is signed in.
import type { LatLon, SearchBoxPorts } from "./searchBox";

export interface PlaceSearchPorts extends SearchBoxPorts {
  /** The shown photo's drone position, when known. */
  bias(): LatLon | null;
  /** No account in this session: the web API answers no places. */
  localSession: boolean;
}

let installed: PlaceSearchPorts | null = null;

export function installPlaceSearch(ports: PlaceSearchPorts): () => void {
  installed = ports;
  return () => {
    if (installed === ports) installed = null;
  };
}

export function placeSearchPorts(): PlaceSearchPorts {
  if (!installed) throw new Error("place search used before it was installed");
  return installed;
}
