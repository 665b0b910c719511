// The boundary record and the rules of drawing it: a new boundary's style,
// adding, closing and undoing points, and what the panel offers. Pure: the
// tool and the tab body apply the answers to the photo's state.
import type { BlockMarker, BoundaryPoint, PhotoEditState, Point } from "../../../domain/photoEdit";
import { DEFAULT_BOUNDARY_STYLE, type BoundaryLookStyle } from "../../../state/boundaryStyle";

export { DEFAULT_BOUNDARY_STYLE, type BoundaryLookStyle };

/** A click this close to the first point (screen pixels) closes a boundary of 3 points or more. */
export const CLOSE_DISTANCE_PX = 30;
/** A press this close to a point (screen pixels) grabs it while editing points. */
export const GRAB_DISTANCE_PX = 10;

export const STYLE_LIMITS = {
  strokeWidth: [1, 25],
  fillOpacity: [0, 50],
  outsideOpacity: [0, 100],
  blurAmount: [4, 80],
} as const;

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const text = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const bool = (v: unknown, d: boolean) => (typeof v === "boolean" ? v : d);

export type LooseStyle = { stroke?: unknown; fill?: unknown; outside?: unknown } | null | undefined;
const part = (v: unknown): Record<string, unknown> => (v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

/**
 * `over` laid over `base`, field by field: a field `over` does not hold (or
 * holds in an unusable form) keeps the base's. The older single `effect` of a
 * boundary stands in for the two switches when they are missing.
 */
export function layStyle(base: BoundaryLookStyle, over: LooseStyle): BoundaryLookStyle {
  const s = part(over?.stroke), f = part(over?.fill), o = part(over?.outside);
  return {
    stroke: { color: text(s.color, base.stroke.color), width: num(s.width, base.stroke.width) },
    fill: { color: text(f.color, base.fill.color), opacity: num(f.opacity, base.fill.opacity) },
    outside: {
      color: text(o.color, base.outside.color),
      opacity: num(o.opacity, base.outside.opacity),
      effectBlur: bool(o.effectBlur, o.effect === "blur" ? true : o.effect === "none" ? false : base.outside.effectBlur),
      effectBw: bool(o.effectBw, o.effect === "bw" ? true : o.effect === "none" ? false : base.outside.effectBw),
      blurAmount: num(o.blurAmount, base.outside.blurAmount) > 0 ? num(o.blurAmount, base.outside.blurAmount) : base.outside.blurAmount,
    },
  };
}

/** The style a boundary draws with (its own fields, the defaults for the missing ones). */
export const styleOf = (m: BlockMarker | null | undefined): BoundaryLookStyle => layStyle(DEFAULT_BOUNDARY_STYLE, m);

/** A new open boundary at its first point: the current style with the folder's next-boundary style over it, no texts. */
export function newBoundary(at: Point, current: BoundaryLookStyle, folderNext: LooseStyle, nowMs: number): BlockMarker {
  const style = layStyle(current, folderNext);
  return {
    id: `block-${nowMs}`,
    points: [{ x: at.x, y: at.y }],
    closed: false,
    stroke: { ...style.stroke },
    fill: { ...style.fill },
    outside: { ...style.outside },
    texts: [],
  };
}

/** The boundary with the style applied (other fields, the legacy `effect` aside, kept). */
export function withStyle(m: BlockMarker, style: BoundaryLookStyle): BlockMarker {
  const { effect: _legacy, ...outside } = m.outside ?? ({} as BlockMarker["outside"]);
  return {
    ...m,
    stroke: { ...(m.stroke ?? {}), ...style.stroke },
    fill: { ...(m.fill ?? {}), ...style.fill },
    outside: { ...outside, ...style.outside },
  };
}

export const pointCount = (m: BlockMarker | null | undefined): number => (m && Array.isArray(m.points) ? m.points.length : 0);
export const textCount = (m: BlockMarker | null | undefined): number => (m && Array.isArray(m.texts) ? m.texts.length : 0);
export const isClosed = (m: BlockMarker | null | undefined): boolean => !!m && m.closed === true && pointCount(m) >= 3;

/** Whether Undo may take a point now: above 3 points, or any point of a boundary without texts. */
export function canUndo(m: BlockMarker | null | undefined): boolean {
  const n = pointCount(m);
  return n > 3 || (n > 0 && textCount(m) === 0);
}

/** The state after Undo: the last point gone, the boundary gone with its only point; free texts stay. */
export function undoPoint(s: PhotoEditState): PhotoEditState {
  const m = s.blockMarker;
  if (!m || !canUndo(m)) return s;
  if (m.points.length === 1) return { ...s, blockMarker: null };
  return { ...s, blockMarker: { ...m, points: m.points.slice(0, -1), closed: false } };
}

/** The state after "Clear" (or a new drawing over an open boundary): the boundary and its texts gone, free texts kept. */
export const removeBoundary = (s: PhotoEditState): PhotoEditState => ({ ...s, blockMarker: null });

/** What a drawing click does, from its screen distance to the first point. */
export function clickAction(m: BlockMarker | null | undefined, distanceToFirstPx: number | null): "start" | "add" | "close" {
  const n = pointCount(m);
  if (n === 0) return "start";
  if (n >= 3 && distanceToFirstPx !== null && distanceToFirstPx <= CLOSE_DISTANCE_PX) return "close";
  return "add";
}

export function addPoint(m: BlockMarker, at: Point): BlockMarker {
  return { ...m, points: [...m.points, { x: at.x, y: at.y }], closed: false };
}

export function closeBoundary(m: BlockMarker): BlockMarker {
  return m.points.length >= 3 ? { ...m, closed: true } : m;
}

export function movePoint(m: BlockMarker, i: number, at: Point): BlockMarker {
  return { ...m, points: m.points.map((p: BoundaryPoint, j) => (j === i ? { ...p, x: at.x, y: at.y } : p)) };
}

/** The index of the point nearest to `at` within `reach` (screen pixels), or null. */
export function nearestPoint(screenPoints: readonly Point[], at: Point, reach: number): number | null {
  let best: number | null = null;
  let bestD = reach;
  screenPoints.forEach((p, i) => {
    const d = Math.hypot(p.x - at.x, p.y - at.y);
    if (d <= bestD) (best = i), (bestD = d);
  });
  return best;
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
