// The user's starred places, kept across folders in web storage. Read once at
// start through the guarded list reader; a write the storage refuses keeps
// the list in memory for this run and says so once, stickily.
import { create } from "zustand";
import { isRecord, KEYS, readStoredList, writeSetting, type KeyValueStorage } from "../domain/settings";
import { showToast } from "./toasts";

export interface Favorite {
  /** The place key: the provider id, else "ll:" and the position. */
  key: string;
  name: string;
  customName?: string;
  lat: number;
  lon: number;
  address: string;
  placeId?: string;
  categoryId?: string;
  /** Milliseconds since 1970. */
  addedAt: number;
  [k: string]: unknown;
}

export const FAVORITES_NOT_SAVED =
  "Your favorites could not be saved on this computer; they are kept until Velmorant closes.";

export function isFavorite(v: unknown): v is Favorite {
  return isRecord(v) && typeof v.key === "string";
}

export const useFavorites = create<{ items: readonly Favorite[] }>(() => ({ items: [] }));

let store: KeyValueStorage | null = null;
let warned = false;

export function loadFavorites(storage: KeyValueStorage | null) {
  store = storage;
  warned = false;
  useFavorites.setState({ items: readStoredList(storage, KEYS.favorites, isFavorite).items });
}

/** Replaces the list and stores it; answers whether the storage took it. */
export function setFavorites(items: readonly Favorite[]): boolean {
  useFavorites.setState({ items });
  const ok = writeSetting(store, KEYS.favorites, JSON.stringify(items));
  if (!ok && !warned) {
    warned = true;
    showToast({ text: FAVORITES_NOT_SAVED, tone: "warning", sticky: true });
  }
  return ok;
}
