// The interface's shared state that outlives a view: connectivity, update
// banners, export progress and count, and the application version.
import { create } from "zustand";
import { initialUpdateState, type UpdateState } from "../domain/updates";
import type { ExportProgress } from "../domain/assets";

export const useConnectivity = create<{ offline: boolean }>(() => ({ offline: false }));

export const useUpdates = create<UpdateState>(() => ({ ...initialUpdateState }));

export const useExportProgress = create<{ progress: ExportProgress | null }>(() => ({ progress: null }));

/** "unknown" is shown until the shell has answered. */
export const useAppInfo = create<{ version: string | null }>(() => ({ version: null }));

/** Exports of this session that wrote or kept at least one photo (the walkthrough watches it). */
export const useSessionExports = create<{ count: number }>(() => ({ count: 0 }));
