// The arrangement's input and output shapes, its constants, and the record and rounding helpers the feature shares.
//
// Coordinates are photo pixels, y down. Boxes are [left, top, right, bottom].
import type { Box } from "../preview";

export type { Box };

export interface Point {
  x: number;
  y: number;
}

export interface ArrangeCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angleDeg: number;
}

export interface ArrangeLabel {
  id: string;
  /** The dot: projected position plus the dot's base offset. */
  dot: Point;
  /** The label's current offset from the dot, or null for none. */
  offset: Point | null;
  /** Placed by hand: never moved. */
  fixed: boolean;
  /** Relative to the label's anchor point (dot + offset), in the frame's orientation. */
  box: Box;
  /** The dot's box relative to the dot, when base dots are shown. */
  dotBox?: Box | null;
  lineWidth: number;
  /** Null for a boxed label; for a minimal label, how far either side of its anchor a leg may end. */
  legReach: number | null;
}

export interface ArrangeObstacle {
  kind: "marker" | "boundaryText";
  id: string;
  at: Point;
  box: Box;
}

export interface ArrangeInput {
  imageWidth: number;
  imageHeight: number;
  crop: ArrangeCrop | null;
  labels: readonly ArrangeLabel[];
  obstacles: readonly ArrangeObstacle[];
}

export interface LabelConflict {
  edge: boolean;
  overlap: boolean;
  leg: boolean;
}

export interface ArrangeOutput {
  /** New offsets of the labels that changed; null for (0, 0). */
  offsets: Record<string, Point | null>;
  moved: string[];
  unplaced: string[];
  handPlacedInConflict: string[];
  conflicts: Record<string, LabelConflict>;
  inConflict: string[];
  operations: number;
}

export const ARRANGE = Object.freeze({
  marginPerWidth: 0.004,
  snapPerWidth: 8 / 1000,
  rows: 4,
  shifts: Object.freeze([0, -0.5, 0.5, -1, 1, -1.5, 1.5]),
  horizontalWeight: 1.25,
  legThreshold: 0.05,
  overlapSlack: 0.02,
  edgeSlack: 1e-6,
  searchBudget: 250000,
  groupBudget: 125000,
});

/** Sets an own entry, also for ids such as "__proto__". */
export function setEntry<T>(record: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
}

/** An own entry of a record, or undefined. */
export function entryOf<T>(record: Readonly<Record<string, T>> | null | undefined, key: string): T | undefined {
  return record && Object.hasOwn(record, key) ? record[key] : undefined;
}

/** Round to 0.01 pixel; -0 and NaN are written 0. */
export function round01(v: number): number {
  const r = Math.round(v * 100) / 100;
  return r === 0 || Number.isNaN(r) ? 0 : r;
}
