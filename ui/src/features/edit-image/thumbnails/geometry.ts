// Where the picture lands in an edited thumbnail: the plane the photo's
// coordinates live in, the frame shown (crop, source crop or whole plane),
// the output size covering the box, and the transforms between them.
import type { SourceCrop } from "../../../domain/exif";
import type { PhotoCrop } from "../../../domain/photoEdit";
import type { Box } from "./edit";
import { chain, rotateDeg, scale, translate, type Matrix } from "../../../domain/affine";

export { apply, type Matrix } from "../../../domain/affine";

export interface ThumbLayout {
  planeW: number;
  planeH: number;
  /** Picture pixels to plane. */
  pictureToPlane: Matrix;
  /** Plane units per picture pixel. */
  pictureScale: number;
  outW: number;
  outH: number;
  /** Output pixels per plane unit. */
  k: number;
  planeToOutput: Matrix;
  /** The intermediate raster's size and its placement on the output. */
  rasterW: number;
  rasterH: number;
  rasterToOutput: Matrix;
}

export interface LayoutInput {
  natural: { width: number; height: number };
  /** The photo's size (0 × 0: the picture's own). */
  imageW: number;
  imageH: number;
  sourceCrop: SourceCrop | null;
  crop: PhotoCrop | null;
  box: Box;
}

/** The photo's size: as given, else the picture's own. */
export function photoSize(i: Pick<LayoutInput, "natural" | "imageW" | "imageH">): { w: number; h: number } {
  return i.imageW > 0 && i.imageH > 0 ? { w: i.imageW, h: i.imageH } : { w: i.natural.width, h: i.natural.height };
}

export function thumbLayout(i: LayoutInput): ThumbLayout {
  const nw = i.natural.width, nh = i.natural.height;
  const image = photoSize(i);
  let planeW: number, planeH: number, pictureToPlane: Matrix, pictureScale: number;
  const sc = i.sourceCrop;
  if (sc) {
    // The picture is an earlier export: it sits in its original frame where it was cut from.
    planeW = sc.orig_w;
    planeH = sc.orig_h;
    pictureScale = sc.w / nw;
    pictureToPlane = chain(translate(sc.cx, sc.cy), rotateDeg(sc.angle_deg), translate(-sc.w / 2, -sc.h / 2), scale(pictureScale));
  } else {
    pictureScale = image.w / nw;
    planeW = image.w;
    planeH = nh * pictureScale;
    pictureToPlane = scale(pictureScale);
  }
  const frame = i.crop
    ? { cx: i.crop.cx, cy: i.crop.cy, w: i.crop.w, h: i.crop.h, angle: i.crop.angleDeg }
    : sc
      ? { cx: sc.cx, cy: sc.cy, w: sc.w, h: sc.h, angle: sc.angle_deg }
      : null;
  const fw = frame ? frame.w : planeW;
  const fh = frame ? frame.h : planeH;
  const x = Math.max(i.box.w / fw, i.box.h / fh);
  const outW = Math.max(1, Math.round(fw * x));
  const outH = Math.max(1, Math.round(fh * x));
  const k = Math.max(outW / fw, outH / fh);
  const planeToOutput = frame
    ? chain(translate(outW / 2, outH / 2), rotateDeg(-frame.angle), scale(k), translate(-frame.cx, -frame.cy))
    : chain(translate(outW / 2, outH / 2), scale(k), translate(-planeW / 2, -planeH / 2));
  const r = Math.min(1, 2 * k * pictureScale);
  const rasterW = Math.max(1, Math.round(nw * r));
  const rasterH = Math.max(1, Math.round(nh * r));
  const rasterToOutput = chain(planeToOutput, pictureToPlane, scale(nw / rasterW, nh / rasterH));
  return { planeW, planeH, pictureToPlane, pictureScale, outW, outH, k, planeToOutput, rasterW, rasterH, rasterToOutput };
}
