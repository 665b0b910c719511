// The user's own profiles, read once at start through the guarded list
// reader and stored whole at each change, and the Profile tab's own state.
// A list the storage refuses stays in memory for this run and says so once.
import { create } from "zustand";
import { isRecord, KEYS, readStoredList, writeSetting, type KeyValueStorage } from "../../domain/settings";
import { showToast } from "../../state/toasts";
import { isStoredProfile, MAX_PROFILES, withoutShowPin, type Profile } from "./profileRecord";

export const PROFILES_NOT_SAVED =
  "Your profiles could not be saved on this computer; they are kept until Velmorant closes.";

export type ProfileList = "agencies" | "custom";

/** The save dialog: a new profile, or the update of a stored one. */
export type SaveDialogRequest = { mode: "new" } | { mode: "update"; id: string };

/** The place question of an application waiting for its answer. */
export interface MergeQuestion {
  name: string;
  count: number;
  answer(choice: "replace" | "add" | "keep"): void;
}

export interface ProfilesState {
  items: readonly Profile[];
  list: ProfileList;
  search: string;
  dialog: SaveDialogRequest | null;
  /** The line shown while an application waits, or null. */
  waitingText: string | null;
  question: MergeQuestion | null;
}

export const useProfiles = create<ProfilesState>(() => ({
  items: [],
  list: "agencies",
  search: "",
  dialog: null,
  waitingText: null,
  question: null,
}));

let store: KeyValueStorage | null = null;
let warned = false;

/** Reads the stored list: a damaged text is kept aside, `showPin` dropped, at most 100 kept. */
export function readProfiles(storage: KeyValueStorage | null): Profile[] {
  return readStoredList(storage, KEYS.customPresets, isStoredProfile, MAX_PROFILES).items.map((p) =>
    isRecord(p.style) ? { ...p, style: withoutShowPin(p.style) } : p,
  );
}

export function loadProfiles(storage: KeyValueStorage | null) {
  store = storage;
  warned = false;
  useProfiles.setState({ items: readProfiles(storage) });
}

/** Replaces the list and stores it; answers whether the storage took it. */
export function storeProfiles(items: readonly Profile[]): boolean {
  useProfiles.setState({ items });
  const ok = writeSetting(store, KEYS.customPresets, JSON.stringify(items));
  if (!ok && !warned) {
    warned = true;
    showToast({ text: PROFILES_NOT_SAVED, tone: "warning", sticky: true });
  }
  return ok;
}

/** The list as the library bundles read and write it. */
export const profileListPort = {
  read: (): Profile[] => [...useProfiles.getState().items],
  write: (items: Profile[]) => void storeProfiles(items),
};

export function deleteProfile(id: string) {
  const items = useProfiles.getState().items;
  if (!items.some((p) => p.id === id)) return;
  storeProfiles(items.filter((p) => p.id !== id));
}

export function showProfileList(list: ProfileList) {
  useProfiles.setState({ list });
}
