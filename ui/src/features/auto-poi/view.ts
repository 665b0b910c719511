// The Auto POI tab's side of the page: its settings, read once and written
// at once whenever a control changes, and the ports the tab's view calls
// (the run, undo, what blocks a photo, the notes it shows).
import { create, type StoreApi, type UseBoundStore } from "zustand";
import {
  AUTO_POI_CATEGORIES,
  categoryListText,
  KEYS,
  settingsReader,
  writeSetting,
  type KeyValueStorage,
} from "../../domain/settings";
import type { AutoPoiFlow, AutoPoiSettings } from "./flow";

export type AutoPoiSettingsStore = UseBoundStore<StoreApi<AutoPoiSettings>>;

const clampCount = (n: number) => Math.min(8, Math.max(3, Math.round(n)));
const clampDistance = (m: number) => Math.min(3500, Math.max(500, Math.round(m / 100) * 100));

/** The settings as stored, and setters that store each change at once. */
export function createAutoPoiSettings(storage: KeyValueStorage | null) {
  const read = settingsReader(storage);
  const store: AutoPoiSettingsStore = create<AutoPoiSettings>(() => ({
    selectedOnly: read.autoPoiSelectedOnly(),
    selected: read.autoPoiCategories(),
    pinCount: read.autoPoiCount(),
    maxDistanceM: read.autoPoiMaxDistance(),
  }));
  const storedRaw = (key: string): string | null => {
    try {
      return storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const setSelected = (ids: readonly string[]) => {
    const selected = AUTO_POI_CATEGORIES.filter((id) => ids.includes(id));
    store.setState({ selected });
    writeSetting(storage, KEYS.autoPoiCategories, categoryListText(selected, AUTO_POI_CATEGORIES, storedRaw(KEYS.autoPoiCategories)));
  };
  return {
    store,
    setSelectedOnly(on: boolean) {
      store.setState({ selectedOnly: on });
      writeSetting(storage, KEYS.autoPoiSelectedOnly, on ? "1" : "0");
    },
    setSelected,
    toggleCategory(id: string) {
      const now = store.getState().selected;
      setSelected(now.includes(id) ? now.filter((x) => x !== id) : [...now, id]);
    },
    setPinCount(n: number) {
      const pinCount = clampCount(n);
      store.setState({ pinCount });
      writeSetting(storage, KEYS.autoPoiCount, String(pinCount));
    },
    setMaxDistance(m: number) {
      const maxDistanceM = clampDistance(m);
      store.setState({ maxDistanceM });
      writeSetting(storage, KEYS.autoPoiMaxDistance, String(maxDistanceM));
    },
  };
}

export type AutoPoiSettingsControl = ReturnType<typeof createAutoPoiSettings>;

/** A pin of the photo's run as the tab lists it. */
export interface RunPinRow {
  id: string;
  name: string;
  starred: boolean;
  /** On the photo now. */
  shown: boolean;
  /** Projected inside the frame (a pin outside it cannot be shown). */
  inFrame: boolean;
}

/** What the tab's view asks of the page. */
export interface AutoPoiViewPorts {
  flow: AutoPoiFlow;
  settings: AutoPoiSettingsControl;
  /** When this start of the interface began: older runs read with their date. */
  startedAt: Date;
  blockingReason(path: string): string | null;
  /** Whether the photo has a search centre (without one the button is disabled). */
  hasSearchCentre(path: string): boolean;
  /** Pins the photo shows, the house pin included. */
  shownPins(path: string): number;
  /** Whether the user has starred places or the folder holds profile places. */
  hasStarred(): boolean;
  /** The starred-reach note, when starred places were cut by distance on this photo. */
  starredCut(path: string): string | null;
  /** Where the search stops short of the slider's distance, or null. */
  reachNote(path: string): string | null;
  /** The run's pins still in the project, in pick order. */
  runPins(path: string): RunPinRow[];
  /** How many pins Undo would take back. */
  undoable(path: string): number;
  undo(path: string): void;
  toggleStar(path: string, id: string): void;
  toggleShown(path: string, id: string): void;
  removeEverywhere(path: string, id: string): void;
  openPoisInImage(): void;
  distanceText(metres: number): string;
}

let installed: AutoPoiViewPorts | null = null;

export function installAutoPoiView(ports: AutoPoiViewPorts): () => void {
  installed = ports;
  return () => {
    if (installed === ports) installed = null;
  };
}

export function autoPoiView(): AutoPoiViewPorts {
  if (!installed) throw new Error("Auto POI used before it was installed");
  return installed;
}
