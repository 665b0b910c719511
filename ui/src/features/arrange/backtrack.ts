// Backtracking with forward checking over one group of labels, within its share of the operation budget.
import { better, spotOf, STAY, type Round, type Score, type Value } from "./round";
import type { Work } from "./work";

/** The group's best values found within `share` operations; the start values when none beat them. */
export function searchGroup(
  work: Work,
  r: Round,
  g: readonly number[],
  startV: Map<number, Value>,
  startS: Score,
  share: number,
): Map<number, Value> {
  const { labs, tPlace, tJudge } = work;
  const { need, opts, neighbours, canStay } = r;
  const limit = work.ops + share;
  const size = g.length;
  const pos = new Map<number, number>(g.map((a, p) => [a, p]));
  const nOpt = g.map((a) => opts[a]!.length);
  const nb = g.map((a) => neighbours[a]!.map((b) => pos.get(b)!));
  const stayOk = g.map((a) => canStay[a] === 1);
  const alive = g.map((_, p) => new Uint8Array(nOpt[p]!).fill(1));
  const aliveCount = Int32Array.from(nOpt);
  const stayForbidden = new Int32Array(size);
  const stayClash = new Int32Array(size);
  const value = new Int32Array(size).fill(-2);
  const cost = g.map((a) => opts[a]!.map((o) => o.c.cost));
  const cross = g.map((a) => opts[a]!.map((o) => o.cross));
  // Pairwise compatibility, filled on first use: 0 unknown, 1 compatible, 2 not.
  // Rows are the lower label's values, columns the higher one's; the
  // last row and column are staying.
  const compat: (Uint8Array | undefined)[] = new Array(size * size);
  const matrix = (lo: number, hi: number) => {
    let mat = compat[lo * size + hi];
    if (!mat) {
      mat = new Uint8Array((nOpt[lo]! + 1) * (nOpt[hi]! + 1));
      compat[lo * size + hi] = mat;
    }
    return mat;
  };
  const spotAtValue = (p: number, v: number) => spotOf(work, r, g[p]!, v === nOpt[p] ? STAY : v);
  // Whether value v of p (nOpt[p] for staying) rules out value w of q.
  const ruledOut = (mat: Uint8Array, cell: number, p: number, v: number, q: number, w: number) => {
    let m = mat[cell]!;
    if (m === 0) {
      m = v === nOpt[p] && w === nOpt[q] ? 1 : work.clash(spotAtValue(p, v), spotAtValue(q, w), tPlace) ? 2 : 1;
      mat[cell] = m;
    }
    return m === 2;
  };
  // Labels that clash while both stay leave each other (0 unknown, 1 no, 2 yes).
  const stayPair = new Uint8Array(size * size);
  const stayClashes = (p: number, q: number) => {
    const key = p < q ? p * size + q : q * size + p;
    if (stayPair[key] === 0) stayPair[key] = work.clash(labs[need[g[p]!]!]!.cur, labs[need[g[q]!]!]!.cur, tJudge) ? 2 : 1;
    return stayPair[key] === 2;
  };
  const leftWhenStaying = (p: number) => !stayOk[p] || stayForbidden[p]! > 0 || stayClash[p]! > 0;
  // Sums by depth, so that leaving a value restores them exactly.
  let left = 0, moved = 0;
  const costAt = new Float64Array(size + 1);
  const crossAt = new Float64Array(size + 1);
  let best: Score = startS;
  let bestVal = startV;
  // Whether the partial assignment, with every label that can only be
  // left counted as left, may still beat the best.
  const mayBeat = () => {
    let l = left;
    for (let p = 0; p < size; p++) if (value[p] === -2 && aliveCount[p] === 0 && leftWhenStaying(p)) l++;
    if (l !== best.left) return l < best.left;
    if (moved !== best.moved) return moved < best.moved;
    const c = costAt[depthNow]!;
    if (c !== best.cost) return c < best.cost;
    return crossAt[depthNow]! < best.cross;
  };
  // Undo trail: removed values (q * stride + w), forbidden stays, stay clashes.
  let maxOpt = 0;
  for (const k of nOpt) maxOpt = Math.max(maxOpt, k);
  const stride = maxOpt + 1;
  const removed: number[] = [];
  const forbade: number[] = [];
  const clashed: number[] = [];
  const valsAt = Array.from({ length: size + 1 }, () => new Int32Array(maxOpt + 1));

  let depthNow = 0;
  const dfs = (depth: number) => {
    if (work.ops >= limit) return;
    if (depth === size) {
      // Summed in the group's order, as the start value's score is.
      let c = 0, x = 0;
      for (let q = 0; q < size; q++) {
        const v = value[q]!;
        if (v !== STAY) {
          c += cost[q]![v]!;
          x += cross[q]![v]!;
        }
      }
      const score = { left, moved, cost: c, cross: x };
      if (better(score, best)) {
        best = score;
        bestVal = new Map(g.map((a, p) => [a, value[p]!]));
      }
      return;
    }
    work.ops += size;
    let p = -1;
    let fewest = Infinity;
    for (let q = 0; q < size; q++) {
      if (value[q] !== -2) continue;
      const count = aliveCount[q]! + (stayForbidden[q]! > 0 ? 0 : 1);
      if (count < fewest) {
        fewest = count;
        p = q;
      }
    }
    const vals = valsAt[depth]!;
    let nv = 0;
    const stayFirst = stayOk[p] && stayForbidden[p] === 0;
    if (stayFirst) vals[nv++] = STAY;
    for (let v = 0; v < nOpt[p]!; v++) if (alive[p]![v]) vals[nv++] = v;
    // Staying where a moved neighbour now stands is no value at all.
    if (!stayFirst && stayForbidden[p] === 0) vals[nv++] = STAY;
    for (let k = 0; k < nv; k++) {
      if (work.ops >= limit) return;
      work.ops += 1;
      const v = vals[k]!;
      value[p] = v;
      const markRemoved = removed.length, markForbade = forbade.length, markClashed = clashed.length;
      let leftAdded = 0;
      if (v === STAY) {
        for (const q of nb[p]!) {
          if (!stayClashes(p, q)) continue;
          const wasLeft = value[q] === STAY && leftWhenStaying(q);
          stayClash[q]!++;
          clashed.push(q);
          if (value[q] === STAY && !wasLeft) leftAdded++;
        }
        if (leftWhenStaying(p)) leftAdded++;
        costAt[depth + 1] = costAt[depth]!;
        crossAt[depth + 1] = crossAt[depth]!;
      } else {
        moved++;
        costAt[depth + 1] = costAt[depth]! + cost[p]![v]!;
        crossAt[depth + 1] = crossAt[depth]! + cross[p]![v]!;
      }
      left += leftAdded;
      depthNow = depth + 1;
      // Forward checking: neighbours lose the values this one rules out.
      let wiped = false;
      for (const q of nb[p]!) {
        if (value[q] !== -2) continue;
        work.ops += nOpt[q]! + 1;
        const aq = alive[q]!;
        const nq = nOpt[q]!;
        const vp = v === STAY ? nOpt[p]! : v;
        // Cell of (p's value, q's value w) in the pair's matrix.
        const mat = p < q ? matrix(p, q) : matrix(q, p);
        const base = p < q ? vp * (nq + 1) : vp;
        const step = p < q ? 1 : nOpt[p]! + 1;
        for (let w = 0; w < nq; w++) {
          if (aq[w] && ruledOut(mat, base + w * step, p, vp, q, w)) {
            aq[w] = 0;
            aliveCount[q]!--;
            removed.push(q * stride + w);
          }
        }
        if (v !== STAY && ruledOut(mat, base + nq * step, p, vp, q, nq)) {
          stayForbidden[q]!++;
          forbade.push(q);
        }
        // A neighbour left without a candidate can still stay (counted
        // as left) unless a moved label now stands where it would stay.
        if (aliveCount[q] === 0 && stayForbidden[q]! > 0) {
          wiped = true;
          break;
        }
      }
      if (!wiped && mayBeat()) dfs(depth + 1);
      while (removed.length > markRemoved) {
        const e = removed.pop()!;
        const q = Math.floor(e / stride);
        alive[q]![e - q * stride] = 1;
        aliveCount[q]!++;
      }
      while (forbade.length > markForbade) stayForbidden[forbade.pop()!]!--;
      while (clashed.length > markClashed) stayClash[clashed.pop()!]!--;
      left -= leftAdded;
      if (v !== STAY) moved--;
      value[p] = -2;
    }
  };
  dfs(0);
  return bestVal;
}
