// The walkthrough's steps: which region each one lights up, what its card
// says in each mode, its button, the tab it shows and where its card stands.
import type { TabId } from "../../domain/tabs";

export type StepId = "info" | "calibrate" | "address" | "pois" | "select" | "style" | "export";
export type Stage = "closed" | "welcome" | StepId | "explore";
/** The run's mode: the shipped sample folder, or the user's own photos. */
export type RunMode = "sample" | "own";
export type CardPlacement = "left" | "below";

const FLIGHT_DATA_STEPS: readonly StepId[] = ["info", "address", "pois", "select", "style", "export"];
const CALIBRATION_STEPS: readonly StepId[] = ["info", "calibrate", "address", "pois", "select", "style", "export"];

export function stepsFor(flightData: boolean): readonly StepId[] {
  return flightData ? FLIGHT_DATA_STEPS : CALIBRATION_STEPS;
}

export const WELCOME = {
  title: " Welcome to Velmorant",
  subtitle: "Label your first image, the smart way",
  text: "Velmorant surfaces every POI your clients care about — schools, parks, transport — around any drone shot, and turns them into clean, branded labels.",
  sample: "Try a sample photo",
  own: "Open my folder",
  pace: "A couple of minutes · no rush — explore as you go.",
  later: "Maybe later",
} as const;

export const EXPLORE = {
  title: " Nicely done",
  subtitle: "There's a lot more in Velmorant",
  text: "You've got the core loop. When you're ready, these are waiting in the panels around you:",
  done: "Start creating",
  items: [
    { name: "Boundary", text: "Outline the property line." },
    { name: "Edit image", text: "Crop, tone and colour, RAW/DNG in 16-bit." },
    { name: "Logo & fonts", text: "Brand every export as yours." },
    { name: "Starred POIs", text: "Reuse favourites across jobs." },
    { name: "Batch export", text: "A whole shoot in one pass." },
  ],
} as const;

export const EXPORT_NOTE = {
  title: " Deliver",
  text: "Pick the dimensions and where it saves — and note the transparent-PNG option, perfect for overlays and social. When it looks right: Export.",
} as const;

export const CARD_TEXTS = {
  skip: "Skip walkthrough",
  tryIt: "go ahead — try it",
  gate: "Tick at least one place",
  useSample: "Use the sample photo",
  loadingSample: "Loading your sample photo…",
  loadingOwn: "Pick a folder with your drone photos…",
  skipLoading: "skip",
  stepOf: (n: number, total: number) => `Step ${n} of ${total}`,
  loadFailed: (error: string) => `The sample photo could not be opened: ${error}`,
} as const;

export interface TextChoice {
  flightData: boolean;
  sample: boolean;
  /** A local session: address and place search are not available. */
  local?: boolean;
  /** Own photo whose metadata was read and lacks what positioning needs. */
  unposed?: boolean;
}

export interface StepDef {
  target: string;
  title: string;
  text(c: TextChoice): string;
  extra(c: TextChoice): string | null;
  button: string | null;
  /** The tab entering the step shows (null leaves the tab as it is). */
  tab(flightData: boolean, local?: boolean): TabId | null;
  placement: CardPlacement;
}

const ADDRESS_TEXTS = {
  flightSample: "Search “Riverstage” and select it from the list: distances and travel times are measured from it.",
  flightOwn:
    "Search the photographed address and select it from the list. Distances and travel times are measured from it. Add it once for the whole folder.",
  calSample:
    "Now tell Velmorant what you clicked: search “Riverstage” and select it from the list. That pixel–address pairing is what locks every label into place.",
  calOwn:
    "Type the address of the spot you clicked and select it from the list. That pixel–address pairing is what locks every label into place.",
};

/**
 * A local session has no address or place search: the steps that need them
 * say so and lead through what works without an account.
 */
export const LOCAL_TEXTS = {
  flightSample:
    "Address search needs a signed-in account, so “Riverstage” can't be searched here. Hit “Skip: measure from the shoot itself”: distances are then measured from the spot the photo looks at.",
  flightOwn:
    "Address search needs a signed-in account, so the photographed address can't be searched here. Hit “Skip: measure from the shoot itself”: distances are then measured from the spot the photos look at.",
  calibration:
    "Naming the spot needs address search, which needs a signed-in account, so this photo can't be calibrated by hand here. Places can still be positioned from the drone's flight data: turn on Pins from flight data in Settings, then start the walkthrough again with “?”.",
  poisSample:
    "Place search needs a signed-in account. Add a place by hand instead: hit “Add custom POI”, click the marked stage on the photo and name it.",
  poisOwn:
    "Place search needs a signed-in account. Add a place by hand instead: hit “Add custom POI”, click a place you know on the photo and name it.",
  poisCalibration:
    "Place search needs a signed-in account. Once the photo is calibrated, add a place by hand: hit “Add custom POI” in POIs in image, click a place you know on the photo and name it.",
} as const;

/** Step 1 on an own photo that lacks what positioning needs (the notice below says what). */
export const INFO_UNPOSED =
  "Velmorant read the metadata baked into your drone shot — it's all right here in the Quick EXIF panel. Placing places needs more than this photo carries:";

const selectExtra = (pin: string) =>
  `Click and drag any label for a nicer arrangement, and drag the ${pin} upward to lift its address off the point. Everything is yours to nudge.`;

const none = () => null;

export const STEPS: Readonly<Record<StepId, StepDef>> = {
  info: {
    target: "#onboarding-exif",
    title: "Your photo, understood",
    text: ({ unposed }) =>
      unposed
        ? INFO_UNPOSED
        : "Velmorant read the GPS, altitude and camera angle baked into your drone shot — that's how it knows where every place sits, with nothing to measure. It's all right here in the Quick EXIF panel.",
    extra: none,
    button: "Next",
    tab: () => "info",
    placement: "left",
  },
  calibrate: {
    target: "#onboarding-viewer",
    title: "Drop your anchor",
    text: ({ sample }) =>
      sample
        ? "We've marked a known landmark for you — the Riverstage. Click the glowing point on the photo to place your anchor there."
        : "Hit “Set Anchor Point”, then click a spot you can name on the photo — a house, a corner, a pool.",
    extra: none,
    button: null,
    tab: (flightData) => (flightData ? "poi-search" : "calibrate"),
    placement: "left",
  },
  address: {
    target: "#onboarding-anchor-address",
    title: "Name the spot",
    text: ({ flightData, sample, local }) =>
      local
        ? flightData
          ? sample ? LOCAL_TEXTS.flightSample : LOCAL_TEXTS.flightOwn
          : LOCAL_TEXTS.calibration
        : flightData
          ? sample ? ADDRESS_TEXTS.flightSample : ADDRESS_TEXTS.flightOwn
          : sample ? ADDRESS_TEXTS.calSample : ADDRESS_TEXTS.calOwn,
    extra: ({ flightData, local }) =>
      local && !flightData
        ? null
        : flightData
        ? "Labels a little off? With Correct all POIs on, drag a POI's dot onto the real place: every POI moves with it."
        : "Need it tighter later? The fine-tuning controls nudge everything into place — precision is always in your hands.",
    button: null,
    tab: (flightData) => (flightData ? "poi-search" : "calibrate"),
    placement: "left",
  },
  pois: {
    target: "#onboarding-right-sidebar",
    title: "Find the places that sell",
    text: ({ flightData, sample, local }) =>
      local
        ? flightData
          ? sample ? LOCAL_TEXTS.poisSample : LOCAL_TEXTS.poisOwn
          : LOCAL_TEXTS.poisCalibration
        : flightData
        ? "Pick categories — schools, parks, transport — and Velmorant discovers them around the property, or let Auto POI (5) pin the best ones in one click. Something specific? Search it and add it directly."
        : "Pick categories — schools, parks, transport — and Velmorant discovers them around the property. Something specific? Search it and add it directly.",
    extra: none,
    button: null,
    // Without place search, places are added by hand in POIs in image.
    tab: (_flightData, local) => (local ? "pois-in-image" : "poi-search"),
    placement: "left",
  },
  select: {
    target: "#onboarding-right-sidebar",
    title: "Pick the ones that matter",
    text: () =>
      "Toggle the places you want and they appear on the image. Choose the handful that tell the property's story — you don't need them all.",
    extra: ({ flightData }) => selectExtra(flightData ? "house pin" : "anchor pin"),
    button: "Next",
    tab: () => "pois-in-image",
    placement: "left",
  },
  style: {
    target: "#onboarding-right-sidebar",
    title: "Make it yours",
    text: () =>
      "Style the labels to match the listing — variant, colours, size, shapes, your logo and fonts. Love a look? Save it as a preset and reuse it in one click.",
    extra: none,
    button: "Looks good → next",
    tab: () => "profile",
    placement: "left",
  },
  export: {
    target: "#tour-export-btn",
    title: "Deliver",
    text: () => "Export a clean, high-res image, ready to drop straight into the listing.",
    extra: none,
    button: null,
    tab: () => null,
    placement: "below",
  },
};

export const isStep = (s: Stage): s is StepId => s in STEPS;
