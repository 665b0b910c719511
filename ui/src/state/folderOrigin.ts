// The open folder's shoot origin in flight-data mode: settled from the photos'
// documents when the folder opens; a photo without its own origin uses it.
import { create } from "zustand";
import type { ShootOrigin } from "../domain/photoEdit";

export const useFolderOrigin = create<{ origin: ShootOrigin | null }>(() => ({ origin: null }));
