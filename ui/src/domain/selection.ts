// Filmstrip selection: which photos are selected and which one is shown.

export interface Selection {
  selected: readonly string[];
  shown: string | null;
}

export type SelectGesture = "click" | "range" | "toggle";

/**
 * click: the photo alone, shown. range (Shift): every photo between the shown
 * one and the clicked one added, the clicked one shown. toggle (Ctrl): the
 * photo in or out, shown when it was added.
 */
export function selectPhotos(order: readonly string[], sel: Selection, path: string, gesture: SelectGesture): Selection {
  if (!order.includes(path)) return sel;
  if (gesture === "click") return { selected: [path], shown: path };
  if (gesture === "range") {
    const from = sel.shown !== null ? order.indexOf(sel.shown) : -1;
    const to = order.indexOf(path);
    const [lo, hi] = from < 0 ? [to, to] : from < to ? [from, to] : [to, from];
    const add = new Set([...sel.selected, ...order.slice(lo, hi + 1)]);
    return { selected: order.filter((p) => add.has(p)), shown: path };
  }
  if (sel.selected.includes(path)) {
    return { selected: sel.selected.filter((p) => p !== path), shown: sel.shown };
  }
  const add = new Set([...sel.selected, path]);
  return { selected: order.filter((p) => add.has(p)), shown: path };
}

/** Arrow keys: the next or previous photo, selected alone. */
export function stepPhoto(order: readonly string[], sel: Selection, delta: 1 | -1): Selection {
  if (order.length === 0) return sel;
  const i = sel.shown !== null ? order.indexOf(sel.shown) : -1;
  const j = i < 0 ? 0 : Math.min(order.length - 1, Math.max(0, i + delta));
  const p = order[j]!;
  return { selected: [p], shown: p };
}

/** Alt+digit: the selection when it has two or more photos and holds the shown one, else the shown photo. */
export function ratingTargets(sel: Selection): string[] {
  if (sel.shown === null) return [];
  if (sel.selected.length >= 2 && sel.selected.includes(sel.shown)) return [...sel.selected];
  return [sel.shown];
}
