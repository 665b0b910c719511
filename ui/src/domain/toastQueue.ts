// One toast at a time. New toasts wait behind the shown one in arrival order
// (an identical one is not queued twice); while a sticky toast shows, a new
// one is appended to its text instead and it stays sticky.

export type ToastTone = "positive" | "warning" | "error" | "info";

export interface ToastSpec {
  text: string;
  tone?: ToastTone;
  sticky?: boolean;
}

export interface Toast {
  id: number;
  text: string;
  tone: ToastTone;
  sticky: boolean;
}

export interface ToastQueue {
  shown: Toast | null;
  waiting: readonly Toast[];
  nextId: number;
}

export const TOAST_MS = 12_000;

export const emptyToastQueue: ToastQueue = { shown: null, waiting: [], nextId: 1 };

const same = (a: Toast, b: ToastSpec) => a.text === b.text && a.tone === (b.tone ?? "info") && a.sticky === !!b.sticky;

export function pushToast(q: ToastQueue, spec: ToastSpec): ToastQueue {
  const toast: Toast = { id: q.nextId, text: spec.text, tone: spec.tone ?? "info", sticky: !!spec.sticky };
  const nextId = q.nextId + 1;
  if (q.shown === null) return { ...q, shown: toast, nextId };
  if (q.shown.sticky) {
    if (q.shown.text === spec.text) return q;
    const sep = q.shown.text.includes("\n") ? "\n" : " ";
    return { ...q, shown: { ...q.shown, text: q.shown.text + sep + spec.text } };
  }
  if (same(q.shown, spec) || q.waiting.some((t) => same(t, spec))) return q;
  return { ...q, waiting: [...q.waiting, toast], nextId };
}

/** Closes the shown toast (by id, so a late timer cannot close its successor). */
export function dismissToast(q: ToastQueue, id: number): ToastQueue {
  if (q.shown?.id !== id) return q;
  const [next, ...rest] = q.waiting;
  return { ...q, shown: next ?? null, waiting: rest };
}
