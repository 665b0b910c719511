// The search phase: rounds over the labels that still need a move, each group searched from its best start within a share of the budget.
import { searchGroup } from "./backtrack";
import { ARRANGE } from "./model";
import { better, candValue, openRound, scoreOf, STAY, type Score, type Value } from "./round";
import type { Work } from "./work";

/** Exhaustive search over the labels that still need a move, within `budget` operations; updates the placement. */
export function search(w: Work, budget: number): void {
  const { n, labs, cand, spot } = w;
  const start = w.ops;
  const movedBefore = new Uint8Array(n);
  const greedyMoved: number[] = [];
  for (let i = 0; i < n; i++) if (cand[i]) greedyMoved.push(i);
  for (let round = 1; ; round++) {
    if (budget - (w.ops - start) <= 0) return;
    const r = openRound(w, movedBefore);
    if (!r) return;
    const { need, inNeed, opts, groups } = r;

    // e. Start values.
    const startVal: Map<number, Value>[] = [];
    const startScore: Score[] = [];
    const useGreedy = round === 1 && greedyMoved.every((i) => inNeed[i]);
    for (const g of groups) {
      const stay = new Map<number, Value>(g.map((a) => [a, STAY]));
      const stayScore = scoreOf(w, r, g, stay)!;
      let chosen = stay;
      let chosenScore = stayScore;
      if (useGreedy) {
        const gv = new Map<number, Value>();
        for (const a of g) {
          const c = cand[need[a]!] ?? null;
          const v = candValue(r, a, c);
          gv.set(a, c && v < 0 ? c : v);
        }
        const gs = scoreOf(w, r, g, gv);
        if (gs && !better(stayScore, gs)) {
          chosen = gv;
          chosenScore = gs;
        }
      }
      startVal.push(chosen);
      startScore.push(chosenScore);
    }

    // f. Search the groups that still leave a label, smallest first.
    const order = groups
      .map((_g, k) => k)
      .filter((k) => startScore[k]!.left > 0)
      .sort((x, y) => groups[x]!.length - groups[y]!.length || groups[x]![0]! - groups[y]![0]!);
    const best: (Map<number, Value> | null)[] = groups.map(() => null);
    order.forEach((k, pos) => {
      const remaining = budget - (w.ops - start);
      const share = Math.min(ARRANGE.groupBudget, Math.floor(Math.max(0, remaining) / (order.length - pos)));
      best[k] = searchGroup(w, r, groups[k]!, startVal[k]!, startScore[k]!, share);
    });

    // g. Take the values.
    let changed = false;
    groups.forEach((g, k) => {
      const val = best[k] ?? startVal[k]!;
      for (const a of g) {
        const i = need[a]!;
        const v = val.get(a)!;
        const c = v === STAY ? null : typeof v === "number" ? opts[a]![v]!.c : v;
        if (c !== cand[i]) changed = true;
        cand[i] = c;
        spot[i] = c ? c.spot : labs[i]!.cur;
        if (c) movedBefore[i] = 1;
      }
    });
    if (!changed) return;
  }
}
