// The interface's current boundary style: what the Boundary tab last set (the
// defaults at start). A new boundary takes it, with the folder's next-boundary
// style laid over it; saving a profile reads it.
import { create } from "zustand";

export interface BoundaryLookStyle {
  stroke: { color: string; width: number };
  fill: { color: string; opacity: number };
  outside: { color: string; opacity: number; effectBlur: boolean; effectBw: boolean; blurAmount: number };
}

export const DEFAULT_BOUNDARY_STYLE: BoundaryLookStyle = {
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4, effectBlur: false, effectBw: false, blurAmount: 24 },
};

export const useBoundaryStyle = create<{ current: BoundaryLookStyle }>(() => ({ current: DEFAULT_BOUNDARY_STYLE }));
