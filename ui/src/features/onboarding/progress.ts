// How a run moves on: the steps that advance by themselves once the user has
// done what they ask, the buttons of the others (with the gate of "select"),
// and the notices a card carries for own photos that cannot go further.
import { STEPS, stepsFor, CARD_TEXTS, type RunMode, type Stage, type StepId } from "./steps";

/** What the walkthrough watches of the open project. */
export interface Watched {
  flightData: boolean;
  /** A local session: no address or place search. */
  localSession: boolean;
  /** The shown photo is displayed. */
  hasImage: boolean;
  hasAnchor: boolean;
  calibrated: boolean;
  /** The project has places. */
  hasPlaces: boolean;
  /** The shown photo has enabled places. */
  hasEnabledPlaces: boolean;
  /** Exports of this session that wrote at least one photo. */
  exportCount: number;
  sampleOpen: boolean;
  /** The shown photo's metadata has been read. */
  exifRead: boolean;
  hasGps: boolean;
  /** The sentence explaining the missing position (hemisphere, no fix, or none at all). */
  gpsNotice: string;
  exportDialogOpen: boolean;
  /** The shown photo has a shoot origin (its own or the folder's). */
  hasOrigin: boolean;
  /** The shown photo's no-pose text in flight-data mode, null when it has a pose. */
  noPoseNotice: string | null;
}

export function nextStage(step: StepId, flightData: boolean): Stage {
  const steps = stepsFor(flightData);
  const i = steps.indexOf(step);
  return i < 0 || i === steps.length - 1 ? "explore" : steps[i + 1]!;
}

/**
 * Whether the step is done by what the user did: `exportsAtStart` is the
 * export counter when the step began.
 */
export function doneByItself(step: StepId, w: Watched, exportsAtStart: number): boolean {
  switch (step) {
    case "calibrate":
      return w.hasAnchor || w.calibrated;
    case "address":
      return w.flightData ? w.hasOrigin : w.calibrated;
    case "pois":
      return w.hasPlaces;
    case "export":
      return w.exportCount > exportsAtStart;
    default:
      return false;
  }
}

export type CardAction =
  | { kind: "button"; label: string }
  | { kind: "gate"; text: string }
  | { kind: "try"; text: string };

export function cardAction(step: StepId, w: Pick<Watched, "hasEnabledPlaces">): CardAction {
  const label = STEPS[step].button;
  if (label === null) return { kind: "try", text: CARD_TEXTS.tryIt };
  if (step === "select" && !w.hasEnabledPlaces) return { kind: "gate", text: CARD_TEXTS.gate };
  return { kind: "button", label };
}

/**
 * The notice on the card, or null: own photos that lack what the step needs
 * (a pose in flight-data mode, a GPS position in calibration mode).
 */
export function cardNotice(step: StepId, mode: RunMode, w: Watched): string | null {
  if (mode !== "own" || !w.exifRead) return null;
  if (w.flightData) {
    return (step === "info" || step === "pois" || step === "select") && w.noPoseNotice !== null ? w.noPoseNotice : null;
  }
  return (step === "info" || step === "calibrate" || step === "address" || step === "pois") && !w.hasGps ? w.gpsNotice : null;
}

/** Own photo, metadata read, lacking what the mode needs (a pose, or a GPS position). */
export function photoUnposed(mode: RunMode, w: Watched): boolean {
  return cardNotice("info", mode, w) !== null;
}

/** Where "Use the sample photo" continues. */
export const sampleRestartStep = (flightData: boolean): StepId => (flightData ? "address" : "calibrate");
