// The travel times an export asks for itself: every exported photo, not only
// the shown one, measured from its own travel origin. The known times of the
// labels' mode are the start, and what the export learns is kept for the
// labels afterwards.
import type { TravelPlace, TravelTime, TravelTimesResult } from "../../api/travelTimes";
import { useTravelTimes, type TravelMode } from "../../state/travelTimes";
import { travelModeOf, wantsTravelText } from "./records";
import { usePlacesUi } from "./session";

export interface ExportTravelDeps {
  fetch(origin: { lat: number; lon: number }, places: readonly TravelPlace[], mode: string): Promise<TravelTimesResult>;
  offline(): boolean;
  /** A signed-in session (the local session asks nothing). */
  hasSession(): boolean;
  /** The point a photo's travel times start from, or null. */
  originOf(path: string): { lat: number; lon: number } | null;
}

export function exportTravelPorts(deps: ExportTravelDeps) {
  return {
    mode: (): TravelMode | null => travelModeOf(usePlacesUi.getState().prefs),
    textWanted: () => wantsTravelText(usePlacesUi.getState().prefs),
    known: (mode: string): ReadonlyMap<string, TravelTime> => {
      const data = useTravelTimes.getState().data;
      return data && data.mode === mode ? data.times : new Map();
    },
    ...deps,
    merge: (mode: TravelMode, times: ReadonlyMap<string, TravelTime>, noRoute: ReadonlySet<string>) =>
      useTravelTimes.setState((s) => {
        const same = s.data?.mode === mode ? s.data : null;
        return {
          data: {
            mode,
            times: new Map([...(same?.times ?? []), ...times]),
            noRoute: new Set([...(same?.noRoute ?? []), ...noRoute]),
          },
        };
      }),
  };
}
