// The batch bar's two-click start: the first click on a transform arms it and
// asks for confirmation, the second on the same one starts the batch. The
// arming lapses after 6 s, and whenever the selection changes (the frame
// calls `disarm`).
import { create } from "zustand";

export const ARM_MS = 6_000;

export const useBatchArming = create<{ action: string | null }>(() => ({ action: null }));

let timer: ReturnType<typeof setTimeout> | null = null;

export function disarm() {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (useBatchArming.getState().action !== null) useBatchArming.setState({ action: null });
}

/** A click on a transform: answers true when the batch should start now. */
export function clickArmed(action: string): boolean {
  const armed = useBatchArming.getState().action === action;
  disarm();
  if (armed) return true;
  useBatchArming.setState({ action });
  timer = setTimeout(disarm, ARM_MS);
  return false;
}

export function sameSelection(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((p, i) => p === b[i]);
}
