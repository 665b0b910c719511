// The photo chooser's rules: the grid's photos per row, the filter chips,
// ticking by click and by Shift+click range.

export const THUMB_SIZE_MIN = 30;
export const THUMB_SIZE_MAX = 95;
export const THUMB_SIZE_DEFAULT = 55;

/** 8 photos per row at the smallest size down to 3 at the largest. */
export function photosPerRow(size: number): number {
  return Math.max(3, Math.min(8, Math.round(8 - ((size - THUMB_SIZE_MIN) * 5) / 65)));
}

export type ChooserFilter = "all" | "not-edited" | "edited";

export function filterPhotos(photos: readonly string[], edited: ReadonlySet<string>, filter: ChooserFilter): string[] {
  if (filter === "all") return [...photos];
  const want = filter === "edited";
  return photos.filter((p) => edited.has(p) === want);
}

export function chipCounts(photos: readonly string[], edited: ReadonlySet<string>) {
  const e = photos.filter((p) => edited.has(p)).length;
  return { all: photos.length, notEdited: photos.length - e, edited: e };
}

/**
 * A click toggles the photo; Shift+click gives every photo from the last
 * clicked one to this one (in the grid's order) this photo's new state.
 */
export function clickTick(
  order: readonly string[],
  ticked: ReadonlySet<string>,
  lastClicked: string | null,
  path: string,
  shift: boolean,
): Set<string> {
  const out = new Set(ticked);
  const on = !ticked.has(path);
  const from = shift && lastClicked !== null ? order.indexOf(lastClicked) : -1;
  const to = order.indexOf(path);
  const range = from < 0 || to < 0 ? [path] : order.slice(Math.min(from, to), Math.max(from, to) + 1);
  for (const p of range) {
    if (on) out.add(p);
    else out.delete(p);
  }
  return out;
}

/** The ticked photos in the folder's order (what "Load {k} photos" opens). */
export function tickedInOrder(photos: readonly string[], ticked: ReadonlySet<string>): string[] {
  return photos.filter((p) => ticked.has(p));
}

export function loadLabel(k: number): string {
  return `Load ${k} photo${k === 1 ? "" : "s"}`;
}
