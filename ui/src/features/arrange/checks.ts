// The geometric checks every phase uses, each box overlap counted: frame edge, obstacles, clashes, leg crossings, candidates.
import { labelCandidates, spotAt, type Spot } from "./candidates";
import { ARRANGE, round01, type Box } from "./model";
import type { Cand, Work } from "./work";

export function overlap(w: Work, a: Box, b: Box, t: number): boolean {
  w.ops++;
  return a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;
}

export function outsideFrame(w: Work, b: Box, t: number): boolean {
  return b[0] < t || b[1] < t || b[2] > w.W - t || b[3] > w.H - t;
}

/** Over the frame's edge, an obstacle or another label's dot, within the margin less `slack`. */
export function blocked(w: Work, i: number, s: Spot, slack: number): boolean {
  const t = w.margin - slack;
  if (outsideFrame(w, s.box, t)) return true;
  for (const o of w.obstacles) if (overlap(w, s.box, o.abs, t)) return true;
  for (let j = 0; j < w.n; j++) {
    const d = w.labs[j]!.dotAbs;
    if (j !== i && d && overlap(w, s.box, d, t)) return true;
  }
  return false;
}

/** Two labels' spots touch: box on box, or a box on the other's leg. */
export function clash(w: Work, a: Spot, b: Spot, t: number): boolean {
  if (!overlap(w, a.bound, b.bound, t)) return false;
  if (overlap(w, a.box, b.box, t)) return true;
  for (const l of b.legs) if (overlap(w, a.box, l, t)) return true;
  for (const l of a.legs) if (overlap(w, l, b.box, t)) return true;
  return false;
}

/** The label's current offset is one the arrangement accepts: sideways and up either none or at least a snap, never down. */
export function acceptable(w: Work, i: number): boolean {
  const T = w.T;
  const L = w.labs[i]!;
  const ax = Math.abs(L.off.x);
  const e = Math.max(0, L.reach === null ? ax : ax - L.reach);
  const ay = Math.abs(L.off.y);
  return (e <= T || e >= w.snap - T) && (ay <= T || ay >= w.snap - T) && L.off.y <= T;
}

/** The label's candidates with their stored offsets and spots, made once. */
export function candsOf(w: Work, i: number): Cand[] {
  const L = w.labs[i]!;
  if (L.cands) return L.cands;
  const list = labelCandidates(L.dot, L.box, { width: w.W, height: w.H }, w.IW, L.reach);
  L.cands = list.map((c): Cand => {
    const back = w.toImageV(c.dx, c.dy);
    const stored = { x: round01(back.x), y: round01(back.y) };
    const f = w.toFrameV(stored);
    const spot = spotAt(L.dot, L.box, L.half, L.reach, f.x, f.y);
    return { dx: c.dx, dy: c.dy, cost: c.cost, side: c.side, index: c.index, stored, spot, clear: -1 };
  });
  return L.cands;
}

/** The candidate is not blocked; worked out once. */
export function isClear(w: Work, i: number, c: Cand): boolean {
  if (c.clear === -1) c.clear = blocked(w, i, c.spot, ARRANGE.overlapSlack) ? 0 : 1;
  return c.clear === 1;
}

/** How many markers, and legs of the `others` where they stand now, the spot's legs cross. */
export function crossings(w: Work, i: number, s: Spot, others: (j: number) => boolean): number {
  let count = 0;
  for (const leg of s.legs) {
    for (const m of w.markers) if (overlap(w, leg, m.abs, 0)) count++;
    for (let j = 0; j < w.n; j++) {
      if (j === i || !others(j)) continue;
      for (const l2 of w.spot[j]!.legs) if (overlap(w, leg, l2, 0)) count++;
    }
  }
  return count;
}

export function clashesPlaced(w: Work, i: number, s: Spot, t: number): boolean {
  for (let j = 0; j < w.n; j++) if (j !== i && w.placed[j] && clash(w, s, w.spot[j]!, t)) return true;
  return false;
}
