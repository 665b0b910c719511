// The filmstrip's order: file names in natural order (numbers by value), the
// five sort keys, and a direction that reverses the whole order, ties included.
import type { ExifData } from "./exif";
import { ratingOf, type PhotoEditState } from "./photoEdit";

export type SortKey = "name" | "capture" | "size" | "rating" | "calibration";
export type SortDir = "asc" | "desc";

export const SORT_KEYS: readonly { key: SortKey; label: string }[] = [
  { key: "name", label: "Name" },
  { key: "capture", label: "Capture time" },
  { key: "size", label: "File size" },
  { key: "rating", label: "Star rating" },
  { key: "calibration", label: "Calibration" },
];

export function fileName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? path : path.slice(i + 1);
}

const CHUNK = /(\d+)|(\D+)/g;

/** Natural order: runs of digits compare by value, the rest case-insensitively; the raw text breaks ties. */
export function naturalCompare(a: string, b: string): number {
  const ca = a.match(CHUNK) ?? [];
  const cb = b.match(CHUNK) ?? [];
  const n = Math.min(ca.length, cb.length);
  for (let i = 0; i < n; i++) {
    const x = ca[i]!;
    const y = cb[i]!;
    const xd = x.charCodeAt(0) >= 48 && x.charCodeAt(0) <= 57;
    const yd = y.charCodeAt(0) >= 48 && y.charCodeAt(0) <= 57;
    if (xd && yd) {
      // Leading zeros aside, a longer run of digits is the larger number.
      const xs = x.replace(/^0+/, "");
      const ys = y.replace(/^0+/, "");
      if (xs.length !== ys.length) return xs.length - ys.length;
      if (xs !== ys) return xs < ys ? -1 : 1;
      if (x.length !== y.length) return x.length - y.length;
      continue;
    }
    if (xd !== yd) return xd ? -1 : 1;
    const xl = x.toLowerCase();
    const yl = y.toLowerCase();
    if (xl !== yl) return xl < yl ? -1 : 1;
  }
  if (ca.length !== cb.length) return ca.length - cb.length;
  return a < b ? -1 : a > b ? 1 : 0;
}

export interface SortablePhoto {
  path: string;
  exif: ExifData | null | undefined;
}

/** Missing values sort after every known one (before them when reversed). */
function byKnown(x: number | string | null, y: number | string | null, higherFirst = false): number {
  if (x === null || y === null) return x === null ? (y === null ? 0 : 1) : -1;
  if (x === y) return 0;
  const lt = x < y ? -1 : 1;
  return higherFirst ? -lt : lt;
}

export function comparePhotos(
  key: SortKey,
  edits: (path: string) => PhotoEditState | undefined,
): (a: SortablePhoto, b: SortablePhoto) => number {
  const primary = (a: SortablePhoto, b: SortablePhoto): number => {
    switch (key) {
      case "name":
        return 0;
      case "capture":
        return byKnown(a.exif?.date_time_original || null, b.exif?.date_time_original || null);
      case "size":
        return byKnown(a.exif?.file_size ?? null, b.exif?.file_size ?? null);
      case "rating":
        return byKnown(ratingOf(edits(a.path), a.exif?.xmp_rating), ratingOf(edits(b.path), b.exif?.xmp_rating), true);
      case "calibration":
        return byKnown(edits(a.path)?.calibration ? 1 : 0, edits(b.path)?.calibration ? 1 : 0, true);
    }
  };
  return (a, b) => primary(a, b) || naturalCompare(fileName(a.path), fileName(b.path));
}

/** A new list in the chosen order; "desc" reverses all of it. */
export function sortPhotos<T extends SortablePhoto>(
  photos: readonly T[],
  key: SortKey,
  dir: SortDir,
  edits: (path: string) => PhotoEditState | undefined,
): T[] {
  const out = [...photos].sort(comparePhotos(key, edits));
  if (dir === "desc") out.reverse();
  return out;
}
