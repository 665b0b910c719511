// What the address search box does, apart from how it looks: suggestions
// asked 300 ms after the last keystroke, picks that ask for the place's
// details, and which late answers still count. Timers and the web API are
// injected so the behaviour is tested without waiting.
import type { PlaceDetails, Suggestion } from "../../api/places";

export interface LatLon {
  lat: number;
  lon: number;
}

/** A place picked in the box, named by the suggestion's main text. */
export interface PickedAddress extends LatLon {
  name: string;
  address: string;
  placeId: string;
}

export interface SearchBoxPorts {
  /** Answers no suggestions when it fails (the client logs it). */
  autocomplete(input: string, bias: LatLon | null): Promise<Suggestion[]>;
  /** Null when the details could not be had. */
  details(placeId: string): Promise<PlaceDetails | null>;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface SearchBoxOptions {
  /** An answer that arrives after a newer pick is dropped. */
  lastPickWins?: boolean;
  /** A pick's answer is handed on even when the box has been removed meanwhile. */
  landAfterLeave?: boolean;
}

export interface SearchBoxState {
  text: string;
  suggestions: readonly Suggestion[];
  open: boolean;
  /** A suggestion request is on its way. */
  busy: boolean;
}

export const MIN_CHARS = 3;
export const AUTOCOMPLETE_DELAY_MS = 300;
export const CLOSE_AFTER_LEAVING_MS = 200;

export type SearchBox = ReturnType<typeof createSearchBox>;

export function createSearchBox(ports: SearchBoxPorts, options: SearchBoxOptions = {}) {
  let state: SearchBoxState = { text: "", suggestions: [], open: false, busy: false };
  const listeners = new Set<() => void>();
  let typing: unknown = null;
  let leaving: unknown = null;
  // Each request and each pick is numbered; typing counts edits.
  let query = 0;
  let picks = 0;
  let edits = 0;
  let present = true;

  const set = (patch: Partial<SearchBoxState>) => {
    state = { ...state, ...patch };
    for (const f of listeners) f();
  };
  const stopTyping = () => {
    if (typing !== null) ports.clearTimeout(typing);
    typing = null;
  };
  const stopLeaving = () => {
    if (leaving !== null) ports.clearTimeout(leaving);
    leaving = null;
  };

  async function ask(text: string, bias: LatLon | null) {
    const mine = ++query;
    set({ busy: true });
    let found: Suggestion[] = [];
    try {
      found = await ports.autocomplete(text, bias);
    } catch {
      found = [];
    }
    if (mine !== query || !present) return;
    set({ suggestions: found, open: found.length > 0, busy: false });
  }

  return {
    get state(): SearchBoxState {
      return state;
    },
    subscribe(fn: () => void): () => void {
      listeners.add(fn);
      return () => void listeners.delete(fn);
    },

    /** The text as typed: shown at once, suggestions asked once typing pauses. */
    type(text: string, bias: LatLon | null) {
      edits++;
      stopTyping();
      if (text.length < MIN_CHARS) {
        query++;
        set({ text, suggestions: [], open: false, busy: false });
        return;
      }
      set({ text });
      typing = ports.setTimeout(() => {
        typing = null;
        void ask(text, bias);
      }, AUTOCOMPLETE_DELAY_MS);
    },

    /** A text handed in (not typed): shown and searched at once. */
    searchNow(text: string, bias: LatLon | null) {
      edits++;
      stopTyping();
      if (text.length < MIN_CHARS) {
        query++;
        set({ text, suggestions: [], open: false, busy: false });
        return;
      }
      set({ text });
      void ask(text, bias);
    },

    focus() {
      stopLeaving();
      if (state.suggestions.length > 0 && !state.open) set({ open: true });
    },

    blur() {
      stopLeaving();
      leaving = ports.setTimeout(() => {
        leaving = null;
        if (state.open) set({ open: false });
      }, CLOSE_AFTER_LEAVING_MS);
    },

    /** Escape: closes an open list; answers whether it did. */
    escape(): boolean {
      if (!state.open) return false;
      set({ open: false });
      return true;
    },

    /**
     * A suggestion picked (on mouse-down): the list closes, the field shows
     * its main text, and the place goes to `onPlace` once its details are in.
     */
    async pick(s: Suggestion, onPlace: (p: PickedAddress) => void): Promise<boolean> {
      const mine = ++picks;
      const editsAtPick = edits;
      stopTyping();
      query++;
      set({ text: s.mainText, open: false, busy: false });
      let d: PlaceDetails | null = null;
      try {
        d = await ports.details(s.placeId);
      } catch {
        d = null;
      }
      if (!d) return false;
      if (options.lastPickWins && mine !== picks) return false;
      if (edits !== editsAtPick) return false;
      if (!present && !options.landAfterLeave) return false;
      onPlace({ lat: d.lat, lon: d.lon, name: s.mainText || d.name, address: d.address, placeId: d.placeId || s.placeId });
      return true;
    },

    /** The box is shown (again). */
    attach() {
      present = true;
    },

    /** The box is gone: timers stop; only a pick that may land after leaving still counts. */
    dispose() {
      present = false;
      stopTyping();
      stopLeaving();
    },
  };
}
