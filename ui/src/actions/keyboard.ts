// The one keyboard router. Keys do nothing while the folder question is open;
// while the chooser or the export dialog is open only Escape works (closing
// it); nothing fires from a text field; otherwise the registry decides, under
// each action's scope.
import type { ActionRegistry } from "./registry";

export interface KeyContext {
  photosLoaded: boolean;
  folderQuestionOpen: boolean;
  /** The chooser or the export dialog: only Escape, which closes it. */
  modalOpen: boolean;
  closeModal(): void;
  /** Any other in-page dialog. */
  dialogOpen: boolean;
}

function isTextField(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t.isContentEditable) return true;
  if (t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement) return true;
  if (t instanceof HTMLInputElement) {
    return !["checkbox", "radio", "range", "button", "submit", "reset", "color", "file"].includes(t.type);
  }
  return false;
}

function inList(t: EventTarget | null): boolean {
  return t instanceof Element && t.closest('[role="listbox"], [role="list"], [role="grid"], [role="menu"], select, ul, ol') !== null;
}

/** Ctrl+= / Ctrl+- / Ctrl+0 never zoom the page itself. */
function isPageZoom(e: KeyboardEvent): boolean {
  return (e.ctrlKey || e.metaKey) && ["Equal", "Minus", "Digit0", "NumpadAdd", "NumpadSubtract", "Numpad0"].includes(e.code);
}

export function routeKey(e: KeyboardEvent, registry: ActionRegistry, ctx: KeyContext): boolean {
  if (isPageZoom(e)) e.preventDefault();
  if (ctx.folderQuestionOpen) return false;
  if (ctx.modalOpen) {
    if (e.code === "Escape" && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      ctx.closeModal();
      return true;
    }
    return false;
  }
  const text = isTextField(e.target);
  const list = inList(e.target);
  for (const a of registry.matching(e)) {
    const s = a.scope ?? {};
    if ((s.needsPhotos ?? true) && !ctx.photosLoaded) continue;
    if (ctx.dialogOpen && !s.inDialog) continue;
    if (text && !s.inTextField) continue;
    if (list && s.inList === false) continue;
    if (a.visible && !a.visible()) continue;
    if (a.disabledReason && a.disabledReason() !== null) continue;
    if (a.run(e) === false) continue;
    e.preventDefault();
    return true;
  }
  return false;
}

/** Installs the router on the window; answers the function that removes it. */
export function installKeyboard(registry: ActionRegistry, ctx: () => KeyContext): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (e.defaultPrevented && !isPageZoom(e)) return;
    routeKey(e, registry, ctx());
  };
  window.addEventListener("keydown", onKey);
  return () => window.removeEventListener("keydown", onKey);
}
