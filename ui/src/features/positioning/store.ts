// The positioning feature's own state, read by no other feature: whether the
// anchor being placed reuses the last address, the photos whose user chose
// another point than the reused one, the Correct-all switch and its last
// refusal.
import { create } from "zustand";

export interface PositioningUi {
  /** The anchor placement under way calibrates with the last address at once. */
  reuse: boolean;
  /** Photos where "Use a different point" was chosen. */
  declined: Readonly<Record<string, true>>;
  /** "Correct all POIs" (setting "velmorant_correct_all_pois"). */
  correctAll: boolean;
  /** The last Correct-all drag that no camera turn could satisfy. */
  refusal: { path: string; text: string } | null;
}

export const usePositioningUi = create<PositioningUi>(() => ({
  reuse: false,
  declined: {},
  correctAll: true,
  refusal: null,
}));
