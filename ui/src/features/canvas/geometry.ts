// Where the shown photo sits in the canvas, and how a pointer position maps to
// pixels of the full-size photo.
import type { ExifData, SourceCrop } from "../../domain/exif";
import type { PhotoCrop } from "../../domain/photoEdit";
import { picturePlace, type PicturePlace, type ViewCrop } from "../preview";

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

function usableCrop(c: PhotoCrop | null | undefined): ViewCrop | null {
  if (!c || ![c.cx, c.cy, c.w, c.h, c.angleDeg].every(Number.isFinite) || c.w <= 0 || c.h <= 0) return null;
  return { cx: c.cx, cy: c.cy, w: c.w, h: c.h, angleDeg: c.angleDeg };
}

export interface CanvasFrameInputs {
  /** The photo's coordinate space (`overlaySpace`), null until known. */
  photo: Size | null;
  /** The shown picture's own size once it has loaded. */
  natural: Size | null;
  /** The photo's crop. */
  crop: PhotoCrop | null | undefined;
  /** The crop the photo file records when it is itself an earlier export. */
  sourceCrop: SourceCrop | null | undefined;
  /** Crop mode is on for this photo: the whole photo shows. */
  cropping: boolean;
}

export interface CanvasFrame {
  /** The crop shown upright, or null when the whole photo shows. */
  crop: ViewCrop | null;
  /** Where the picture sits in the photo when it is a cut of it; null when it is the whole photo. */
  picture: PicturePlace | null;
  /** The aspect of the rectangle the canvas shows, null until known. */
  aspect: Size | null;
}

/**
 * What the canvas shows. A picture cut from a larger photo (an earlier export)
 * sits in the original frame where it was cut from, and that frame is shown
 * as its cut, upright, unless the photo has a crop of its own — the same frame
 * the export and the label arrangement use. In crop mode the whole frame
 * shows, the picture in its place.
 */
export function canvasFrame(i: CanvasFrameInputs): CanvasFrame {
  const s = i.sourceCrop;
  const cut = i.photo && s ? usableCrop({ cx: s.cx, cy: s.cy, w: s.w, h: s.h, angleDeg: s.angle_deg }) : null;
  const picture = cut ? picturePlace(cut, i.natural) : null;
  const crop = i.photo && !i.cropping ? (usableCrop(i.crop) ?? cut) : null;
  const aspect = crop ? { width: crop.w, height: crop.h } : picture ? i.photo : (i.natural ?? i.photo);
  return { crop, picture, aspect };
}
