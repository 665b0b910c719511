// One search round: the labels that still need a move, what each can do, the groups whose places touch, and their scores.
import type { Spot } from "./candidates";
import type { Cand } from "./frame";
import type { Box } from "./model";
import type { Work } from "./work";

/** The value of a label that stays where it was. */
export const STAY = -1;

/** A label's value: STAY, an index into its options, or a greedy place that is not among them. */
export type Value = number | Cand;

export interface Score {
  left: number;
  moved: number;
  cost: number;
  cross: number;
}

export function better(a: Score, b: Score): boolean {
  if (a.left !== b.left) return a.left < b.left;
  if (a.moved !== b.moved) return a.moved < b.moved;
  if (a.cost !== b.cost) return a.cost < b.cost;
  return a.cross < b.cross;
}

export interface Option {
  c: Cand;
  cross: number;
}

export interface Round {
  /** Labels that need a move, by their index here (a) to the label's (i). */
  need: number[];
  inNeed: Uint8Array;
  /** The labels that do not need a move, which the round works around. */
  inContext: (j: number) => boolean;
  canStay: Uint8Array;
  /** Each one's places clear of the context, best first. */
  opts: Option[][];
  neighbours: number[][];
  /** Labels whose possible places touch, each group by its first label. */
  groups: number[][];
}

export function clashesContext(w: Work, r: Round, i: number, s: Spot, t: number): boolean {
  for (let j = 0; j < w.n; j++) if (j !== i && !r.inNeed[j] && w.clash(s, w.spot[j]!, t)) return true;
  return false;
}

export function spotOf(w: Work, r: Round, a: number, v: number): Spot {
  return v === STAY ? w.labs[r.need[a]!]!.cur : r.opts[a]![v]!.c.spot;
}

/** The labels that need a move and what each can do; null when none does. */
export function openRound(w: Work, movedBefore: Uint8Array): Round | null {
  const { n, labs, spot, T, tJudge, tPlace, margin } = w;
  // a. Who needs a move.
  const need: number[] = [];
  const inNeed = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    if (labs[i]!.fixed) continue;
    const s = spot[i]!;
    let needs = (!movedBefore[i] && !w.acceptable(i)) || w.blocked(i, s, T);
    for (let j = 0; j < n && !needs; j++) if (j !== i && w.clash(s, spot[j]!, tJudge)) needs = true;
    if (needs) {
      need.push(i);
      inNeed[i] = 1;
    }
  }
  if (need.length === 0) return null;
  const inContext = (j: number) => !inNeed[j];

  // b. What each can do against the context.
  const m = need.length;
  const canStay = new Uint8Array(m);
  const opts: Option[][] = [];
  const r: Round = { need, inNeed, inContext, canStay, opts, neighbours: [], groups: [] };
  need.forEach((i, a) => {
    const cur = labs[i]!.cur;
    canStay[a] = w.acceptable(i) && !w.blocked(i, cur, T) && !clashesContext(w, r, i, cur, tJudge) ? 1 : 0;
    const list: Option[] = [];
    for (const c of w.candsOf(i)) {
      if (!w.isClear(i, c) || clashesContext(w, r, i, c.spot, tPlace)) continue;
      list.push({ c, cross: w.crossings(i, c.spot, inContext) });
    }
    list.sort((x, y) => x.c.cost - y.c.cost || x.cross - y.cross || x.c.index - y.c.index);
    opts.push(list);
  });

  // c. Groups of labels whose possible places touch.
  const unions: Box[] = need.map((i, a) => {
    const u: Box = [...labs[i]!.cur.bound];
    for (const o of opts[a]!) {
      const b = o.c.spot.bound;
      if (b[0] < u[0]) u[0] = b[0];
      if (b[1] < u[1]) u[1] = b[1];
      if (b[2] > u[2]) u[2] = b[2];
      if (b[3] > u[3]) u[3] = b[3];
    }
    return u;
  });
  const someSpotTouches = (a: number, u: Box) => {
    if (w.overlap(labs[need[a]!]!.cur.bound, u, margin)) return true;
    for (const o of opts[a]!) if (w.overlap(o.c.spot.bound, u, margin)) return true;
    return false;
  };
  const parent = need.map((_, a) => a);
  const find = (a: number): number => (parent[a] === a ? a : (parent[a] = find(parent[a]!)));
  const neighbours: number[][] = need.map(() => []);
  for (let a = 0; a < m; a++) {
    for (let b = a + 1; b < m; b++) {
      if (!w.overlap(unions[a]!, unions[b]!, margin)) continue;
      if (!someSpotTouches(a, unions[b]!) || !someSpotTouches(b, unions[a]!)) continue;
      neighbours[a]!.push(b);
      neighbours[b]!.push(a);
      const ra = find(a), rb = find(b);
      if (ra !== rb) parent[Math.max(ra, rb)] = Math.min(ra, rb);
    }
  }
  const groupsByRoot = new Map<number, number[]>();
  for (let a = 0; a < m; a++) {
    const root = find(a);
    const g = groupsByRoot.get(root);
    if (g) g.push(a);
    else groupsByRoot.set(root, [a]);
  }
  r.neighbours = neighbours;
  r.groups = [...groupsByRoot.values()].sort((x, y) => x[0]! - y[0]!);
  return r;
}

// d. Scores.

/** The value of a greedy choice among the label's options (STAY for none, or when not among them). */
export function candValue(r: Round, a: number, c: Cand | null): number {
  if (!c) return STAY;
  const v = r.opts[a]!.findIndex((o) => o.c === c);
  return v;
}

/** A group's score under the values, or null when two of its labels clash or a greedy place is no longer free. */
export function scoreOf(w: Work, r: Round, g: readonly number[], val: Map<number, Value>): Score | null {
  const { labs, tPlace, tJudge } = w;
  const { need, canStay, opts, inContext } = r;
  const s: Score = { left: 0, moved: 0, cost: 0, cross: 0 };
  const spotFor = (a: number) => {
    const v = val.get(a)!;
    return typeof v === "number" ? spotOf(w, r, a, v) : v.spot;
  };
  const moves = (a: number) => val.get(a) !== STAY;
  for (const a of g) {
    const v = val.get(a)!;
    const i = need[a]!;
    if (v === STAY) {
      let left = !canStay[a];
      for (const b of g) {
        if (left) break;
        if (b !== a) left = w.clash(labs[i]!.cur, spotFor(b), moves(b) ? tPlace : tJudge);
      }
      if (left) s.left++;
      continue;
    }
    s.moved++;
    if (typeof v === "number") {
      s.cost += opts[a]![v]!.c.cost;
      s.cross += opts[a]![v]!.cross;
    } else {
      // A greedy place that is not among the options.
      if (!w.isClear(i, v) || clashesContext(w, r, i, v.spot, tPlace)) return null;
      s.cost += v.cost;
      s.cross += w.crossings(i, v.spot, inContext);
    }
    const own = spotFor(a);
    for (const b of g) if (b !== a && w.clash(own, spotFor(b), tPlace)) return null;
  }
  return s;
}
