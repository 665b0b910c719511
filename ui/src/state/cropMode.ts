// Crop mode of the Edit image tab: the photo being cropped, the working
// rectangle (photo pixels), the chosen aspect and the gesture in flight. The
// canvas reads it to show the whole photo while the frame is edited.
import { create } from "zustand";
import type { PhotoCrop } from "../domain/photoEdit";

export type CropGesture = "move" | "rotate" | "resize" | null;

export interface CropModeState {
  /** The photo in crop mode, or null outside it. */
  path: string | null;
  rect: PhotoCrop | null;
  /** The aspect button chosen ("free", "original", "1:1", ...). */
  aspect: string;
  /** The rectangle the current Straighten movement began from (a turn back restores its size). */
  straightenBase: PhotoCrop | null;
  gesture: CropGesture;
}

export const useCropMode = create<CropModeState>(() => ({
  path: null,
  rect: null,
  aspect: "free",
  straightenBase: null,
  gesture: null,
}));

export function croppingPath(): string | null {
  return useCropMode.getState().path;
}
