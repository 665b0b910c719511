// The open folder's photo list as the views share it. Each folder opening
// raises `folderLoad`; late answers for an older folder compare it and stop.
import { create } from "zustand";
import { applyHiresReady, type AssetUrl, type HiresItem } from "../domain/assets";

export interface PhotoEntry {
  path: string;
  /** The full-size source once a RAW photo's converted copy is ready. */
  hires_base64?: string | null;
  [k: string]: unknown;
}

export const usePhotos = create<{ photos: readonly PhotoEntry[]; folderLoad: number }>(() => ({
  photos: [],
  folderLoad: 0,
}));

/** "hires_ready": only photos still listed change. */
export function onHiresReady(items: HiresItem[], toUrl: AssetUrl) {
  usePhotos.setState((s) => ({ photos: applyHiresReady(s.photos, items, toUrl) }));
}
