// The canvas zoom: a percentage of the fitted size (100 % fits the photo in
// the view) and a pan, the shift of the photo's centre from the view's centre
// in screen pixels. Zooming keeps a chosen screen point over the same photo
// pixel; the canvas lays the photo out from these values, so every overlay
// and the pointer mapping follow the zoom by themselves.
import { create } from "zustand";

export const ZOOM_MIN = 50;
export const ZOOM_MAX = 200;
export const ZOOM_STEP = 25;
/** Space the fitted photo keeps to the view's edges, and a scrolled photo to them. */
export const VIEW_PADDING = 16;
/** A wheel "line" in pixels; the wheel's delta is clamped to ±32 before it zooms. */
export const WHEEL_LINE_PX = 16;
export const WHEEL_DELTA_LIMIT = 32;

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The view (the stage's size) and the photo's rectangle at 100 %, both in stage pixels. */
export interface ZoomFrame {
  view: { width: number; height: number };
  fit: Box;
}

export interface Zoom {
  percent: number;
  pan: Point;
}

export interface CanvasZoomState extends Zoom {
  frame: ZoomFrame | null;
}

export const NO_PAN: Point = Object.freeze({ x: 0, y: 0 }) as Point;

export const useCanvasZoom = create<CanvasZoomState>(() => ({ percent: 100, pan: NO_PAN, frame: null }));

export function clampZoom(percent: number): number {
  if (!Number.isFinite(percent)) return 100;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, percent));
}

/** The photo's rectangle on the stage at a zoom. */
export function zoomedRect(frame: ZoomFrame, z: Zoom): Box {
  const k = z.percent / 100;
  const width = frame.fit.width * k;
  const height = frame.fit.height * k;
  const cx = frame.fit.left + frame.fit.width / 2 + z.pan.x;
  const cy = frame.fit.top + frame.fit.height / 2 + z.pan.y;
  return { left: cx - width / 2, top: cy - height / 2, width, height };
}

/** How far the photo may be scrolled from the centre along one side: 0 while it fits. */
function scrollReach(size: number, view: number): number {
  return Math.max(0, (size - (view - 2 * VIEW_PADDING)) / 2);
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/**
 * The pan after scrolling: the photo's edges stop at the view's padding, so
 * every part of a zoomed photo can be brought into view and no further. A pan
 * already past that (zooming about a point near an edge) is not pushed out any
 * further, only back in.
 */
export function scrollPan(frame: ZoomFrame, z: Zoom, by: Point): Point {
  const r = zoomedRect(frame, z);
  const along = (pan: number, d: number, size: number, view: number) => {
    const reach = scrollReach(size, view);
    // (+ 0: no negative zero in the store)
    return clamp(pan - d, Math.min(-reach, pan), Math.max(reach, pan)) + 0;
  };
  return {
    x: along(z.pan.x, by.x, r.width, frame.view.width),
    y: along(z.pan.y, by.y, r.height, frame.view.height),
  };
}

/**
 * Zooms to `percent` (clamped) keeping the photo pixel under `anchor` (stage
 * pixels; by default the view's centre) where it is on screen. A photo that
 * fits the view (100 % and below) is centred. Above that the view's centre
 * always stays over the photo, so a zoom out never loses it.
 */
export function zoomAbout(frame: ZoomFrame, from: Zoom, percent: number, anchor?: Point): Zoom {
  const to = clampZoom(percent);
  if (to <= 100) return { percent: to, pan: NO_PAN };
  const a = anchor ?? { x: frame.view.width / 2, y: frame.view.height / 2 };
  const r = zoomedRect(frame, from);
  const k = to / from.percent;
  const left = a.x - (a.x - r.left) * k;
  const top = a.y - (a.y - r.top) * k;
  const width = frame.fit.width * (to / 100);
  const height = frame.fit.height * (to / 100);
  const fitCx = frame.fit.left + frame.fit.width / 2;
  const fitCy = frame.fit.top + frame.fit.height / 2;
  const pan = { x: left + width / 2 - fitCx, y: top + height / 2 - fitCy };
  // The view's centre stays over the photo.
  const cx = frame.view.width / 2 - fitCx;
  const cy = frame.view.height / 2 - fitCy;
  return {
    percent: to,
    pan: { x: clamp(pan.x, cx - width / 2, cx + width / 2), y: clamp(pan.y, cy - height / 2, cy + height / 2) },
  };
}

/** The zoom factor of one wheel event: lines count 16 px, the delta is clamped to ±32, × e^(−0.01 × delta). */
export function wheelZoomFactor(deltaY: number, deltaMode: number): number {
  const px = deltaMode === 0 ? deltaY : deltaY * WHEEL_LINE_PX;
  if (!Number.isFinite(px)) return 1;
  return Math.exp(-0.01 * clamp(px, -WHEEL_DELTA_LIMIT, WHEEL_DELTA_LIMIT));
}

/** The percentage shown: whole numbers. */
export function zoomLabel(percent: number): string {
  return `${Math.round(percent)}%`;
}

// ---- the store's actions -------------------------------------------------------------

/** The canvas reports its view and the fitted photo's rectangle (null without a shown photo). */
export function setZoomFrame(frame: ZoomFrame | null) {
  const s = useCanvasZoom.getState();
  const same =
    s.frame === frame ||
    (s.frame !== null &&
      frame !== null &&
      s.frame.view.width === frame.view.width &&
      s.frame.view.height === frame.view.height &&
      s.frame.fit.left === frame.fit.left &&
      s.frame.fit.top === frame.fit.top &&
      s.frame.fit.width === frame.fit.width &&
      s.frame.fit.height === frame.fit.height);
  if (same) return;
  // A new photo or view size: keep the zoom, re-check the pan against the new frame.
  const pan = frame && s.frame && s.percent > 100 ? zoomAbout(frame, s, s.percent).pan : NO_PAN;
  useCanvasZoom.setState({ frame, pan });
}

/** Sets the zoom (50..200 %), keeping `anchor` (stage pixels; default the view's centre) in place. */
export function zoomTo(percent: number, anchor?: Point) {
  const s = useCanvasZoom.getState();
  if (!s.frame) {
    useCanvasZoom.setState({ percent: clampZoom(percent), pan: NO_PAN });
    return;
  }
  useCanvasZoom.setState(zoomAbout(s.frame, s, percent, anchor));
}

export function zoomStep(direction: 1 | -1) {
  zoomTo(useCanvasZoom.getState().percent + direction * ZOOM_STEP);
}

/** "Fit to view": 100 %, centred. */
export function resetZoom() {
  useCanvasZoom.setState({ percent: 100, pan: NO_PAN });
}

/** Scrolls a zoomed photo by a screen movement (content moves the other way). */
export function scrollZoomed(by: Point) {
  const s = useCanvasZoom.getState();
  if (!s.frame || s.percent <= 100) return;
  const pan = scrollPan(s.frame, s, by);
  if (pan.x !== s.pan.x || pan.y !== s.pan.y) useCanvasZoom.setState({ pan });
}

/** A new photo shows centred at the same zoom. */
export function centreZoomed() {
  if (useCanvasZoom.getState().pan !== NO_PAN) useCanvasZoom.setState({ pan: NO_PAN });
}
