// The open project: folder, per-photo edit state, project places, the
// folder's styles, selection, shown photo, sort and the active tab. Every
// feature reads it; per-folder parts are reset when a folder opens.
import { create } from "zustand";
import type { PhotoEditState } from "../domain/photoEdit";
import type { SortDir, SortKey } from "../domain/photoOrder";
import { FIRST_TAB, type TabId } from "../domain/tabs";

/** A place of the project's list (its key: the provider id, else "ll:" and the position in 5 decimals). */
export interface ProjectPlace {
  id: string;
  name: string;
  customName?: string;
  lat: number;
  lon: number;
  address: string;
  placeId?: string;
  categoryId?: string;
  fromProfile?: boolean;
  [k: string]: unknown;
}

export interface ProjectState {
  folder: string | null;
  /** From the start of an opening until the folder counts as ready. */
  opening: boolean;
  ready: boolean;
  /** Opened with only some of its photos (the chooser). */
  partial: boolean;
  edits: Readonly<Record<string, PhotoEditState>>;
  places: readonly ProjectPlace[];
  labelStyle: Record<string, unknown> | null;
  anchorStyle: Record<string, unknown> | null;
  selected: readonly string[];
  shown: string | null;
  sort: { key: SortKey; dir: SortDir };
  activeTab: TabId;
}

const perFolder = (): Omit<ProjectState, "activeTab"> => ({
  folder: null,
  opening: false,
  ready: false,
  partial: false,
  edits: {},
  places: [],
  labelStyle: null,
  anchorStyle: null,
  selected: [],
  shown: null,
  sort: { key: "name", dir: "asc" },
});

export const useProject = create<ProjectState>(() => ({ ...perFolder(), activeTab: FIRST_TAB }));

/** Every per-folder part back to its start (the active tab stays). */
export function resetProjectForFolder(folder: string, partial: boolean) {
  useProject.setState({ ...perFolder(), folder, partial, opening: true });
}

export function editsOf(path: string): PhotoEditState | undefined {
  return useProject.getState().edits[path];
}

/** Changes one photo's edit state; `fn` answers the new state. */
export function updateEdits(path: string, fn: (s: PhotoEditState) => PhotoEditState) {
  useProject.setState((p) => ({ edits: { ...p.edits, [path]: fn(p.edits[path] ?? {}) } }));
}

/** Sets (0..5) or clears the rating of each photo. */
export function setPhotoRating(paths: readonly string[], rating: number) {
  const r = Math.max(0, Math.min(5, Math.round(rating)));
  useProject.setState((p) => {
    const edits = { ...p.edits };
    for (const path of paths) edits[path] = { ...(edits[path] ?? {}), rating: r };
    return { edits };
  });
}

export function setActiveTab(tab: TabId) {
  useProject.setState({ activeTab: tab });
}
