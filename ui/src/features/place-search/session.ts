// POI Search as the tab runs it: the category selection (stored at once),
// one discover search over the ports, the results' delayed projection into
// the shown photo, the adding buttons and the address box's outcome line.
// The composition root hands in the ports once; the tab reads the stores.
import { create } from "zustand";
import type { StoreApi } from "zustand/vanilla";
import { useProject } from "../../state/project";
import { createBulkGuard, resultsToAdd } from "./adding";
import {
  createDelayedProjection,
  createDiscoverSearch,
  type DiscoverSearch,
  type DiscoverState,
  type InFrameProjection,
  type Timers,
} from "./discover";
import type { NearbyAnswer } from "./nearby";
import type { NearbyResult } from "./results";
import type { LatLon, PickedAddress } from "./searchBox";

export interface PoiSearchPorts {
  flightData: boolean;
  /** The selection as stored (or the default). */
  storedSelection(): string[];
  /** Writes the selection at once, keeping ids this version does not know. */
  storeSelection(ids: readonly string[]): void;
  /** Where a search for the photo looks; null when there is no centre. */
  centre(path: string): LatLon | null;
  search(centre: LatLon, categories: readonly string[]): Promise<NearbyAnswer>;
  /** Counts folder openings. */
  folderGeneration(): number;
  /** The results' projection into the photo; never rejects. */
  project(path: string, results: readonly NearbyResult[]): Promise<InFrameProjection>;
  /** What a change of the shown photo's pose looks like (a new value triggers a new projection). */
  poseKey(path: string): string;
  addByHand(result: NearbyResult, path: string): void;
  addInBulk(results: readonly NearbyResult[], path: string): Promise<void> | void;
  /** Adds the picked address and answers the outcome line. */
  addFromAddress(place: PickedAddress, path: string): Promise<string>;
  calibrate(): void;
  log(...a: unknown[]): void;
  timers?: Timers;
}

export interface PoiSearchUi {
  selected: string[];
  /** The split of the listed results for a photo, once its projection is in. */
  inFrame: { path: string; results: readonly NearbyResult[]; projection: InFrameProjection } | null;
  /** The address box's last outcome, for the photo it was added to. */
  addressLine: { path: string; text: string } | null;
}

export const usePoiSearchUi = create<PoiSearchUi>(() => ({ selected: [], inFrame: null, addressLine: null }));

export interface PoiSearchSession {
  ports: PoiSearchPorts;
  discover: DiscoverSearch;
  /** The discover store (results, status, sort, ticks). */
  store: StoreApi<DiscoverState>;
  toggleCategory(id: string): void;
  clearCategories(): void;
  search(path: string | null): void;
  addOne(result: NearbyResult, path: string): void;
  addTicked(path: string, added: (r: NearbyResult) => boolean): void;
  addAll(path: string, added: (r: NearbyResult) => boolean): void;
  addAddress(place: PickedAddress, path: string): Promise<void>;
  /** A new folder: its results, waiting answer and outcome line are the old folder's. */
  folderChanged(): void;
}

let current: PoiSearchSession | null = null;

export function poiSearch(): PoiSearchSession {
  if (!current) throw new Error("POI Search used before it was installed");
  return current;
}

/** Starts the session; answers the stop. */
export function installPoiSearch(ports: PoiSearchPorts): () => void {
  usePoiSearchUi.setState({ selected: ports.storedSelection(), inFrame: null, addressLine: null });
  let centre: LatLon | null = null;
  const discover = createDiscoverSearch({
    search: () => (centre ? ports.search(centre, usePoiSearchUi.getState().selected) : null),
    folderGeneration: ports.folderGeneration,
    log: ports.log,
  });
  const bulk = createBulkGuard();

  const setSelected = (selected: string[]) => {
    usePoiSearchUi.setState({ selected });
    ports.storeSelection(selected);
  };

  const addMany = (path: string, results: readonly NearbyResult[]) => {
    if (results.length === 0) return;
    void bulk.run(async () => {
      await ports.addInBulk(results, path);
      discover.clearTicks();
    });
  };

  const session: PoiSearchSession = {
    ports,
    discover,
    store: discover.store,
    toggleCategory(id) {
      const s = usePoiSearchUi.getState().selected;
      setSelected(s.includes(id) ? s.filter((x) => x !== id) : [...s, id]);
    },
    clearCategories: () => setSelected([]),
    search(path) {
      centre = path === null ? null : ports.centre(path);
      void discover.search(usePoiSearchUi.getState().selected);
    },
    addOne: (result, path) => ports.addByHand(result, path),
    addTicked(path, added) {
      const { results, ticked } = discover.store.getState();
      addMany(path, resultsToAdd(results, { ticked }, added));
    },
    addAll(path, added) {
      addMany(path, resultsToAdd(discover.store.getState().results, "all", added));
    },
    async addAddress(place, path) {
      const folder = ports.folderGeneration();
      const text = await ports.addFromAddress(place, path);
      if (folder === ports.folderGeneration()) usePoiSearchUi.setState({ addressLine: { path, text } });
    },
    folderChanged() {
      discover.clear();
      usePoiSearchUi.setState({ addressLine: null });
    },
  };
  current = session;
  const stopWatch = watchInFrame(session);
  return () => {
    stopWatch();
    if (current === session) current = null;
  };
}

/**
 * Projects the listed results into the shown photo 150 ms after the list,
 * the photo or its pose changed; a newer change cancels a waiting one.
 */
function watchInFrame(session: PoiSearchSession): () => void {
  const { ports, store } = session;
  let target: { path: string; results: readonly NearbyResult[] } | null = null;
  const delayed = createDelayedProjection(
    async () => {
      const t = target!;
      return { ...t, projection: await ports.project(t.path, t.results) };
    },
    (inFrame) => usePoiSearchUi.setState({ inFrame }),
    ports.timers,
  );
  let last: { path: string | null; pose: string; results: readonly NearbyResult[] } | null = null;
  const check = () => {
    const path = useProject.getState().shown;
    const results = store.getState().results;
    const pose = path === null ? "" : ports.poseKey(path);
    if (last && last.path === path && last.pose === pose && last.results === results) return;
    last = { path, pose, results };
    if (path === null || results.length === 0) {
      delayed.cancel();
      target = null;
      usePoiSearchUi.setState({ inFrame: null });
      return;
    }
    target = { path, results };
    delayed.changed();
  };
  const offs = [useProject.subscribe(check), store.subscribe(check)];
  check();
  return () => {
    offs.forEach((o) => o());
    delayed.cancel();
  };
}
