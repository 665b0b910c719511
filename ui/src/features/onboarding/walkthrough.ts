// The walkthrough's run: its stage and mode, opening and closing it, the
// welcome card's choices, the card buttons, and advancing as the watched
// inputs change. Everything outside (storage, usage events, folders, tabs)
// comes through the ports.
import { create } from "zustand";
import { KEYS, type KeyValueStorage } from "../../domain/settings";
import type { TabId } from "../../domain/tabs";
import { cardAction, doneByItself, nextStage, sampleRestartStep, type Watched } from "./progress";
import { CARD_TEXTS, STEPS, isStep, type RunMode, type Stage, type StepId } from "./steps";

export type UsageEvent =
  | { name: "onboarding_started"; props: { via: "auto" | "sample" | "own" } }
  | { name: "onboarding_step_completed"; props: { step: StepId; sample: boolean } }
  | { name: "onboarding_dismissed"; props: { atStep: Stage } }
  | { name: "onboarding_completed"; props: { sample: boolean } };

export interface WalkthroughState {
  stage: Stage;
  mode: RunMode;
  /** The sample is being opened for this run. */
  loadingSample: boolean;
  /** The export counter when the current step began. */
  exportsAtStart: number;
  /** Raised on every stage entered (the view scrolls its target into view once per step). */
  entered: number;
}

export const useWalkthrough = create<WalkthroughState>(() => ({
  stage: "closed",
  mode: "sample",
  loadingSample: false,
  exportsAtStart: 0,
  entered: 0,
}));

export interface WalkthroughPorts {
  storage: KeyValueStorage | null;
  send(e: UsageEvent): void;
  /** Opens the sample folder; rejects when it could not be opened. */
  loadSample(): Promise<void>;
  browseFolder(): void;
  setTab(tab: TabId): void;
  watched(): Watched;
  warn(text: string): void;
}

export interface Walkthrough {
  /** Opens at "welcome"; `auto` is the start-up opening (its event goes once per run). */
  start(auto?: boolean): void;
  /** Every way out: stores that the walkthrough is done and closes it. */
  close(): void;
  /** "Maybe later", "Skip walkthrough" and "skip": the dismissal event, then closing. */
  dismiss(): void;
  chooseSample(): void;
  chooseOwn(): void;
  /** "Use the sample photo" on a card notice. */
  switchToSample(): void;
  /** The step card's button. */
  next(): void;
  /** "Start creating". */
  finish(): void;
  /** Called whenever a watched input may have changed. */
  watch(): void;
  /** A folder began opening (which switches the tab): the step's own tab comes back. */
  folderChanged(): void;
}

/** Test builds that set this key ("1") never open the walkthrough by themselves. */
export const NO_AUTO_WALKTHROUGH_KEY = "velmorant_test_no_walkthrough";

/** Whether the start-up should open the walkthrough (neither the current nor the older key stored). */
export function opensByItself(storage: KeyValueStorage | null, testBuild: boolean): boolean {
  try {
    if (!storage) return true;
    if (testBuild && storage.getItem(NO_AUTO_WALKTHROUGH_KEY) === "1") return false;
    return storage.getItem(KEYS.walkthroughDone) === null && storage.getItem(KEYS.tourDone) === null;
  } catch {
    return true;
  }
}

export function createWalkthrough(ports: WalkthroughPorts): Walkthrough {
  const get = useWalkthrough.getState;
  const set = useWalkthrough.setState;
  let autoSent = false;

  function showTab(stage: Stage) {
    if (!isStep(stage)) return;
    const w = ports.watched();
    const tab = STEPS[stage].tab(w.flightData, w.localSession);
    if (tab !== null) ports.setTab(tab);
  }

  function enter(stage: Stage) {
    set((s) => ({ stage, exportsAtStart: ports.watched().exportCount, entered: s.entered + 1 }));
    showTab(stage);
  }

  function advance(from: StepId) {
    ports.send({ name: "onboarding_step_completed", props: { step: from, sample: get().mode === "sample" } });
    enter(nextStage(from, ports.watched().flightData));
  }

  function runSample(step: StepId) {
    set({ mode: "sample", loadingSample: true });
    enter(step);
    ports.loadSample().then(
      () => {
        set({ loadingSample: false });
        api.watch();
      },
      (e: unknown) => {
        set({ loadingSample: false });
        ports.warn(CARD_TEXTS.loadFailed(e instanceof Error ? e.message : String(e)));
        if (get().stage !== "closed") enter("welcome");
      },
    );
  }

  const api: Walkthrough = {
    start(auto = false) {
      set({ mode: "sample", loadingSample: false });
      enter("welcome");
      if (auto && !autoSent) {
        autoSent = true;
        ports.send({ name: "onboarding_started", props: { via: "auto" } });
      }
    },
    close() {
      try {
        ports.storage?.setItem(KEYS.walkthroughDone, "1");
      } catch {
        // storage refused: the walkthrough simply opens again next time
      }
      set({ stage: "closed", loadingSample: false });
    },
    dismiss() {
      const { stage } = get();
      if (stage === "closed") return;
      ports.send({ name: "onboarding_dismissed", props: { atStep: stage } });
      api.close();
    },
    chooseSample() {
      ports.send({ name: "onboarding_started", props: { via: "sample" } });
      runSample("info");
    },
    chooseOwn() {
      ports.send({ name: "onboarding_started", props: { via: "own" } });
      set({ mode: "own" });
      enter("info");
      ports.browseFolder();
    },
    switchToSample() {
      runSample(sampleRestartStep(ports.watched().flightData));
    },
    next() {
      const { stage } = get();
      if (!isStep(stage)) return;
      if (cardAction(stage, ports.watched()).kind === "button") advance(stage);
    },
    finish() {
      if (get().stage !== "explore") return;
      ports.send({ name: "onboarding_completed", props: { sample: get().mode === "sample" } });
      api.close();
    },
    folderChanged() {
      showTab(get().stage);
    },
    watch() {
      // A step already done when it begins is passed at once too.
      for (;;) {
        const { stage, loadingSample, exportsAtStart } = get();
        if (!isStep(stage) || loadingSample || !doneByItself(stage, ports.watched(), exportsAtStart)) return;
        advance(stage);
      }
    },
  };
  return api;
}
