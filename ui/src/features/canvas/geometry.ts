// Where the shown photo sits in the canvas, and how a pointer position maps to
// pixels of the full-size photo.
import type { ExifData } from "../../domain/exif";

export interface Size {
  width: number;
  height: number;
}

export interface Rect extends Size {
  left: number;
  top: number;
}

/** The largest rectangle of the image's aspect that fits the box, centred. */
export function fitRect(box: Size, image: Size, padding = 0): Rect | null {
  const bw = box.width - 2 * padding;
  const bh = box.height - 2 * padding;
  if (bw <= 0 || bh <= 0 || image.width <= 0 || image.height <= 0) return null;
  const scale = Math.min(bw / image.width, bh / image.height);
  const width = image.width * scale;
  const height = image.height * scale;
  return { left: padding + (bw - width) / 2, top: padding + (bh - height) / 2, width, height };
}

/**
 * The full-size photo's pixel size: the EXIF size when known (a DNG's
 * preview is smaller than the photo), else the displayed image's own size.
 */
export function photoPixelSize(exif: ExifData | null | undefined, natural: Size | null): Size | null {
  const w = exif?.image_width;
  const h = exif?.image_height;
  if (typeof w === "number" && typeof h === "number" && w > 0 && h > 0) return { width: w, height: h };
  return natural && natural.width > 0 && natural.height > 0 ? natural : null;
}

/** A point on screen (relative to the canvas box) in full-size photo pixels. */
export function toPhotoPixels(x: number, y: number, shown: Rect, photo: Size): { x: number; y: number } {
  return {
    x: ((x - shown.left) / shown.width) * photo.width,
    y: ((y - shown.top) / shown.height) * photo.height,
  };
}
