// The onboarding walkthrough and the sample folder it can run on.
export { WalkthroughOverlay } from "./Walkthrough";
export { MarkedPointDot, anchorFromPress } from "./MarkedPoint";
export { createWalkthrough, opensByItself, useWalkthrough, NO_AUTO_WALKTHROUGH_KEY, type Walkthrough, type WalkthroughPorts, type UsageEvent } from "./walkthrough";
export { createSampleFolder, sameFolder, type SampleFolder, type SamplePorts } from "./sample";
export { useWatched } from "./watched";
export type { Watched } from "./progress";
export type { StepId, Stage } from "./steps";
