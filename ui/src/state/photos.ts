// The open folder's photo list as the views share it, in filmstrip order.
// Each folder opening raises `folderLoad` (the folder generation); late
// answers for an older folder compare it and stop.
import { create } from "zustand";
import { applyHiresReady, type AssetUrl, type HiresItem } from "../domain/assets";
import type { ExifData } from "../domain/exif";

export interface PhotoEntry {
  path: string;
  /** What the canvas shows: the asset URL (with "?v={generation}"), or a DNG's embedded preview once read. */
  base64: string | null;
  /** The full-size source once a RAW photo's converted copy is ready. */
  hires_base64?: string | null;
  /** undefined until read; null when nothing could be read. */
  exif: ExifData | null | undefined;
  /** The picture could not be read or displayed, even read again: the canvas says so. */
  unreadable?: boolean;
}

/** What the canvas and the filmstrip tile say of a photo whose picture cannot be shown. */
export const unreadablePhotoText = (name: string) =>
  `${name} could not be read. The file is damaged, or it is not a photo Velmorant can open.`;

export const usePhotos = create<{ photos: readonly PhotoEntry[]; folderLoad: number }>(() => ({
  photos: [],
  folderLoad: 0,
}));

/** "hires_ready": only photos still listed change. */
export function onHiresReady(items: HiresItem[], toUrl: AssetUrl) {
  usePhotos.setState((s) => ({ photos: applyHiresReady(s.photos, items, toUrl) }));
}

/** Applies `fn` to the listed photo at `path` when the generation is still `gen`. */
export function updatePhoto(gen: number, path: string, fn: (p: PhotoEntry) => PhotoEntry): boolean {
  const s = usePhotos.getState();
  if (s.folderLoad !== gen) return false;
  const i = s.photos.findIndex((p) => p.path === path);
  if (i < 0) return false;
  const photos = [...s.photos];
  photos[i] = fn(photos[i]!);
  usePhotos.setState({ photos });
  return true;
}

export function photoByPath(path: string | null): PhotoEntry | undefined {
  if (path === null) return undefined;
  return usePhotos.getState().photos.find((p) => p.path === path);
}

const positive = (v: unknown): v is number => typeof v === "number" && v > 0;

/**
 * A photo whose metadata has no pixel size (a PNG without size tags, say)
 * takes the size of its picture once the canvas has decoded it: that is the
 * photo's own size, so places can be positioned on it and every overlay works
 * in the same space. Not a DNG: the picture shown for one is its embedded
 * preview. Answers whether the photo's metadata changed.
 */
export function notePictureSize(path: string, size: { width: number; height: number }): boolean {
  if (/\.dng$/i.test(path) || !positive(size.width) || !positive(size.height)) return false;
  const s = usePhotos.getState();
  const exif = s.photos.find((p) => p.path === path)?.exif;
  if (!exif || (positive(exif.image_width) && positive(exif.image_height))) return false;
  return updatePhoto(s.folderLoad, path, (p) =>
    p.exif ? { ...p, exif: { ...p.exif, image_width: size.width, image_height: size.height } } : p,
  );
}
