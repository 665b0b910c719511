// The chooser's ticks and view settings, on the feature's own store.
import { clickTick, filterPhotos, THUMB_SIZE_MAX, THUMB_SIZE_MIN, type ChooserFilter } from "./chooserModel";
import { useChooser } from "./store";

const shownPhotos = () => {
  const c = useChooser.getState();
  return filterPhotos(c.photos, c.edited, c.filter);
};

/** A chip filters the grid and ticks exactly its photos. */
export function chooseFilter(filter: ChooserFilter) {
  const c = useChooser.getState();
  useChooser.setState({ filter, ticked: new Set(filterPhotos(c.photos, c.edited, filter)), lastClicked: null });
}

export function clickPhoto(path: string, shift: boolean) {
  const c = useChooser.getState();
  useChooser.setState({ ticked: clickTick(shownPhotos(), c.ticked, c.lastClicked, path, shift), lastClicked: path });
}

/** "Check all" / "Uncheck all": the photos the grid shows. */
export function tickAllShown(on: boolean) {
  const ticked = new Set(useChooser.getState().ticked);
  for (const p of shownPhotos()) {
    if (on) ticked.add(p);
    else ticked.delete(p);
  }
  useChooser.setState({ ticked });
}

export function setThumbSize(size: number) {
  useChooser.setState({ size: Math.max(THUMB_SIZE_MIN, Math.min(THUMB_SIZE_MAX, Math.round(size))) });
}
