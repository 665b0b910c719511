// The pictures of the photos next to the shown one, loaded ahead of time: a
// switch then finds the file's bytes in the engine's cache. They are not
// decoded ahead: an explicit decode makes the full 12 MP frame (on the page's
// main thread), which the canvas then has to scale down at every paint, while
// the canvas's own asynchronous decode makes a frame at the size it is drawn,
// off the main thread. Only the wanted pictures are held; the others are let go.

export interface LoadAhead {
  /** Holds (and loads) exactly these pictures; others are released. */
  want(srcs: readonly (string | null | undefined)[]): void;
  /** The pictures held now. */
  held(): string[];
  dispose(): void;
}

export function createLoadAhead(make: () => HTMLImageElement = () => new Image()): LoadAhead {
  const held = new Map<string, HTMLImageElement>();
  const release = (img: HTMLImageElement) => img.removeAttribute("src");
  return {
    want(srcs) {
      const keep = new Set(srcs.filter((s): s is string => !!s));
      for (const [src, img] of held) {
        if (keep.has(src)) continue;
        release(img);
        held.delete(src);
      }
      for (const src of keep) {
        if (held.has(src)) continue;
        const img = make();
        img.decoding = "async";
        img.src = src;
        held.set(src, img);
      }
    },
    held: () => [...held.keys()],
    dispose() {
      held.forEach(release);
      held.clear();
    },
  };
}

/** The plain pictures of the photos before and after `shown` in list order. */
export function neighbourPictures(
  photos: readonly { path: string; base64: string | null; hires_base64?: string | null }[],
  shown: string | null,
): [string | null, string | null] {
  if (shown === null) return [null, null];
  const i = photos.findIndex((p) => p.path === shown);
  if (i < 0) return [null, null];
  const pic = (p: (typeof photos)[number] | undefined) => (p ? p.hires_base64 || p.base64 || null : null);
  return [pic(photos[i - 1]), pic(photos[i + 1])];
}
