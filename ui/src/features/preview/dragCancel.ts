// Escape during a drag on the canvas: the dragged item goes back to where the
// drag started, and the drag records nothing.
import { useEffect, useRef } from "react";
import type { PhotoEditState } from "../../domain/photoEdit";
import { setCanvasDragging } from "../../state/canvasModes";
import { updateEdits } from "../../state/project";

/** Puts the photo's `keys` back as they were in `before` (absent ones removed). */
export function putBack(path: string, before: PhotoEditState, keys: readonly (keyof PhotoEditState)[]) {
  updateEdits(path, (s) => {
    const next: Record<string, unknown> = { ...s };
    const was = before as Record<string, unknown>;
    for (const k of keys) {
      if (Object.hasOwn(was, k)) next[k] = was[k];
      else delete next[k];
    }
    return next as PhotoEditState;
  });
}

/**
 * While a drag is held (`cancel` answers true when it cancelled one), Escape
 * cancels it and goes no further: no other Escape action runs.
 */
export function useEscapeCancelsDrag(cancel: () => boolean) {
  const fn = useRef(cancel);
  fn.current = cancel;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || !fn.current()) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setCanvasDragging(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
