// The filmstrip's edited thumbnails: the source the edit-image flows install
// (their scheduler), and the hook a tile uses to show its photo's edited
// thumbnail and to say while it is on screen.
import { useCallback, useEffect, useSyncExternalStore, type RefObject } from "react";
import { create } from "zustand";

export interface ThumbBox {
  w: number;
  h: number;
}

export interface EditedThumbnailSource {
  get(path: string): string | null;
  subscribe(listener: (path: string) => void): () => void;
  setVisible(path: string, box: ThumbBox | null): void;
  reject(path: string, url: string): void;
}

export const useEditedThumbnailSource = create<{ source: EditedThumbnailSource | null }>(() => ({ source: null }));

// One observer for every tile: a strip of hundreds of photos needs no more.
const watched = new Map<Element, { path: string; source: EditedThumbnailSource }>();
let observer: IntersectionObserver | null = null;

/** The tile's size in device pixels: the box its thumbnail is drawn for. */
function boxOf(r: DOMRectReadOnly): ThumbBox {
  const dpr = window.devicePixelRatio || 1;
  return { w: Math.max(1, Math.round(r.width * dpr)), h: Math.max(1, Math.round(r.height * dpr)) };
}

function watch(el: Element, path: string, source: EditedThumbnailSource): () => void {
  observer ??= new IntersectionObserver((entries) => {
    for (const e of entries) {
      const w = watched.get(e.target);
      if (w) w.source.setVisible(w.path, e.isIntersecting ? boxOf(e.boundingClientRect) : null);
    }
  });
  watched.set(el, { path, source });
  observer.observe(el);
  return () => {
    watched.delete(el);
    observer?.unobserve(el);
    source.setVisible(path, null);
  };
}

/** The photo's edited thumbnail while `box` shows it (null: none, show the plain one). */
export function useEditedThumbnail(path: string, box: RefObject<Element | null>): string | null {
  const source = useEditedThumbnailSource((s) => s.source);
  const subscribe = useCallback(
    (changed: () => void) => (source ? source.subscribe((p) => p === path && changed()) : () => undefined),
    [source, path],
  );
  const url = useSyncExternalStore(subscribe, () => source?.get(path) ?? null);
  useEffect(() => {
    const el = box.current;
    if (!source || !el) return;
    return watch(el, path, source);
  }, [source, path, box]);
  return url;
}

/** The edited thumbnail `url` failed to display. */
export function rejectEditedThumbnail(path: string, url: string) {
  useEditedThumbnailSource.getState().source?.reject(path, url);
}
