// How the shown photo maps to the screen and back. Without a crop the whole
// photo fills the shown rectangle; with a crop the rectangle shows the crop
// upright: the picture is drawn through the crop's centre, scale and rotation.
// Every pointer, drag and overlay position goes through these maps, so a label
// dragged on a cropped photo lands where the export draws it. A picture that
// is itself a cut of a larger photo (an earlier export) is first placed where
// it was cut from, so photo coordinates stay those of the original frame.
import { multiply } from "../../domain/affine";
import type { Size } from "./scene";

export interface Point {
  x: number;
  y: number;
}

export interface ShownRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface ViewCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angleDeg: number;
}

export interface PhotoView {
  /** The photo's coordinate space (`overlaySpace`). */
  photo: Size;
  /** Where the picture lies on screen: the whole photo, or the crop when one is shown. */
  shown: ShownRect;
  /** The crop shown upright in `shown`, or null for the whole photo. */
  crop: ViewCrop | null;
  /**
   * Where the picture sits in the photo when it is only a part of it (an
   * earlier export, a DNG's developed area); absent or null when the picture
   * is the whole photo.
   */
  picture?: PicturePlace | null;
}

/**
 * A picture cut from a larger photo: laid out at `width` × `height` photo
 * pixels, its centre at the cut's centre and turned by the cut's angle.
 */
export interface PicturePlace {
  cut: ViewCrop;
  width: number;
  height: number;
}

/** A CSS / SVG matrix(a, b, c, d, e, f). */
export type Matrix = [number, number, number, number, number, number];

/** Screen pixels per photo pixel, across and down. */
export function viewScale(v: PhotoView): { sx: number; sy: number } {
  if (v.crop) return { sx: v.shown.width / v.crop.w, sy: v.shown.height / v.crop.h };
  return { sx: v.shown.width / v.photo.width, sy: v.shown.height / v.photo.height };
}

/**
 * Label sizes scale with k = displayed width / 1000; with a crop shown the
 * displayed width is the whole photo's width at the display scale, as the
 * export scales a cropped photo's labels.
 */
export function labelScale(v: PhotoView): number {
  return (v.photo.width * viewScale(v).sx) / 1000;
}

/** Boundary strokes and texts scale with the displayed width / 800. */
export function boundaryScale(v: PhotoView): number {
  return (v.photo.width * viewScale(v).sx) / 800;
}

const angleOf = (c: ViewCrop) => (c.angleDeg * Math.PI) / 180;

/** The photo pixel under a screen point (relative to the same origin as `shown`). */
export function imagePointFromScreen(v: PhotoView, x: number, y: number): Point {
  const { sx, sy } = viewScale(v);
  const u = (x - v.shown.left) / sx;
  const w = (y - v.shown.top) / sy;
  const c = v.crop;
  if (!c) return { x: u, y: w };
  const a = angleOf(c);
  const du = u - c.w / 2, dv = w - c.h / 2;
  return { x: c.cx + Math.cos(a) * du - Math.sin(a) * dv, y: c.cy + Math.sin(a) * du + Math.cos(a) * dv };
}

/** Where a photo pixel shows on screen. */
export function screenPointFromImage(v: PhotoView, p: Point): Point {
  const { sx, sy } = viewScale(v);
  const c = v.crop;
  if (!c) return { x: v.shown.left + p.x * sx, y: v.shown.top + p.y * sy };
  const a = angleOf(c);
  const dx = p.x - c.cx, dy = p.y - c.cy;
  const u = Math.cos(a) * dx + Math.sin(a) * dy + c.w / 2;
  const w = -Math.sin(a) * dx + Math.cos(a) * dy + c.h / 2;
  return { x: v.shown.left + u * sx, y: v.shown.top + w * sy };
}

/** A screen movement in photo pixels (turned back by the crop's angle when a crop is shown). */
export function imageDeltaFromScreen(v: PhotoView, dx: number, dy: number): Point {
  const { sx, sy } = viewScale(v);
  const u = dx / sx, w = dy / sy;
  if (!v.crop) return { x: u, y: w };
  const a = angleOf(v.crop);
  return { x: Math.cos(a) * u - Math.sin(a) * w, y: Math.sin(a) * u + Math.cos(a) * w };
}

/**
 * The CSS matrix(a, b, c, d, e, f) that puts the picture, laid out at one CSS
 * pixel per photo pixel with its origin at the top left, where `view` shows it.
 */
export function pictureMatrix(v: PhotoView): Matrix {
  const { sx, sy } = viewScale(v);
  const c = v.crop;
  if (!c) return [sx, 0, 0, sy, v.shown.left, v.shown.top];
  const a = angleOf(c);
  const cos = Math.cos(a), sin = Math.sin(a);
  return [
    sx * cos,
    -sy * sin,
    sx * sin,
    sy * cos,
    v.shown.left + sx * (c.w / 2 - cos * c.cx - sin * c.cy),
    v.shown.top + sy * (c.h / 2 + sin * c.cx - cos * c.cy),
  ];
}

/**
 * Where a picture cut from the photo by `cut` (the crop an earlier export
 * recorded) lies: the cut's width across, the picture's own aspect kept (its
 * natural size, when known, else the cut's).
 */
export function picturePlace(cut: ViewCrop, natural: Size | null): PicturePlace {
  const height = natural && natural.width > 0 && natural.height > 0 ? (natural.height * cut.w) / natural.width : cut.h;
  return { cut, width: cut.w, height };
}

/** The picture's box in photo pixels: translate(cx, cy) · rotate(angle) · translate(−width/2, −height/2). */
function placeMatrix(p: PicturePlace): Matrix {
  const a = angleOf(p.cut);
  const cos = Math.cos(a), sin = Math.sin(a);
  return [cos, sin, -sin, cos, p.cut.cx - cos * (p.width / 2) + sin * (p.height / 2), p.cut.cy - sin * (p.width / 2) - cos * (p.height / 2)];
}

/**
 * How to draw the shown picture: the box to lay it out in (its top left at
 * the origin, stretched to that size) and the matrix that puts the box on
 * screen. The whole photo is laid out at its own size; a cut picture at its
 * place's size, placed in the photo and then shown like the photo.
 */
export function pictureLayout(v: PhotoView): { width: number; height: number; matrix: Matrix } {
  const view = pictureMatrix(v);
  const p = v.picture;
  if (!p) return { width: v.photo.width, height: v.photo.height, matrix: view };
  return { width: p.width, height: p.height, matrix: [...multiply(view, placeMatrix(p))] as Matrix };
}

/** A press turns into a drag only once the pointer has moved this far (screen pixels): a click stays a click. */
export const DRAG_START_PX = 3;

/**
 * The movement a drag applies, from the screen movement since the press:
 * nothing until it has started; with Shift only the larger of the two
 * components. `started` says whether the drag runs (it keeps running once it did).
 */
export function dragMovement(dx: number, dy: number, shift: boolean, startedBefore: boolean): { started: boolean; dx: number; dy: number } {
  const started = startedBefore || Math.hypot(dx, dy) >= DRAG_START_PX;
  if (!started) return { started, dx: 0, dy: 0 };
  if (!shift) return { started, dx, dy };
  return Math.abs(dx) >= Math.abs(dy) ? { started, dx, dy: 0 } : { started, dx: 0, dy };
}

/** The house pin's grab area in flight-data mode: a circle 24 screen pixels across at the anchor point. */
export const PIN_HIT_DIAMETER = 24;

export function onPinHit(pointer: Point, anchorOnScreen: Point): boolean {
  return Math.hypot(pointer.x - anchorOnScreen.x, pointer.y - anchorOnScreen.y) <= PIN_HIT_DIAMETER / 2;
}
