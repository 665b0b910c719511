// The run's places feature: the operations and ports the composition root
// hands in, and the tab's own state (distance settings as last read, the
// armed custom-POI click, the custom POI waiting for its name, the starred
// places the photo looks at, the chosen chip).
import { create } from "zustand";
import type { ProjectedPoi } from "../../domain/photoEdit";
import type { PlaceOperations } from "./operations";
import type { Chip } from "./cards";
import type { DistancePrefs, SearchRadius } from "./records";

export interface PlacesViewPorts {
  ops: PlaceOperations;
  flightData: boolean;
  /** Where a click on the photo lies on the ground, or the message to show. */
  placeCustomPoi(path: string, click: { x: number; y: number }): Promise<{ ok: true; lat: number; lon: number } | { ok: false; message: string }>;
  alert(text: string): void;
  confirm(text: string, o: { title: string; okLabel: string; cancelLabel: string }): Promise<boolean>;
  /**
   * Where the photo's distances are measured from: `travel` is the point
   * travel times start at (null: none), `straight` a place's straight-line
   * distance (null: the photo shows no distances).
   */
  distanceOrigin(path: string): DistanceOrigin;
  /** Opens the Calibrate tab. */
  calibrate(): void;
}

export interface DistanceOrigin {
  travel: { lat: number; lon: number } | null;
  straight(place: { lat: number; lon: number }, projected: ProjectedPoi | undefined): number | null;
}

export interface PlacesUi {
  prefs: DistancePrefs & { searchRadius: SearchRadius };
  armed: boolean;
  pending: { path: string; lat: number; lon: number } | null;
  starred: { path: string | null; projected: readonly ProjectedPoi[] };
  chip: Chip;
}

export const usePlacesUi = create<PlacesUi>(() => ({
  prefs: { units: "metric", metricKm: false, distanceMeasure: "route", distanceDisplay: "distance", searchRadius: {} },
  armed: false,
  pending: null,
  starred: { path: null, projected: [] },
  chip: "all",
}));

const removed = new Set<string>();

/** Keys of places the user removed in flight-data mode this run; Auto POI leaves them out. */
export function removedPlaceKeys(): ReadonlySet<string> {
  return removed;
}

export function noteRemovedPlace(key: string) {
  removed.add(key);
}

let installed: PlacesViewPorts | null = null;

export function installPlacesView(ports: PlacesViewPorts): () => void {
  installed = ports;
  return () => {
    if (installed === ports) installed = null;
  };
}

export function placesView(): PlacesViewPorts {
  if (!installed) throw new Error("places used before they were installed");
  return installed;
}

export function placeOperations(): PlaceOperations {
  return placesView().ops;
}
