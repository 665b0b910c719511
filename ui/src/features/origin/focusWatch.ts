// Waits for a moment the user is not busy elsewhere (no dialog open, no text
// field focused) before a question may take the focus: it looks at every focus
// change and every 500 ms, and only while something waits.
export const FOCUS_POLL_MS = 500;

export interface FocusWatchPorts {
  busy(): boolean;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  setTimeout(fn: () => void, ms: number): unknown;
  target: Pick<Document, "addEventListener" | "removeEventListener">;
}

/** Calls `onFree` once the user is free (at once when already); answers a stop. */
export function whenFree(ports: FocusWatchPorts, onFree: () => void): () => void {
  let done = false;
  const stop = () => {
    if (done) return;
    done = true;
    ports.clearInterval(timer);
    ports.target.removeEventListener("focusin", check);
    ports.target.removeEventListener("focusout", later);
  };
  const check = () => {
    if (done || ports.busy()) return;
    stop();
    onFree();
  };
  // Between leaving one field and entering the next nothing has the focus: look after the move.
  const later = () => void ports.setTimeout(check, 0);
  const timer = ports.setInterval(check, FOCUS_POLL_MS);
  ports.target.addEventListener("focusin", check);
  ports.target.addEventListener("focusout", later);
  check();
  return stop;
}

/** A text field (or an editable element) has the focus. */
export function typingElsewhere(doc: Document): boolean {
  const el = doc.activeElement as HTMLElement | null;
  if (!el || el === doc.body) return false;
  if (el.isContentEditable) return true;
  if (el.tagName === "TEXTAREA") return true;
  if (el.tagName !== "INPUT") return false;
  const type = (el as HTMLInputElement).type;
  return !["button", "checkbox", "radio", "range", "submit", "reset", "file", "color"].includes(type);
}
