// One Auto POI run on a photo, from the button to the record, and its undo, with the
// search centre, the places, the projection and the writes handed in: the
// request, the candidates, the exclusions, the pin choice and the outcome.
// One run per photo at a time; whatever arrives after the folder changed is
// dropped (the folder counter is read before and after every await).
import { createStore, type StoreApi } from "zustand/vanilla";
import { autoPoiRequestCategories } from "../../domain/categories";
import type { AutoPoiRun } from "../../domain/photoEdit";
import { autoPoiBody, type NearbyAnswer } from "../place-search";
import { autoPoiCandidates, type AutoPoiCandidate } from "./candidates";
import type { PinChoiceOptions } from "./choose";
import { chooseRunPins, mergeCandidates, type RunChoice } from "./run";
import { autoPoiFailureSentence, emptyAnswerResult, shortReachNote } from "./sentences";
import { handOverCreated, planUndo, type HideStep, type UndoWorld } from "./undo";

export const PROJECTION_FAILED_LOG = "[Auto POI] projection failed:";
export const RUN_FAILED_LOG = "[Auto POI] run failed:";

export type RunStatus =
  | { kind: "loading" }
  | { kind: "done" }
  | { kind: "error"; sentence: string }
  | { kind: "undone"; sentence: string };

export interface AutoPoiSettings {
  selectedOnly: boolean;
  selected: readonly string[];
  pinCount: number;
  maxDistanceM: number;
}

export interface AutoPoiPorts {
  folderGeneration(): number;
  settings(): AutoPoiSettings;
  /** Why the photo may not be pinned (shown in place of running; a photo without a pose first), or null. */
  blockingReason(path: string): string | null;
  /** The search centre and the reach asked for each category; null without a centre. */
  searchArea(path: string): { centre: { lat: number; lon: number }; reachM: Readonly<Record<string, number>> } | null;
  search(centre: { lat: number; lon: number }, body: Record<string, unknown>): Promise<NearbyAnswer>;
  /** The photo profile's places and the user's starred places as candidates (not yet projected). */
  starred(path: string): AutoPoiCandidate[];
  /** The candidates projected into the photo: u, v, visible and metres from the drone. */
  project(path: string, candidates: readonly AutoPoiCandidate[]): Promise<AutoPoiCandidate[]>;
  /** The photo's side of the choice, read after the projection; throws when no camera can be derived. */
  choiceContext(path: string): { options: PinChoiceOptions; taken: ReadonlySet<string>; removed: ReadonlySet<string> };
  /** Applies the pins and writes the run record (with the outdated flag cleared). */
  finish(path: string, r: { choice: RunChoice | null; line: string; rule: boolean; maxDistanceM: number; searchNote: string | null }): void;
  /** A failed run deletes the photo's earlier record: that run can no longer be undone. */
  dropRun(path: string): void;
  distanceText(metres: number): string;
  log(...a: unknown[]): void;
}

export interface AutoPoiFlow {
  store: StoreApi<{ byPath: Readonly<Record<string, RunStatus>> }>;
  /** Runs Auto POI on a photo; a repeat while it runs, a blocked photo or one without a centre is ignored. */
  run(path: string): Promise<void>;
  /** After an undo, the photo shows what the undo did. */
  undone(path: string, sentence: string): void;
  /** A folder change forgets every photo's status. */
  reset(): void;
  /** A photo whose edits were reset forgets its status. */
  forget(path: string): void;
}

export function createAutoPoiFlow(ports: AutoPoiPorts): AutoPoiFlow {
  const store = createStore<{ byPath: Readonly<Record<string, RunStatus>> }>(() => ({ byPath: {} }));
  const set = (path: string, s: RunStatus | null) =>
    store.setState((st) => {
      const byPath = { ...st.byPath };
      if (s) byPath[path] = s;
      else delete byPath[path];
      return { byPath };
    });

  async function run(path: string) {
    if (store.getState().byPath[path]?.kind === "loading" || ports.blockingReason(path) !== null) return;
    const area = ports.searchArea(path);
    if (!area) return;
    const settings = ports.settings();
    const categories = autoPoiRequestCategories(settings.selectedOnly, settings.selected);
    const folder = ports.folderGeneration();
    const stale = () => folder !== ports.folderGeneration();
    set(path, { kind: "loading" });
    try {
      const answer = await ports.search(area.centre, autoPoiBody(categories, area.reachM));
      if (stale()) return;
      if (!answer.ok) {
        ports.dropRun(path);
        set(path, { kind: "error", sentence: autoPoiFailureSentence(answer) });
        return;
      }
      const asked = Object.fromEntries(categories.filter((c) => c in area.reachM).map((c) => [c, area.reachM[c]!]));
      const searchNote = shortReachNote(asked, answer.reach, ports.distanceText);
      const found = autoPoiCandidates(answer.pois, categories, area.reachM.lifestyle ?? Infinity);
      const starred = ports.starred(path);
      const finish = { maxDistanceM: settings.maxDistanceM, searchNote };
      if (found.length === 0 && starred.length === 0) {
        ports.finish(path, { choice: null, ...emptyAnswerResult(), ...finish });
        set(path, { kind: "done" });
        return;
      }
      const candidates = mergeCandidates(starred, found);
      let projected: AutoPoiCandidate[];
      try {
        projected = await ports.project(path, candidates);
      } catch (e) {
        // Without positions nothing is in the frame: the run ends with no pin and says why.
        ports.log(PROJECTION_FAILED_LOG, e);
        projected = candidates.map((c) => ({ ...c, visible: false }));
      }
      if (stale()) return;
      let ctx: ReturnType<AutoPoiPorts["choiceContext"]>;
      try {
        ctx = ports.choiceContext(path);
      } catch (e) {
        // No camera for the photo (its pose went meanwhile): nothing was asked of the
        // places service, so the earlier run record stays and the tab shows why.
        ports.log(RUN_FAILED_LOG, e);
        set(path, null);
        return;
      }
      const choice = chooseRunPins(projected, {
        ...ctx,
        pinCount: settings.pinCount,
        options: { ...ctx.options, maxDistanceM: settings.maxDistanceM },
      });
      ports.finish(path, { choice, line: choice.line, rule: choice.rule, ...finish });
      set(path, { kind: "done" });
    } catch (e) {
      if (stale()) return;
      ports.log(RUN_FAILED_LOG, e);
      ports.dropRun(path);
      set(path, { kind: "error", sentence: autoPoiFailureSentence({ network: true, status: null, refusal: null }) });
    }
  }

  return {
    store,
    run,
    undone: (path, sentence) => set(path, { kind: "undone", sentence }),
    reset: () => store.setState({ byPath: {} }),
    forget: (path) => {
      if (store.getState().byPath[path]?.kind !== "loading") set(path, null);
    },
  };
}

export interface UndoPorts {
  /** The photo's run record, or null (none, or outdated). */
  runOf(path: string): AutoPoiRun | null;
  world(path: string): UndoWorld;
  /** Removes places from the project (learning signal "remove" via "undo"). */
  removePlaces(ids: readonly string[]): void;
  /** Hides pins on the photo with their earlier label offsets back (learning signal "hide" via "undo"). */
  hidePins(path: string, steps: readonly HideStep[]): void;
  deleteRun(path: string): void;
  /** Every photo's run record in the folder, by photo. */
  runsByPhoto(): Readonly<Record<string, AutoPoiRun | null | undefined>>;
  /** Writes another photo's updated run record through the patch queue (which logs its own failure). */
  updateRun(path: string, run: AutoPoiRun): void;
}

/**
 * Undoes the photo's run: untouched pins go (removed, or hidden with their
 * offsets back), the record goes, and other photos' records take over the
 * places they still show. Answers the sentence to show, or null without a run.
 */
export function undoRun(path: string, ports: UndoPorts): string | null {
  const run = ports.runOf(path);
  if (!run) return null;
  const plan = planUndo(run, ports.world(path));
  const others = handOverCreated(plan.handOver, ports.runsByPhoto(), path);
  if (plan.hide.length > 0) ports.hidePins(path, plan.hide);
  if (plan.remove.length > 0) ports.removePlaces(plan.remove);
  ports.deleteRun(path);
  for (const [file, updated] of Object.entries(others)) ports.updateRun(file, updated);
  return plan.sentence;
}
