// Pure geometry of the overlay: the spotlight's hole, where the card stands
// beside its target, whether a rectangle moved enough to matter, and the
// sample's marked point with its hit test.
import type { CardPlacement } from "./steps";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const CARD_WIDTH = 340;
const GAP = 16;
const HOLE_PAD = 6;
export const HOLE_RADIUS = 12;
/** A card on the left of its target needs this much room between the window's edge and the target. */
const LEFT_ROOM = CARD_WIDTH + 2 * GAP;
const LEFT_BOTTOM_ROOM = 256;
const BELOW_ROOM = 240;

export function holeOf(target: Box): Box {
  return {
    left: target.left - HOLE_PAD,
    top: target.top - HOLE_PAD,
    width: target.width + 2 * HOLE_PAD,
    height: target.height + 2 * HOLE_PAD,
  };
}

/**
 * The hole kept inside the window: a target that reaches past an edge (a
 * panel wider than the window, a photo scrolled off) is cut at it.
 */
export function clipToWindow(hole: Box, win: { width: number; height: number }): Box | null {
  const left = Math.max(0, hole.left);
  const top = Math.max(0, hole.top);
  const right = Math.min(win.width, hole.left + hole.width);
  const bottom = Math.min(win.height, hole.top + hole.height);
  return right > left && bottom > top ? { left, top, width: right - left, height: bottom - top } : null;
}

/** The card's position: `top` from the window's top, or `bottom` from its bottom when it stands above the target. */
export type CardPosition = { left: number; top: number } | { left: number; bottom: number };

export function placeCard(
  target: Box | null,
  placement: CardPlacement,
  win: { width: number; height: number },
): CardPosition {
  if (target === null) {
    return { left: (win.width - CARD_WIDTH) / 2, top: Math.max(24, win.height / 2 - 140) };
  }
  if (placement === "left" && target.left > LEFT_ROOM) {
    const top = Math.max(GAP, Math.min(target.top, win.height - LEFT_BOTTOM_ROOM));
    return { left: target.left - GAP - CARD_WIDTH, top };
  }
  const centred = target.left + target.width / 2 - CARD_WIDTH / 2;
  const left = Math.max(GAP, Math.min(centred, win.width - GAP - CARD_WIDTH));
  const below = target.top + target.height + GAP;
  if (below + BELOW_ROOM <= win.height) return { left, top: below };
  if (target.top - GAP - BELOW_ROOM >= GAP) return { left, bottom: win.height - (target.top - GAP) };
  // A target as tall as the window (the photo): the card goes inside its top
  // edge rather than off screen.
  return { left, top: Math.max(GAP, target.top + GAP) };
}

/** A re-measured rectangle counts as moved only by half a pixel or more. */
export function movedEnough(a: Box | null, b: Box | null): boolean {
  if (a === null || b === null) return a !== b;
  return (
    Math.abs(a.left - b.left) >= 0.5 ||
    Math.abs(a.top - b.top) >= 0.5 ||
    Math.abs(a.width - b.width) >= 0.5 ||
    Math.abs(a.height - b.height) >= 0.5
  );
}

/** The landmark marked on the sample photo, as fractions of its width and height. */
export const MARKED_POINT = { x: 0.44, y: 0.785 } as const;
const HIT_RADIUS = 0.1;

/** The marked point in photo pixels. */
export function markedPixel(width: number, height: number) {
  return { x: MARKED_POINT.x * width, y: MARKED_POINT.y * height };
}

/** A click (photo pixels) counts when it lies within a tenth of the photo's width of the marked point. */
export function hitsMarkedPoint(click: { x: number; y: number }, width: number, height: number): boolean {
  const m = markedPixel(width, height);
  return Math.hypot(click.x - m.x, click.y - m.y) <= HIT_RADIUS * width;
}
