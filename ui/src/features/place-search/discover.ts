// POI Search's flow without its view: idle → loading → results or error, one
// search at a time, answers dropped once a newer search started or the folder
// changed; the results' "In frame" / "Not in frame" split; and the delayed,
// cancellable projection of the list.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { NearbyAnswer } from "./nearby";
import { discoverResults, type NearbyResult, type ResultSort } from "./results";

export const DISCOVER_IDLE = "Select categories and click Search";
export const DISCOVER_LOADING = "Searching...";
export const DISCOVER_EMPTY = "No results found";
export const DISCOVER_EMPTY_HINT = "Try different categories";
export const DISCOVER_UNREACHABLE = "Couldn't reach the POI service";
export const DISCOVER_UNREACHABLE_DETAIL = 'The request failed (network or server) — this isn\'t "no results". Try again.';
export const DISCOVER_FAILED_LOG = "Discover search failed:";

export type DiscoverStatus = "idle" | "loading" | "results" | "error";

export interface DiscoverState {
  status: DiscoverStatus;
  /** In answer order (relevance, then distance). */
  results: NearbyResult[];
  sort: ResultSort;
  /** Provider ids of the ticked results. */
  ticked: ReadonlySet<string>;
  /** The server's sentence for a refused search; null shows the "couldn't reach" block. */
  refusal: string | null;
}

export interface DiscoverPorts {
  /** The nearby search around the current centre; null when there is no centre. */
  search(categories: readonly string[]): Promise<NearbyAnswer> | null;
  /** Counts folder openings: an answer that arrives in another folder is dropped. */
  folderGeneration(): number;
  log(...a: unknown[]): void;
}

const idle = (): DiscoverState => ({ status: "idle", results: [], sort: "relevance", ticked: new Set(), refusal: null });

export interface DiscoverSearch {
  store: StoreApi<DiscoverState>;
  /** Runs a search of the selected categories; ignored without categories or while one runs. */
  search(selected: readonly string[]): Promise<void>;
  /** Back to idle ("Clear" under the results, or a folder change). */
  clear(): void;
  setSort(sort: ResultSort): void;
  toggleTick(placeId: string): void;
  clearTicks(): void;
}

export function createDiscoverSearch(ports: DiscoverPorts): DiscoverSearch {
  const store = createStore<DiscoverState>(idle);
  let ticket = 0;

  async function search(selected: readonly string[]) {
    if (selected.length === 0 || store.getState().status === "loading") return;
    const pending = ports.search(selected);
    if (!pending) return;
    const mine = ++ticket;
    const folder = ports.folderGeneration();
    store.setState({ ...idle(), status: "loading" });
    let answer: NearbyAnswer;
    try {
      answer = await pending;
    } catch (e) {
      answer = { ok: false, network: true, status: null, refusal: null };
      ports.log(DISCOVER_FAILED_LOG, e);
    }
    if (mine !== ticket || folder !== ports.folderGeneration()) return;
    if (!answer.ok) {
      ports.log(DISCOVER_FAILED_LOG, answer.refusal ?? answer.status ?? "network");
      store.setState({ ...idle(), status: "error", refusal: answer.refusal });
      return;
    }
    store.setState({ ...idle(), status: "results", results: discoverResults(answer.pois, selected) });
  }

  return {
    store,
    search,
    clear() {
      ticket++;
      store.setState(idle());
    },
    setSort(sort) {
      store.setState({ sort });
    },
    toggleTick(placeId) {
      const ticked = new Set(store.getState().ticked);
      if (ticked.has(placeId)) ticked.delete(placeId);
      else ticked.add(placeId);
      store.setState({ ticked });
    },
    clearTicks() {
      store.setState({ ticked: new Set() });
    },
  };
}

/** How the results' projection into the current photo came out. */
export type InFrameProjection =
  | { kind: "unavailable" } // no GPS position or calibration
  | { kind: "failed" }
  | { kind: "done"; visible: ReadonlySet<string> };

/** The results under "In frame" and "Not in frame", each in the order given. */
export function splitInFrame(results: readonly NearbyResult[], p: InFrameProjection): { inFrame: NearbyResult[]; notInFrame: NearbyResult[] } {
  if (p.kind === "unavailable") return { inFrame: [], notInFrame: [...results] };
  if (p.kind === "failed") return { inFrame: [...results], notInFrame: [] };
  return {
    inFrame: results.filter((r) => p.visible.has(r.placeId)),
    notInFrame: results.filter((r) => !p.visible.has(r.placeId)),
  };
}

export const PROJECTION_DELAY_MS = 150;

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}
const realTimers: Timers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) };

/**
 * Runs a projection 150 ms after the last change; a newer change cancels a
 * waiting one, and the answer of a superseded one is not delivered.
 */
export function createDelayedProjection<T>(
  project: () => Promise<T>,
  deliver: (value: T) => void,
  timers: Timers = realTimers,
  delayMs = PROJECTION_DELAY_MS,
) {
  let handle: unknown = null;
  let generation = 0;
  return {
    changed() {
      const mine = ++generation;
      if (handle !== null) timers.clear(handle);
      handle = timers.set(() => {
        handle = null;
        void project().then(
          (v) => {
            if (mine === generation) deliver(v);
          },
          () => undefined,
        );
      }, delayMs);
    },
    cancel() {
      generation++;
      if (handle !== null) timers.clear(handle);
      handle = null;
    },
  };
}
