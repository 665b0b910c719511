// The toast queue shared by every feature, with the timer that closes a
// toast that is not sticky. Two toasts have their own places: the
// calibration failure and the georeferencing notice.
import { create } from "zustand";
import { dismissToast, emptyToastQueue, pushToast, TOAST_MS, type ToastQueue, type ToastSpec } from "../domain/toastQueue";

export interface Timers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const browserTimers: Timers = {
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface SlotToast {
  text: string;
  id: number;
}

export interface ToastState extends ToastQueue {
  calibration: SlotToast | null;
  georef: SlotToast | null;
}

export const useToasts = create<ToastState>(() => ({ ...emptyToastQueue, calibration: null, georef: null }));

let timers: Timers = browserTimers;
let timerFor: number | null = null;
let handle: unknown = null;
const slotHandles: Partial<Record<"calibration" | "georef", unknown>> = {};
let slotSeq = 0;

/** Tests hand in their own clock. */
export function setToastTimers(t: Timers) {
  timers = t;
}

function armTimer() {
  const shown = useToasts.getState().shown;
  if (shown?.id === timerFor) return;
  if (handle !== null) timers.clearTimeout(handle);
  handle = null;
  timerFor = shown?.id ?? null;
  if (shown && !shown.sticky) {
    const id = shown.id;
    handle = timers.setTimeout(() => closeToast(id), TOAST_MS);
  }
}

export function showToast(spec: ToastSpec | string) {
  const s = typeof spec === "string" ? { text: spec } : spec;
  useToasts.setState((q) => pushToast(q, s));
  armTimer();
}

export function closeToast(id: number) {
  useToasts.setState((q) => dismissToast(q, id));
  armTimer();
}

/** A toast in one of the two own places; a newer one replaces the older. */
export function showSlotToast(slot: "calibration" | "georef", text: string, ms: number) {
  const id = ++slotSeq;
  if (slotHandles[slot] !== undefined) timers.clearTimeout(slotHandles[slot]);
  useToasts.setState({ [slot]: { text, id } } as Partial<ToastState>);
  slotHandles[slot] = timers.setTimeout(() => clearSlotToast(slot, id), ms);
}

export function clearSlotToast(slot: "calibration" | "georef", id?: number) {
  const cur = useToasts.getState()[slot];
  if (!cur || (id !== undefined && cur.id !== id)) return;
  useToasts.setState({ [slot]: null } as Partial<ToastState>);
}

/** For tests: back to an empty queue with no timer running. */
export function resetToasts() {
  if (handle !== null) timers.clearTimeout(handle);
  handle = null;
  timerFor = null;
  useToasts.setState({ ...emptyToastQueue, calibration: null, georef: null });
}
