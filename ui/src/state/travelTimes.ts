// The shown photo's travel times and whether the last load failed: the
// places feature loads them, the labels and the banner row read them.
import { create } from "zustand";
import type { TravelTime } from "../api/travelTimes";

export type TravelMode = "drive" | "walk";

/** Times by "{origin key}|{place id}", the mode they were asked for and the keys with no route. */
export interface TravelData {
  times: ReadonlyMap<string, TravelTime>;
  mode: TravelMode;
  noRoute: ReadonlySet<string>;
}

export interface TravelState {
  data: TravelData | null;
  failed: boolean;
}

export const useTravelTimes = create<TravelState>(() => ({ data: null, failed: false }));
