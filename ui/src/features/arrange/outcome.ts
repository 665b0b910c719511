// The result of one set of choices: the stored offsets that changed, and what each label left in place still conflicts with.
import type { Cand } from "./frame";
import { setEntry, type ArrangeOutput, type LabelConflict, type Point } from "./model";
import type { Work } from "./work";

export type Outcome = Pick<ArrangeOutput, "offsets" | "moved" | "unplaced" | "handPlacedInConflict" | "conflicts">;

export function outcome(w: Work, choice: readonly (Cand | null)[]): Outcome {
  const { n, labs, obstacles, tJudge } = w;
  const offsets: Record<string, Point | null> = {};
  const moved: string[] = [];
  const isMoved = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    const c = choice[i];
    if (!c) continue;
    const L = labs[i]!;
    if (c.stored.x === L.orig.x && c.stored.y === L.orig.y) continue;
    setEntry(offsets, L.id, c.stored.x === 0 && c.stored.y === 0 ? null : { ...c.stored });
    moved.push(L.id);
    isMoved[i] = 1;
  }
  const finalSpot = (j: number) => (isMoved[j] ? choice[j]!.spot : labs[j]!.cur);
  const conflicts: Record<string, LabelConflict> = {};
  const unplacedIds: string[] = [];
  const handPlaced: string[] = [];
  for (let i = 0; i < n; i++) {
    if (isMoved[i]) continue;
    const L = labs[i]!;
    const s = L.cur;
    const edge = w.outsideFrame(s.box, tJudge);
    let over = false;
    for (const o of obstacles) if (!over && w.overlap(s.box, o.abs, tJudge)) over = true;
    for (let j = 0; j < n && !over; j++) {
      if (j === i) continue;
      const d = labs[j]!.dotAbs;
      if ((d && w.overlap(s.box, d, tJudge)) || w.clash(s, finalSpot(j), tJudge)) over = true;
    }
    const leg = !L.fixed && !w.acceptable(i);
    if (!edge && !over && !leg) continue;
    setEntry(conflicts, L.id, { edge, overlap: over, leg });
    (L.fixed ? handPlaced : unplacedIds).push(L.id);
  }
  return { offsets, moved, unplaced: unplacedIds, handPlacedInConflict: handPlaced, conflicts };
}

/**
 * The search scores a label left where it was inside its group only; where
 * it stays it may cover a label outside the group that the greedy phase had
 * freed. Its choices replace the greedy ones unless that leaves more labels
 * in conflict. (This comparison is not counted in the operations.)
 */
export function finalChoice(w: Work, searchedChoice: readonly (Cand | null)[], greedyChoice: readonly (Cand | null)[]): readonly (Cand | null)[] {
  const counted = w.ops;
  const left = (o: Outcome) => o.unplaced.length + o.handPlacedInConflict.length;
  const final = left(outcome(w, searchedChoice)) > left(outcome(w, greedyChoice)) ? greedyChoice : searchedChoice;
  w.ops = counted;
  return final;
}
