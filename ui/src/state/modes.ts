// Facts fixed at start-up for the whole run: the mode (flight data or
// calibration) and whether this is the first start.
import { create } from "zustand";

export interface RunModes {
  /** "Pins from flight data" (the default); off: calibration mode. */
  flightData: boolean;
  firstStart: boolean;
}

export const useModes = create<RunModes>(() => ({ flightData: true, firstStart: false }));
