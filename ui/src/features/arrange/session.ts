// What the "Arrange labels" control needs besides the algorithm: the result
// cached per photo, the offsets an arrangement writes with its undo record,
// the undo itself, and the lines the panel shows.
import type { PhotoEditState, Point } from "../../domain/photoEdit";
import { arrangeLabels, entryOf, setEntry, type ArrangeInput, type ArrangeOutput } from "./arrange";
import { sameOffset } from "./input";

export const ARRANGE_LABEL = "Arrange labels";
export const ARRANGE_TOOLTIP =
  "Moves labels that overlap, or that cross the edge of the photo, to free places nearby. Labels you placed by hand stay where they are.";
export const ARRANGE_FAILED_LOG = "[Arrange] Could not arrange this photo's labels";
export const UNDO_LABEL = "Undo";

export type ArrangeTrigger = "button" | "drag";

export interface ArrangeCache {
  /** The arrangement of this input (computed again only when its JSON text changes); null when it failed. */
  resultFor(photo: string, input: ArrangeInput): ArrangeOutput | null;
  forget(photo: string): void;
  clear(): void;
}

export function createArrangeCache(
  opts: { arrange?: (input: ArrangeInput) => ArrangeOutput; log?: (line: string, error: unknown) => void } = {},
): ArrangeCache {
  const arrange = opts.arrange ?? ((input: ArrangeInput) => arrangeLabels(input));
  const log = opts.log ?? ((line: string, error: unknown) => console.error(line, error));
  const entries = new Map<string, { key: string; result: ArrangeOutput | null }>();
  return {
    resultFor(photo, input) {
      const key = JSON.stringify(input);
      const hit = entries.get(photo);
      if (hit && hit.key === key) return hit.result;
      let result: ArrangeOutput | null = null;
      try {
        result = arrange(input);
      } catch (e) {
        log(ARRANGE_FAILED_LOG, e);
      }
      entries.set(photo, { key, result });
      return result;
    },
    forget(photo) {
      entries.delete(photo);
    },
    clear() {
      entries.clear();
    },
  };
}

/** The button is usable when the arrangement ran and something was in conflict before it. */
export function canArrange(result: ArrangeOutput | null): boolean {
  return !!result && result.inConflict.length > 0;
}

/** An arrangement after a drag of all places is applied only when it moves something. */
export function shouldApply(result: ArrangeOutput | null, trigger: ArrangeTrigger): boolean {
  if (!result) return false;
  return trigger === "drag" ? result.moved.length > 0 : result.inConflict.length > 0;
}

export interface ArrangeUndo {
  trigger: ArrangeTrigger;
  /** What the arrangement wrote, per label (null removed the entries). */
  wrote: Record<string, Point | null>;
  prev: { own: Record<string, Point | null>; auto: Record<string, Point | null> };
}

type Offsets = Record<string, Point>;

export interface AppliedOffsets {
  poiOffsets: Offsets;
  autoLabelOffsets: Offsets;
}

/** Writes the result's offsets into both the own and the automatic offsets; null removes both entries. */
export function applyArrangement(
  state: Pick<PhotoEditState, "poiOffsets" | "autoLabelOffsets">,
  result: Pick<ArrangeOutput, "offsets">,
  trigger: ArrangeTrigger,
): AppliedOffsets & { undo: ArrangeUndo } {
  const own: Offsets = { ...(state.poiOffsets ?? {}) };
  const auto: Offsets = { ...(state.autoLabelOffsets ?? {}) };
  const undo: ArrangeUndo = { trigger, wrote: {}, prev: { own: {}, auto: {} } };
  for (const [id, offset] of Object.entries(result.offsets)) {
    const ownBefore = entryOf(own, id);
    const autoBefore = entryOf(auto, id);
    setEntry(undo.prev.own, id, ownBefore ? { ...ownBefore } : null);
    setEntry(undo.prev.auto, id, autoBefore ? { ...autoBefore } : null);
    setEntry(undo.wrote, id, offset ? { ...offset } : null);
    if (offset) {
      setEntry(own, id, { ...offset });
      setEntry(auto, id, { ...offset });
    } else {
      delete own[id];
      delete auto[id];
    }
  }
  return { poiOffsets: own, autoLabelOffsets: auto, undo };
}

/**
 * Puts back what an arrangement replaced, for each label still in the project
 * whose offset is still what the arrangement wrote; the others are counted.
 */
export function undoArrangement(
  state: Pick<PhotoEditState, "poiOffsets" | "autoLabelOffsets">,
  undo: ArrangeUndo,
  stillPresent: (id: string) => boolean,
): AppliedOffsets & { movedSince: number; line: string } {
  const own: Offsets = { ...(state.poiOffsets ?? {}) };
  const auto: Offsets = { ...(state.autoLabelOffsets ?? {}) };
  let movedSince = 0;
  for (const [id, wrote] of Object.entries(undo.wrote)) {
    if (!stillPresent(id)) continue;
    if (!sameOffset(entryOf(own, id) ?? null, wrote)) {
      movedSince++;
      continue;
    }
    const prevOwn = entryOf(undo.prev.own, id) ?? null;
    const prevAuto = entryOf(undo.prev.auto, id) ?? null;
    if (prevOwn) setEntry(own, id, { ...prevOwn });
    else delete own[id];
    if (prevAuto) setEntry(auto, id, { ...prevAuto });
    else delete auto[id];
  }
  const line = movedSince === 0 ? "Labels back where they were." : `Labels back where they were, except ${movedSince} you moved since.`;
  return { poiOffsets: own, autoLabelOffsets: auto, movedSince, line };
}

/** The line shown after arranging. */
export function arrangeResultLine(result: Pick<ArrangeOutput, "moved" | "unplaced" | "handPlacedInConflict">): string {
  const moved = result.moved.length;
  const left = result.unplaced.length;
  const hand = result.handPlacedInConflict.length;
  if (moved === 0 && left === 0 && hand === 0) return "No label overlaps another or crosses the edge of the photo.";
  const parts: string[] = [];
  if (moved > 0) parts.push(moved === 1 ? "Arranged 1 label." : `Arranged ${moved} labels.`);
  if (left > 0) {
    parts.push(
      left === 1
        ? "1 label still overlaps another or crosses the edge of the photo: no free place within reach. Drag it, or hide a pin with the eye."
        : `${left} labels still overlap others or cross the edge of the photo: no free place within reach. Drag them, or hide a pin with the eye.`,
    );
  }
  if (hand > 0) {
    let s = hand === 1 ? "1 label you placed by hand stays where it is." : `${hand} labels you placed by hand stay where they are.`;
    if (left === 0) s += hand === 1 ? " Drag it, or hide a pin with the eye." : " Drag them, or hide a pin with the eye.";
    parts.push(s);
  }
  return parts.join(" ");
}
