// The ring that marks a clicked anchor until its address is picked. It is
// drawn in the canvas's overlay layer only, so it never reaches an export;
// the Calibrate tab says what it is while it shows.
import { create } from "zustand";

export interface AnchorRing {
  path: string;
  /** Photo pixels. */
  x: number;
  y: number;
}

export const useAnchorRing = create<{ ring: AnchorRing | null }>(() => ({ ring: null }));

export function showAnchorRing(ring: AnchorRing) {
  useAnchorRing.setState({ ring });
}

export function hideAnchorRing() {
  if (useAnchorRing.getState().ring !== null) useAnchorRing.setState({ ring: null });
}
