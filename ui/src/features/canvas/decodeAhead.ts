// The pictures of the photos next to the shown one, decoded ahead of time:
// a switch then shows a picture the engine has already decoded instead of
// decoding 12 MP on the page's main thread. Only the wanted pictures are
// held; the others are let go so their decoded pixels can be freed.

export interface DecodeAhead {
  /** Holds (and decodes) exactly these pictures; others are released. */
  want(srcs: readonly (string | null | undefined)[]): void;
  /** The pictures held now. */
  held(): string[];
  dispose(): void;
}

export function createDecodeAhead(make: () => HTMLImageElement = () => new Image()): DecodeAhead {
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
        // A picture that cannot be decoded is the canvas's own concern when shown.
        img.decode?.().catch(() => undefined);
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
