// Placeholder contract; the folder feature fills it in.
import type { Commands } from "../../platform/commands";
import type { KeyValueStorage } from "../../domain/settings";
import type { DropTarget } from "../../domain/dragDrop";

export interface OpenOptions {
  reopened?: boolean;
}

/** What the folder flows need from the rest of the program. */
export interface FolderPorts {
  commands: Commands;
  storage: KeyValueStorage | null;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
  assetUrl(path: string): string;
  log(...a: unknown[]): void;
  /** Usage event "photo_imported". */
  track(event: string, props: Record<string, unknown>): void;
}

/** Where later features plug into an opening (each optional; absent = nothing to do). */
export interface FolderSeams {
  /** Leaving the previous folder: flush pending saves, name what could not be written. */
  leaveFolder?(): Promise<void>;
  /** Cancel a running AI batch ("Batch cancelled — folder changed"). */
  cancelAiBatch?(): void;
  /** List the sidecars (retries on its own); resolves once listed or given up. */
  listSidecars?(gen: number, folder: string, paths: string[]): Promise<boolean>;
  /** Read and restore the listed sidecars. */
  restore?(gen: number, folder: string): Promise<void>;
  /** The folder is ready (500 ms after the restore). */
  ready?(gen: number, folder: string): void;
  /** Whether a path is the onboarding sample folder. */
  isSample?(path: string): boolean;
}

export interface FolderFlows {
  openFolder(path: string, chosen?: string[] | null, opts?: OpenOptions): Promise<void>;
  browseFolder(): Promise<void>;
  openChooser(path: string, keepOpenWhenEmpty: boolean): Promise<void>;
  openDropped(target: DropTarget): Promise<void>;
  reopenLastFolder(): Promise<void>;
}

export function createFolderFlows(_ports: FolderPorts, _seams: FolderSeams = {}): FolderFlows {
  const nothing = async () => undefined;
  return { openFolder: nothing, browseFolder: nothing, openChooser: nothing, openDropped: nothing, reopenLastFolder: nothing };
}
