// The greedy phase: conflicts before arranging, the labels that stay, placement best-first with one displacement, repair.
import type { Cand } from "./frame";
import type { Work } from "./work";

/** The labels in conflict before arranging, by id. */
export function conflictsBefore(w: Work): string[] {
  const { labs, n } = w;
  const inConflict: string[] = [];
  for (let i = 0; i < n; i++) {
    let bad = w.blocked(i, labs[i]!.cur, w.T) || (!labs[i]!.fixed && !w.acceptable(i));
    for (let j = 0; j < n && !bad; j++) if (j !== i && w.clash(labs[i]!.cur, labs[j]!.cur, w.tJudge)) bad = true;
    if (bad) inConflict.push(labs[i]!.id);
  }
  return inConflict;
}

/** Hand-placed labels, then the acceptable labels that are free, stay; returns the others. */
export function keepSettled(w: Work): number[] {
  const { labs, n, placed } = w;
  for (let i = 0; i < n; i++) if (labs[i]!.fixed) placed[i] = 1;
  const toPlace: number[] = [];
  for (let i = 0; i < n; i++) {
    if (labs[i]!.fixed) continue;
    if (w.acceptable(i) && !w.blocked(i, labs[i]!.cur, w.T) && !w.clashesPlaced(i, labs[i]!.cur, w.tJudge)) {
      placed[i] = 1;
      w.stayed[i] = 1;
    } else {
      toPlace.push(i);
    }
  }
  return toPlace;
}

/** The clear candidate of least cost that no placed label blocks, crossing the fewest legs. */
function bestCandidate(w: Work, i: number): Cand | null {
  let best: Cand | null = null;
  let bestX = Infinity;
  let cost: number | null = null;
  for (const c of w.candsOf(i)) {
    if (cost !== null && c.cost !== cost) break;
    if (!w.isClear(i, c) || w.clashesPlaced(i, c.spot, w.tPlace)) continue;
    cost = c.cost;
    const x = w.crossings(i, c.spot, w.isPlaced);
    if (x < bestX) {
      best = c;
      bestX = x;
      if (x === 0) break;
    }
  }
  return best;
}

function put(w: Work, i: number, c: Cand | null): void {
  w.cand[i] = c;
  w.spot[i] = c ? c.spot : w.labs[i]!.cur;
  w.placed[i] = 1;
}

/** Places the labels of `list` in turn. */
export function greedy(w: Work, list: readonly number[]): void {
  const { n, placed, unplaced, cand, spot } = w;
  const pass: number[] = [];
  const displaced = new Uint8Array(n);
  for (const i of list) {
    placed[i] = 0;
    const c = bestCandidate(w, i);
    if (c) {
      put(w, i, c);
      pass.push(i);
      continue;
    }
    if (displaceOne(w, i, pass, displaced)) {
      pass.push(i);
      continue;
    }
    put(w, i, null);
    unplaced[i] = 1;
    // Labels of this pass that now clash with a label left in place move again, or stay too.
    const queue = [i];
    while (queue.length > 0) {
      const u = queue.shift()!;
      for (const p of pass) {
        if (p === u || !placed[p] || unplaced[p] || !cand[p] || !w.clash(spot[p]!, spot[u]!, w.tPlace)) continue;
        placed[p] = 0;
        const again = bestCandidate(w, p);
        if (again) put(w, p, again);
        else {
          put(w, p, null);
          unplaced[p] = 1;
          queue.push(p);
        }
      }
    }
  }
}

// Lifts one label placed earlier in this pass that alone blocks a clear
// candidate, and keeps the swap when the lifted label finds a new place.
function displaceOne(w: Work, i: number, pass: readonly number[], displaced: Uint8Array): boolean {
  const { n, placed, unplaced, cand, spot } = w;
  // The clear candidates that exactly one placed label blocks, by blocker.
  const blockedBy = new Map<number, Cand[]>();
  for (const c of w.candsOf(i)) {
    if (!w.isClear(i, c)) continue;
    let only = -1;
    let count = 0;
    for (let j = 0; j < n && count < 2; j++) {
      if (j !== i && placed[j] && w.clash(c.spot, spot[j]!, w.tPlace)) {
        only = j;
        count++;
      }
    }
    if (count !== 1) continue;
    const list = blockedBy.get(only);
    if (list) list.push(c);
    else blockedBy.set(only, [c]);
  }
  if (blockedBy.size === 0) return false;
  for (let k = pass.length - 1; k >= 0; k--) {
    const b = pass[k]!;
    if (displaced[b] || !placed[b] || unplaced[b]) continue;
    const blocks = blockedBy.get(b);
    if (!blocks) continue;
    const saved = cand[b]!;
    placed[b] = 0;
    for (const c of blocks) {
      put(w, i, c);
      const again = bestCandidate(w, b);
      if (again) {
        put(w, b, again);
        displaced[b] = 1;
        return true;
      }
      placed[i] = 0;
      cand[i] = null;
      spot[i] = w.labs[i]!.cur;
    }
    put(w, b, saved);
  }
  return false;
}

/**
 * Rounds of repair: labels that stayed but stand on a label left unplaced move;
 * the unplaced labels are placed again; then each takes any place now free.
 */
export function repair(w: Work): void {
  const { n, labs, placed, unplaced, stayed, cand, spot } = w;
  const countUnplaced = () => unplaced.reduce((a, v) => a + v, 0);
  for (let round = 0; round < 4 * n + 8; round++) {
    const freed: number[] = [];
    for (let i = 0; i < n; i++) {
      if (!stayed[i] || !placed[i]) continue;
      for (let j = 0; j < n; j++) {
        if (unplaced[j] && j !== i && w.clash(spot[i]!, spot[j]!, w.tJudge)) {
          freed.push(i);
          break;
        }
      }
    }
    if (freed.length > 0) {
      for (const i of freed) {
        placed[i] = 0;
        stayed[i] = 0;
      }
      greedy(w, freed);
      continue;
    }
    const before = countUnplaced();
    if (before === 0) break;
    const again: number[] = [];
    for (let i = 0; i < n; i++) {
      if (!unplaced[i]) continue;
      again.push(i);
      unplaced[i] = 0;
      placed[i] = 0;
      cand[i] = null;
      spot[i] = labs[i]!.cur;
    }
    greedy(w, again);
    if (countUnplaced() < before) continue;
    let any = false;
    for (let i = 0; i < n; i++) {
      if (!unplaced[i]) continue;
      const c = bestCandidate(w, i);
      if (c) {
        put(w, i, c);
        unplaced[i] = 0;
        any = true;
      }
    }
    if (!any) break;
  }
}
