// Travel times of the shown photo's places: asked 400 ms after the last
// change, never twice for the same mode, origin and places, retried after a
// failure (15 s, then 60 s, unless offline; at once when the window comes
// back), and only the newest load lands.
import { originKey, type TravelPlace, type TravelTimesResult } from "../../api/travelTimes";
import type { TravelData, TravelMode, TravelState } from "../../state/travelTimes";

export const TRAVEL_DEBOUNCE_MS = 400;
export const TRAVEL_RETRY_MS: readonly number[] = [15_000, 60_000];
export const TRAVEL_FAILED_LOG = "travel times failed:";

export const unansweredLine = (k: number, n: number) => `travel-time: ${k} of ${n} places not answered`;

export interface TravelRequest {
  mode: TravelMode | null;
  /** Where travel is measured from; null: nowhere. */
  origin: { lat: number; lon: number } | null;
  /** The places enabled and visible on the shown photo. */
  destinations: readonly TravelPlace[];
}

export interface TravelLoaderPorts {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  fetch(origin: { lat: number; lon: number }, places: readonly TravelPlace[], mode: TravelMode): Promise<TravelTimesResult>;
  offline(): boolean;
  log(line: string, e?: unknown): void;
  publish(patch: Partial<TravelState>): void;
}

export function requestKey(r: TravelRequest): string | null {
  if (!r.mode || !r.origin || r.destinations.length === 0) return null;
  const ids = r.destinations.map((d) => d.id).sort();
  return `${r.mode}|${originKey(r.origin)}|${ids.join(",")}`;
}

export function createTravelLoader(ports: TravelLoaderPorts) {
  let debounce: unknown = null;
  let retry: unknown = null;
  let retries = 0;
  let lastKey: string | null = null;
  let last: TravelRequest | null = null;
  let failed = false;
  let seq = 0;

  const stopRetry = () => {
    if (retry !== null) ports.clearTimeout(retry);
    retry = null;
  };

  function scheduleRetry() {
    if (retries >= TRAVEL_RETRY_MS.length || ports.offline()) return;
    const ms = TRAVEL_RETRY_MS[retries++]!;
    retry = ports.setTimeout(() => {
      retry = null;
      if (last && !ports.offline()) void load(last, "retry");
    }, ms);
  }

  /** "window": tried again as the window came back; it schedules no retry of its own. */
  async function load(r: TravelRequest, why: "change" | "retry" | "window") {
    const key = requestKey(r);
    if (key === null) {
      seq++;
      stopRetry();
      lastKey = null;
      last = null;
      failed = false;
      ports.publish({ data: null, failed: false });
      return;
    }
    if (key === lastKey && why === "change") return;
    if (key !== lastKey) {
      stopRetry();
      retries = 0;
    }
    lastKey = key;
    last = r;
    const mine = ++seq;
    const mode = r.mode!;
    try {
      const result = await ports.fetch(r.origin!, r.destinations, mode);
      if (mine !== seq) return;
      const data: TravelData = { times: result.times, mode, noRoute: new Set(result.noRoute) };
      ports.publish({ data });
      if (result.unanswered.length > 0) {
        const line = unansweredLine(result.unanswered.length, r.destinations.length);
        ports.log(line);
        throw new Error(line);
      }
      failed = false;
      stopRetry();
      retries = 0;
      ports.publish({ failed: false });
    } catch (e) {
      ports.log(TRAVEL_FAILED_LOG, e);
      if (mine !== seq) return;
      failed = true;
      ports.publish({ failed: true });
      if (why !== "window") scheduleRetry();
    }
  }

  return {
    /** The mode, origin or places changed: asked once the changes settle. */
    schedule(r: TravelRequest) {
      if (debounce !== null) ports.clearTimeout(debounce);
      debounce = ports.setTimeout(() => {
        debounce = null;
        void load(r, "change");
      }, TRAVEL_DEBOUNCE_MS);
    },
    /** The window regained the focus or became visible: a failed load is tried again at once. */
    windowBack() {
      if (failed && last && !ports.offline()) void load(last, "window");
    },
    dispose() {
      if (debounce !== null) ports.clearTimeout(debounce);
      stopRetry();
      seq++;
    },
  };
}

export type TravelLoader = ReturnType<typeof createTravelLoader>;
