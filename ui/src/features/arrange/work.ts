// One arrangement's state: where each label stands so far, and the checks every phase asks, each box overlap counted.
import { labelCandidates, spotAt, type Spot } from "./candidates";
import type { Cand, Frame } from "./frame";
import { ARRANGE, round01, type Box } from "./model";

// The frame's fields are the placement's own (copied in by the constructor).
export interface Work extends Frame {}

export class Work {
  readonly n: number;
  /** Box overlaps tested so far: the measure of the search budget. */
  ops = 0;
  // The placement: where each label stands, and the candidate it took (null: where it was).
  readonly spot: Spot[];
  readonly cand: (Cand | null)[];
  readonly placed: Uint8Array;
  readonly unplaced: Uint8Array;
  readonly stayed: Uint8Array;
  readonly isPlaced = (j: number) => this.placed[j] === 1;

  constructor(f: Frame) {
    Object.assign(this, f);
    const n = f.labs.length;
    this.n = n;
    this.spot = f.labs.map((l) => l.cur);
    this.cand = new Array(n).fill(null);
    this.placed = new Uint8Array(n);
    this.unplaced = new Uint8Array(n);
    this.stayed = new Uint8Array(n);
  }

  overlap(a: Box, b: Box, t: number): boolean {
    this.ops++;
    return a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;
  }

  outsideFrame(b: Box, t: number): boolean {
    return b[0] < t || b[1] < t || b[2] > this.W - t || b[3] > this.H - t;
  }

  /** Over the frame's edge, an obstacle or another label's dot, within the margin less `slack`. */
  blocked(i: number, s: Spot, slack: number): boolean {
    const t = this.margin - slack;
    if (this.outsideFrame(s.box, t)) return true;
    for (const o of this.obstacles) if (this.overlap(s.box, o.abs, t)) return true;
    for (let j = 0; j < this.n; j++) {
      const d = this.labs[j]!.dotAbs;
      if (j !== i && d && this.overlap(s.box, d, t)) return true;
    }
    return false;
  }

  /** Two labels' spots touch: box on box, or a box on the other's leg. */
  clash(a: Spot, b: Spot, t: number): boolean {
    if (!this.overlap(a.bound, b.bound, t)) return false;
    if (this.overlap(a.box, b.box, t)) return true;
    for (const l of b.legs) if (this.overlap(a.box, l, t)) return true;
    for (const l of a.legs) if (this.overlap(l, b.box, t)) return true;
    return false;
  }

  /** The label's current offset is one the arrangement accepts: sideways and up either none or at least a snap, never down. */
  acceptable(i: number): boolean {
    const T = this.T, snap = this.snap;
    const L = this.labs[i]!;
    const ax = Math.abs(L.off.x);
    const e = Math.max(0, L.reach === null ? ax : ax - L.reach);
    const ay = Math.abs(L.off.y);
    return (e <= T || e >= snap - T) && (ay <= T || ay >= snap - T) && L.off.y <= T;
  }

  /** The label's candidates with their stored offsets and spots, made once. */
  candsOf(i: number): Cand[] {
    const L = this.labs[i]!;
    if (L.cands) return L.cands;
    const list = labelCandidates(L.dot, L.box, { width: this.W, height: this.H }, this.IW, L.reach);
    L.cands = list.map((c): Cand => {
      const back = this.toImageV(c.dx, c.dy);
      const stored = { x: round01(back.x), y: round01(back.y) };
      const f = this.toFrameV(stored);
      const spot = spotAt(L.dot, L.box, L.half, L.reach, f.x, f.y);
      return { dx: c.dx, dy: c.dy, cost: c.cost, side: c.side, index: c.index, stored, spot, clear: -1 };
    });
    return L.cands;
  }

  /** The candidate is not blocked; worked out once. */
  isClear(i: number, c: Cand): boolean {
    if (c.clear === -1) c.clear = this.blocked(i, c.spot, ARRANGE.overlapSlack) ? 0 : 1;
    return c.clear === 1;
  }

  /** How many markers, and legs of the `others` where they stand now, the spot's legs cross. */
  crossings(i: number, s: Spot, others: (j: number) => boolean): number {
    let count = 0;
    for (const leg of s.legs) {
      for (const m of this.markers) if (this.overlap(leg, m.abs, 0)) count++;
      for (let j = 0; j < this.n; j++) {
        if (j === i || !others(j)) continue;
        for (const l2 of this.spot[j]!.legs) if (this.overlap(leg, l2, 0)) count++;
      }
    }
    return count;
  }

  clashesPlaced(i: number, s: Spot, t: number): boolean {
    for (let j = 0; j < this.n; j++) if (j !== i && this.placed[j] && this.clash(s, this.spot[j]!, t)) return true;
    return false;
  }
}
