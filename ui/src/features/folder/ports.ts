// What the folder flows need from the rest of the program, and where later
// features plug into an opening.
import type { Commands } from "../../platform/commands";
import type { KeyValueStorage } from "../../domain/settings";
import type { ThumbnailQueue } from "../../domain/thumbnailQueue";
import type { ExifData } from "../../domain/exif";

export interface OpenOptions {
  /** The start-up reopening of the last folder. */
  reopened?: boolean;
}

export interface FolderPorts {
  commands: Commands;
  storage: KeyValueStorage | null;
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
  /**
   * Runs `fn` before the next frame is drawn (at most once per frame); absent,
   * EXIF answers are applied as they complete.
   */
  nextFrame?(fn: () => void): void;
  assetUrl(path: string): string;
  log(...a: unknown[]): void;
  /** Usage event "photo_imported". */
  track(event: string, props: Record<string, unknown>): void;
  /** The session's thumbnail queue; made from `commands` when not given. */
  thumbnails?: ThumbnailQueue;
}

/** Where later features plug into an opening (each optional; absent = nothing to do). */
export interface FolderSeams {
  /** Leaving the previous folder: flush pending saves, name what could not be written. */
  leaveFolder?(): Promise<void>;
  /** Cancel a running AI batch ("Batch cancelled — folder changed"). */
  cancelAiBatch?(): void;
  /**
   * List the sidecars (retrying on its own); resolves true once listed, false
   * when it gave up because a newer folder opened. The opening goes on meanwhile.
   */
  listSidecars?(gen: number, folder: string, paths: string[]): Promise<boolean>;
  /** Read and restore the listed sidecars. */
  restore?(gen: number, folder: string): Promise<void>;
  /** The folder is ready (500 ms after the restore). */
  ready?(gen: number, folder: string): void;
  /** After the ready steps: the georeferencing auto-align (runs on its own, checking the generation). */
  autoAlign?(gen: number, folder: string): void;
  /** A photo's metadata as it arrives, before anything reads it (a position taken before a GPS fix is moved aside). */
  exifArrived?(exif: ExifData): ExifData;
  /** Whether a path is the onboarding sample folder. */
  isSample?(path: string): boolean;
}
