// Anchor placement: while on, a click on the photo places the anchor (or
// marks the property). The canvas, the keyboard and the walkthrough read it.
import { create } from "zustand";

export interface AnchorModeState {
  active: boolean;
  /** Marking the property in flight-data mode from another panel. */
  markingProperty: boolean;
}

export const useAnchorMode = create<AnchorModeState>(() => ({ active: false, markingProperty: false }));
