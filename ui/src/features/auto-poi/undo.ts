// Undo of an Auto POI run as data: which pins it takes back and how, what the
// tab says afterwards, and how other photos' run records take over the places
// they still show.
import type { AutoPoiRun, Point } from "../../domain/photoEdit";
import { undoSentence } from "./sentences";

/** A pin the user has worked on since the run: its fingerprint moved, or it was shown again by hand. */
export function isTouched(run: Pick<AutoPoiRun, "marks" | "shownIds">, id: string, mark: string): boolean {
  const stored = Object.hasOwn(run.marks, id) ? run.marks[id] : undefined;
  return stored !== mark || run.shownIds.includes(id);
}

export interface UndoWorld {
  /** Ids of the project's places. */
  inProject: ReadonlySet<string>;
  /** Ids enabled on the run's photo. */
  onPhoto: ReadonlySet<string>;
  /** The pin's fingerprint now. */
  markOf: (id: string) => string;
  /** Whether another photo of the folder shows the place. */
  shownElsewhere: (id: string) => boolean;
}

export interface HideStep {
  id: string;
  /** The label offsets the photo had before the run (null: none). */
  labelOffset: Point | null;
  autoLabelOffset: Point | null;
}

export interface UndoPlan {
  /** Created by the run and shown on no other photo: leave the project ("remove" via "undo"). */
  remove: string[];
  /** Hidden on this photo with their previous offsets back ("hide" via "undo"). */
  hide: HideStep[];
  /** Touched pins, which stay. */
  kept: string[];
  /** Created places other photos still show: their run records take them over. */
  handOver: string[];
  sentence: string;
}

const entry = (m: Readonly<Record<string, Point | null>> | undefined, id: string): Point | null =>
  m && Object.hasOwn(m, id) ? (m[id] ?? null) : null;

/** What undoing a run does; the record itself is then deleted. */
export function planUndo(run: AutoPoiRun, w: UndoWorld): UndoPlan {
  const plan: UndoPlan = { remove: [], hide: [], kept: [], handOver: [], sentence: "" };
  const created = new Set(run.createdIds);
  for (const id of run.pinIds) {
    if (!w.inProject.has(id) || !w.onPhoto.has(id)) continue;
    if (isTouched(run, id, w.markOf(id))) {
      plan.kept.push(id);
      continue;
    }
    const elsewhere = w.shownElsewhere(id);
    if (created.has(id) && !elsewhere) {
      plan.remove.push(id);
      continue;
    }
    plan.hide.push({ id, labelOffset: entry(run.prevOffsets, id), autoLabelOffset: entry(run.prevAutoLabelOffsets, id) });
    if (created.has(id)) plan.handOver.push(id);
  }
  plan.sentence = undoSentence(plan.remove.length + plan.hide.length, run.placed);
  return plan;
}

/** Whether there is anything left for Undo to take back. */
export function canUndo(run: AutoPoiRun, w: UndoWorld): boolean {
  return run.pinIds.some((id) => w.inProject.has(id) && w.onPhoto.has(id) && !isTouched(run, id, w.markOf(id)));
}

/**
 * Other photos' run records after an undo handed places over: a record that
 * pinned one of them now counts it as created by its own run. Answers only
 * the records that changed, by photo.
 */
export function handOverCreated(
  handOver: readonly string[],
  runs: Readonly<Record<string, AutoPoiRun | null | undefined>>,
  undoneFile: string,
): Record<string, AutoPoiRun> {
  const out: Record<string, AutoPoiRun> = {};
  if (handOver.length === 0) return out;
  for (const [file, run] of Object.entries(runs)) {
    if (file === undoneFile || !run) continue;
    const add = handOver.filter((id) => run.pinIds.includes(id) && !run.createdIds.includes(id));
    if (add.length > 0) out[file] = { ...run, createdIds: [...run.createdIds, ...add] };
  }
  return out;
}

/** A pin of the run shown again by hand joins `shownIds`; the same record when nothing changes. */
export function withShownAgain(run: AutoPoiRun, id: string): AutoPoiRun {
  if (!run.pinIds.includes(id) || run.shownIds.includes(id)) return run;
  return { ...run, shownIds: [...run.shownIds, id] };
}
