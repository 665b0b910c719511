// Label arrangement: moves the labels that overlap something or cross the
// frame's edge to free places nearby, leaves hand-placed labels where they
// are, prefers small moves upward and toward the centre, and reports what it
// could not solve. Pure and deterministic: every order and tie-break is fixed.
//
// Coordinates are photo pixels, y down. Boxes are [left, top, right, bottom].
// With a crop, everything is worked in the crop's frame (its own orientation)
// and offsets are mapped back to the photo's orientation when stored.
//
// The phases, each in its own file: the input checked and moved into the
// frame (frame.ts), the conflicts before arranging and the greedy placement
// with its repair (greedy.ts), then rounds of search over the labels still in
// need (search.ts, round.ts, backtrack.ts), and the result (outcome.ts). The
// placement and its geometric checks live in work.ts; the checks count every
// box overlap they test, the measure the search budget is given in.
import { frameOf } from "./frame";
import { conflictsBefore, greedy, keepSettled, repair } from "./greedy";
import { ARRANGE, type ArrangeInput, type ArrangeOutput } from "./model";
import { finalChoice, outcome } from "./outcome";
import { search } from "./search";
import { Work } from "./work";

export { labelCandidates, type Candidate } from "./candidates";
export {
  ARRANGE,
  entryOf,
  round01,
  setEntry,
  type ArrangeCrop,
  type ArrangeInput,
  type ArrangeLabel,
  type ArrangeObstacle,
  type ArrangeOutput,
  type Box,
  type LabelConflict,
  type Point,
} from "./model";

export function arrangeLabels(input: ArrangeInput, options: { searchBudget?: number } = {}): ArrangeOutput {
  const budget = options.searchBudget ?? ARRANGE.searchBudget;
  const w = new Work(frameOf(input));

  // 1-2. Conflicts before arranging.
  const inConflict = conflictsBefore(w);
  // 3. Hand-placed labels, then the acceptable labels that are free, stay.
  const toPlace = keepSettled(w);
  // 4. Greedy placement.
  greedy(w, toPlace);
  // 5. Repair.
  repair(w);

  // 6. Exhaustive search over the labels that still need a move.
  const greedyChoice = w.cand.slice();
  let searched = false;
  if (budget > 0 && w.labs.some((l) => !l.fixed)) {
    search(w, budget);
    searched = true;
  }

  // 7. The output.
  const final = searched ? finalChoice(w, w.cand, greedyChoice) : w.cand;
  return { ...outcome(w, final), inConflict, operations: w.ops };
}
