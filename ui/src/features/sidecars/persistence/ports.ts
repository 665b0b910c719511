// What the persistence engine runs on: the native sidecar store, a clock, the
// log, the notices and the open session (photo states, POIs, styles). The app
// frame gives the real ones; tests give scripted ones.
import type { ExifData } from "../../../domain/exif";
import type { PhotoEditState, ShootOrigin } from "../../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../../domain/styles";
import type { FolderSidecarState } from "../../../state/sidecarFolder";
import type { ProjectPlace } from "../../../state/project";
import type { BoundaryLook, ReadContext } from "../document";
import type { ProjectionModel } from "../document";

export interface SidecarStore {
  /** The sidecar's text, null when there is none; rejects when it exists but cannot be read. */
  load(imagePath: string): Promise<string | null>;
  save(imagePath: string, text: string): Promise<unknown>;
  remove(imagePath: string): Promise<unknown>;
  /** The photos (of `photos`, or of the folder) that have a sidecar. */
  scan(folderPath: string, photos?: string[]): Promise<string[]>;
  realPath(path: string): Promise<string>;
}

export interface Clock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface Notices {
  notify(text: string, opts: { sticky: boolean }): void;
}

export interface SidecarSlot {
  get(): FolderSidecarState;
  set(patch: Partial<FolderSidecarState>): void;
}

/** The open session as the engine sees it. */
export interface SessionModel {
  photoState(path: string): PhotoEditState | undefined;
  /** Replaces photo states; null removes one. */
  setPhotoStates(changes: ReadonlyMap<string, PhotoEditState | null>): void;
  /** The open folder's photos. */
  photoPaths(): readonly string[];
  exif(path: string): ExifData | null | undefined;
  shown(): string | null;
  pois(): readonly ProjectPlace[];
  setPois(pois: readonly ProjectPlace[]): void;
  labelStyle(): LabelStyle | null;
  anchorStyle(): AnchorStyle | null;
  setStyles(label: LabelStyle, anchor: AnchorStyle | null): void;
  flightData(): boolean;
  folderOrigin(): ShootOrigin | null;
  setFolderOrigin(origin: ShootOrigin | null): void;
  /** The folder was opened with only some of its photos. */
  partial(): boolean;
  isSample(path: string): boolean;
  /** The state as it is written (in flight-data mode: the origin and the house pin prepared). */
  prepareForSave?(path: string, state: PhotoEditState): PhotoEditState;
  model(): ProjectionModel;
  /** "desktop/" and the application version. */
  appVersion(): string;
  fontName(fontId: string): string | undefined;
  newBoundaryLook(): BoundaryLook;
  readContext(path: string): ReadContext<unknown>;
}

/** Saves into the open folder are failing: its name, the cause in plain words, the photos whose edits are only in memory. */
export interface SaveFailure {
  folder: string;
  cause: string;
  unsaved: readonly string[];
}

export interface PersistencePorts {
  /** Saves started failing, changed, or (null) succeed again. */
  saveStatus?(failure: SaveFailure | null): void;
  store: SidecarStore;
  clock: Clock;
  log(...a: unknown[]): void;
  warn(...a: unknown[]): void;
  notices: Notices;
  slot: SidecarSlot;
  session: SessionModel;
}
