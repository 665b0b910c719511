// Putting the open folder's photos in the chosen order. The filmstrip's sort
// controls call it, and the folder opening applies the sort again once the
// folder is ready (the order of the list is the order of the export).
import { sortPhotos, type SortDir, type SortKey } from "../domain/photoOrder";
import { usePhotos } from "./photos";
import { useProject } from "./project";

export function applyPhotoSort(key: SortKey, dir: SortDir) {
  const edits = useProject.getState().edits;
  useProject.setState({ sort: { key, dir } });
  usePhotos.setState((s) => ({ photos: sortPhotos(s.photos, key, dir, (p) => edits[p]) }));
}

/** The current sort again (after ratings or metadata changed what it sorts by). */
export function reapplyPhotoSort() {
  const { key, dir } = useProject.getState().sort;
  applyPhotoSort(key, dir);
}
